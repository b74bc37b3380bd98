// Types of the Zunri desktop shell's page API (zunri-desktop.js).
/// <reference path="./zunri-bridge.d.ts" />

/** The page event the shell dispatches on the main page's window. */
export declare const DESKTOP_EVENT: 'zunri-desktop';

/** The event's detail when the user chose "Show / hide your buddy" in the tray. */
export declare const TOGGLE_BUDDY: 'toggle-buddy';

/** One interactive rectangle of the buddy page, in CSS pixels of its viewport. */
export interface HitboxRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** What buddyHitbox takes for one rectangle: its own shape, a DOMRect, or [x, y, w, h]. */
export type HitboxRectLike =
  | HitboxRect
  | Pick<DOMRectReadOnly, 'x' | 'y' | 'width' | 'height'>
  | readonly [x: number, y: number, w: number, h: number];

/** A command that the shell refused or could not run, or a page outside the shell. */
export declare class DesktopError extends Error {
  readonly name: 'DesktopError';
  /** The command that failed: 'buddy_hitbox', 'buddy_drag', 'buddy_show' or 'open_main'. */
  readonly command: DesktopCommand;
  constructor(command: DesktopCommand, message: string);
}

/** The four commands the shell gives its pages. */
export type DesktopCommand = 'buddy_drag' | 'buddy_hitbox' | 'buddy_show' | 'open_main';

/** Whether this document runs inside the Zunri desktop shell (its top-level documents only). */
export declare function insideShell(): boolean;

/** The label of the shell window showing this document, or null outside the shell. */
export declare function windowLabel(): ZunriWindowLabel | null;

/**
 * Buddy page: the rectangles that must receive the mouse. The shell replaces its whole list
 * with each call; an empty list lets every click through the buddy window.
 */
export declare function buddyHitbox(rects: Iterable<HitboxRectLike>): Promise<null>;

/** Buddy page: starts the system's window move; call it while the primary button is down. */
export declare function buddyDrag(): Promise<null>;

/** Shows (true) or hides (false) the buddy window; the shell creates it hidden. */
export declare function buddyShow(visible: boolean): Promise<null>;

/** Brings the main window forward: shown, restored and focused. */
export declare function openMain(): Promise<null>;

/** Calls `listener` with the detail of every `zunri-desktop` event; returns a stop function. */
export declare function onDesktopEvent(listener: (detail: ZunriDesktopEventDetail) => void): () => void;

/** Calls `listener` when the user asks from the tray to show or hide the buddy; returns a stop function. */
export declare function onToggleBuddy(listener: () => void): () => void;
