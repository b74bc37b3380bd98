// How a web developer's TypeScript uses the page API; compiled with --strict --noEmit. The
// lines marked as expected errors are misuses the declarations must refuse (tsc fails if one
// is accepted).
import {
  DESKTOP_EVENT,
  DesktopError,
  TOGGLE_BUDDY,
  buddyDrag,
  buddyHitbox,
  buddyShow,
  insideShell,
  onDesktopEvent,
  onToggleBuddy,
  openMain,
  windowLabel,
  type HitboxRect,
} from '../../sdk/zunri-desktop.js';

export async function buddyPage(avatar: HTMLElement): Promise<void> {
  if (!insideShell()) return;
  const label: 'main' | 'buddy' | null = windowLabel();
  if (label !== 'buddy') return;
  const rects: HitboxRect[] = [{ x: 0, y: 0, w: 10, h: 10 }];
  const answer: null = await buddyHitbox(rects);
  await buddyHitbox([avatar.getBoundingClientRect(), [1, 2, 3, 4]]);
  await buddyHitbox(new Set(rects));
  await buddyHitbox([]);
  avatar.addEventListener('mousedown', (event) => {
    if (event.button === 0) buddyDrag().catch((error: unknown) => console.warn(error));
  });
  try {
    await buddyShow(true);
  } catch (error) {
    if (error instanceof DesktopError) {
      const command: 'buddy_drag' | 'buddy_hitbox' | 'buddy_show' | 'open_main' = error.command;
      console.warn(command, error.message, answer);
    }
  }
}

export function mainPage(): () => void {
  let visible = false;
  const stop = onToggleBuddy(() => {
    visible = !visible;
    void buddyShow(visible);
  });
  const stopAll = onDesktopEvent((detail) => {
    if (detail === TOGGLE_BUDDY) void openMain();
  });
  // The page event on the window itself is typed too.
  window.addEventListener(DESKTOP_EVENT, (event) => {
    const detail: string = event.detail;
    console.log(detail);
  });
  return () => {
    stop();
    stopAll();
  };
}

// The objects the shell places on window, without the module.
export async function rawBridge(): Promise<unknown> {
  const inside: true | undefined = window.__ZUNRI_DESKTOP__;
  const bridge = window.__ZUNRI_INTERNALS__;
  if (!inside || !bridge) return null;
  const label: 'main' | 'buddy' = bridge.metadata.windowLabel;
  await window.__ZUNRI__?.core.invoke('buddy_show', { visible: true });
  await window.__ZUNRI__?.window.getCurrentWindow().isVisible();
  const size = window.__ZUNRI__ ? new window.__ZUNRI__.dpi.LogicalSize(520, 440) : null;
  return bridge.invoke('open_main').then(() => [label, size, bridge.serializeKey]);
}

export async function misuses(): Promise<void> {
  // @ts-expect-error visible is a boolean
  await buddyShow('yes');
  // @ts-expect-error a rectangle needs all four numbers
  await buddyHitbox([{ x: 1, y: 2, w: 3 }]);
  // @ts-expect-error numbers, not texts
  await buddyHitbox([{ x: '1', y: 2, w: 3, h: 4 }]);
  // @ts-expect-error an array rectangle has four numbers
  await buddyHitbox([[1, 2, 3]]);
  // @ts-expect-error buddyDrag takes no arguments
  await buddyDrag(true);
  // @ts-expect-error the label may be null outside the shell
  const label: 'main' | 'buddy' = windowLabel();
  // @ts-expect-error the objects are absent outside the shell
  await window.__ZUNRI_INTERNALS__.invoke('open_main');
  // @ts-expect-error the shell's objects are read-only
  window.__ZUNRI_DESKTOP__ = true;
  // @ts-expect-error the commands answer null
  const n: number = await openMain();
  console.log(label, n);
}
