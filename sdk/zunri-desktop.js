// The Zunri desktop shell's page API: the four commands the shell gives its pages, the page
// event its tray sends, and whether the page runs inside the shell at all.
//
// The shell places its bridge in every top-level document of its windows before the page's
// own scripts run; this module only reads what is there when a function is called, so it can
// be imported anywhere (a plain browser tab, a frame) and answers "not inside the shell" there.
// Every command resolves to null on success and rejects with a DesktopError carrying the
// shell's own message otherwise.

/** The page event the shell dispatches on the main page's window. */
export const DESKTOP_EVENT = 'zunri-desktop';

/** The event's detail when the user chose "Show / hide your buddy" in the tray. */
export const TOGGLE_BUDDY = 'toggle-buddy';

const NOT_INSIDE = 'not inside the Zunri desktop shell';

/** A command that the shell refused or could not run, or a page outside the shell. */
export class DesktopError extends Error {
  constructor(command, message) {
    super(message);
    this.name = 'DesktopError';
    this.command = command;
  }
}

// The bridge object's invoke; every other global the shell places goes through it.
function bridgeInvoke() {
  if (typeof window === 'undefined' || window.__ZUNRI_DESKTOP__ !== true) return null;
  const bridge = window.__ZUNRI_INTERNALS__;
  return bridge && typeof bridge.invoke === 'function' ? bridge.invoke : null;
}

/** Whether this document runs inside the Zunri desktop shell (its top-level documents only). */
export function insideShell() {
  return bridgeInvoke() !== null;
}

/** The label of the shell window showing this document: 'main', 'buddy', or null outside it. */
export function windowLabel() {
  if (!insideShell()) return null;
  const metadata = window.__ZUNRI_INTERNALS__.metadata;
  return metadata && typeof metadata.windowLabel === 'string' ? metadata.windowLabel : null;
}

function describe(failure) {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  try {
    return JSON.stringify(failure);
  } catch (_) {
    return String(failure);
  }
}

async function command(name, args) {
  const invoke = bridgeInvoke();
  if (invoke === null) throw new DesktopError(name, NOT_INSIDE);
  try {
    await invoke(name, args);
    return null;
  } catch (failure) {
    throw new DesktopError(name, describe(failure));
  }
}

function toRect(rect) {
  if (rect === null || typeof rect !== 'object' || Array.isArray(rect)) return rect;
  // A DOMRect (getBoundingClientRect) has width and height; the shell wants w and h.
  const w = 'w' in rect ? rect.w : rect.width;
  const h = 'h' in rect ? rect.h : rect.height;
  return { x: rect.x, y: rect.y, w, h };
}

/**
 * Buddy page: the rectangles (CSS pixels of the viewport) that must receive the mouse. The
 * shell replaces its whole list with each call, so send every rectangle each time; an empty
 * list lets every click through the buddy window.
 */
export async function buddyHitbox(rects) {
  return command('buddy_hitbox', { rects: Array.from(rects, toRect) });
}

/** Buddy page: starts the system's window move; call it while the primary button is down. */
export function buddyDrag() {
  return command('buddy_drag');
}

/** Shows (true) or hides (false) the buddy window; the shell creates it hidden. */
export function buddyShow(visible) {
  return command('buddy_show', { visible });
}

/** Brings the main window forward: shown, restored and focused. */
export function openMain() {
  return command('open_main');
}

/**
 * Calls `listener` with the detail of every `zunri-desktop` event on this window (the shell
 * sends it to the main page, also while the main window is hidden). Returns a function that
 * stops listening.
 */
export function onDesktopEvent(listener) {
  const handler = (event) => listener(event.detail);
  window.addEventListener(DESKTOP_EVENT, handler);
  return () => window.removeEventListener(DESKTOP_EVENT, handler);
}

/** Calls `listener` when the user asks from the tray to show or hide the buddy. */
export function onToggleBuddy(listener) {
  return onDesktopEvent((detail) => {
    if (detail === TOGGLE_BUDDY) listener();
  });
}
