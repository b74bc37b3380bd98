// Types of the objects the Zunri desktop shell places on `window` in every top-level document
// of its windows, before the page's own scripts run (the shell's page scripts). Outside the
// shell (a browser tab, a frame) none of them exists, so each is optional here.
//
// Only the four commands `buddy_drag`, `buddy_hitbox`, `buddy_show` and `open_main` are
// granted to the service's pages: every other command these objects can send is refused with
// "Command <name> not allowed by ACL". zunri-desktop.js wraps what a page needs.

/** The labels of the shell's windows. */
type ZunriWindowLabel = 'main' | 'buddy';

/** The detail of the `zunri-desktop` page event; the shell sends 'toggle-buddy'. */
type ZunriDesktopEventDetail = 'toggle-buddy' | (string & Record<never, never>);

/** Call options of an invoke: extra request headers. */
interface ZunriInvokeOptions {
  headers?: Record<string, string> | Headers;
}

/** Arguments of an invoke: a JSON-able object, or raw bytes. */
type ZunriInvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView | number[];

/** Invokes a command; resolves with its answer, rejects with the shell's error text. */
type ZunriInvoke = (cmd: string, args?: ZunriInvokeArgs, options?: ZunriInvokeOptions) => Promise<unknown>;

/** A stop function returned by an event listen. */
type ZunriUnlisten = () => Promise<unknown>;

interface ZunriEventTarget {
  kind: string;
  label?: string;
}

/** The bridge object: `window.__ZUNRI_INTERNALS__`. */
interface ZunriInternals {
  /** The facilities' page-side constants. */
  readonly plugins: { readonly path?: { readonly sep: string; readonly delimiter: string } };
  /** The labels of this document's window and web view. */
  readonly metadata: { readonly windowLabel: ZunriWindowLabel; readonly webviewLabel: ZunriWindowLabel };
  /** The one call pattern there is: calls go straight to the transport. */
  readonly pattern: { readonly pattern: 'direct' };
  /** An object with a method under this key is sent as that method's result. */
  readonly serializeKey: '__ZUNRI_SERIALIZE__';
  readonly registerCallback: (callback: (data: unknown) => unknown, once: boolean) => number;
  readonly unregisterCallback: (id: number) => void;
  readonly runCallback: (id: number, data: unknown) => void;
  readonly invoke: ZunriInvoke;
  readonly event: {
    /** The refusal text for a name with characters other than letters, digits, "-", "/", ":", "_"; else null. */
    readonly checkEventName: (name: string) => string | null;
    readonly listen: (event: string, handler: (message: unknown) => void, target?: ZunriEventTarget) => Promise<ZunriUnlisten>;
    readonly emit: (event: string, payload?: unknown, target?: ZunriEventTarget) => Promise<unknown>;
  };
}

interface ZunriSize {
  type: 'Logical' | 'Physical';
  width: number;
  height: number;
}
interface ZunriPosition {
  type: 'Logical' | 'Physical';
  x: number;
  y: number;
}
type ZunriSizeClass = new (width: number, height: number) => ZunriSize;
type ZunriPositionClass = new (x: number, y: number) => ZunriPosition;

interface ZunriWindowHandle {
  readonly label: string;
  readonly show: () => Promise<unknown>;
  readonly hide: () => Promise<unknown>;
  readonly close: () => Promise<unknown>;
  readonly setFocus: () => Promise<unknown>;
  readonly startDragging: () => Promise<unknown>;
  readonly setIgnoreCursorEvents: (ignore: boolean) => Promise<unknown>;
  readonly setSize: (size: ZunriSize) => Promise<unknown>;
  readonly setPosition: (position: ZunriPosition) => Promise<unknown>;
  readonly innerPosition: () => Promise<unknown>;
  readonly innerSize: () => Promise<unknown>;
  readonly scaleFactor: () => Promise<unknown>;
  readonly isVisible: () => Promise<unknown>;
  readonly listen: (name: string, handler: (message: unknown) => void) => Promise<ZunriUnlisten>;
  readonly emit: (name: string, payload?: unknown) => Promise<unknown>;
}

interface ZunriWebviewHandle {
  readonly label: string;
  readonly window: ZunriWindowHandle;
  readonly setZoom: (value: number) => Promise<unknown>;
  readonly print: () => Promise<unknown>;
}

/** The global API object: `window.__ZUNRI__`. */
interface ZunriGlobalApi {
  readonly core: {
    readonly invoke: ZunriInvoke;
    readonly isZunri: () => true;
    readonly transformCallback: (callback: (data: unknown) => unknown, once?: boolean) => number;
    readonly SERIALIZE_KEY: '__ZUNRI_SERIALIZE__';
  };
  readonly event: {
    readonly listen: (name: string, handler: (message: unknown) => void) => Promise<ZunriUnlisten>;
    readonly once: (name: string, handler: (message: unknown) => void) => Promise<ZunriUnlisten>;
    readonly emit: (name: string, payload?: unknown) => Promise<unknown>;
    readonly emitTo: (target: ZunriEventTarget, name: string, payload?: unknown) => Promise<unknown>;
  };
  readonly dpi: {
    readonly LogicalSize: ZunriSizeClass;
    readonly PhysicalSize: ZunriSizeClass;
    readonly LogicalPosition: ZunriPositionClass;
    readonly PhysicalPosition: ZunriPositionClass;
  };
  readonly app: {
    readonly getName: () => Promise<unknown>;
    readonly getVersion: () => Promise<unknown>;
    readonly getIdentifier: () => Promise<unknown>;
    readonly show: () => Promise<unknown>;
    readonly hide: () => Promise<unknown>;
  };
  readonly image: {
    readonly fromBytes: (bytes: ArrayBuffer | ArrayBufferView | number[]) => Promise<unknown>;
    readonly fromPath: (path: string) => Promise<unknown>;
  };
  readonly menu: {
    readonly newMenu: (options?: Record<string, unknown>) => Promise<unknown>;
    readonly popup: (rid: number) => Promise<unknown>;
  };
  readonly path: {
    readonly sep: () => string;
    readonly delimiter: () => string;
    readonly resolveDirectory: (directory: number, path: string) => Promise<unknown>;
    readonly join: (...paths: string[]) => Promise<unknown>;
  };
  readonly tray: {
    readonly newTray: (options?: Record<string, unknown>) => Promise<unknown>;
    readonly setTooltip: (rid: number, tooltip: string) => Promise<unknown>;
  };
  readonly webview: {
    readonly getCurrentWebview: () => ZunriWebviewHandle;
    readonly getAllWebviews: () => Promise<unknown>;
  };
  readonly window: {
    readonly getCurrentWindow: () => ZunriWindowHandle;
    readonly getAllWindows: () => Promise<unknown>;
  };
}

/** `window.__ZUNRI_DIALOG__` */
interface ZunriDialogApi {
  readonly message: (message: unknown, options?: Record<string, unknown>) => Promise<unknown>;
  readonly ask: (message: unknown, options?: Record<string, unknown>) => Promise<unknown>;
  readonly confirm: (message: unknown, options?: Record<string, unknown>) => Promise<unknown>;
  readonly open: (options?: Record<string, unknown>) => Promise<unknown>;
  readonly save: (options?: Record<string, unknown>) => Promise<unknown>;
}

/** `window.__ZUNRI_OPENER__` */
interface ZunriOpenerApi {
  readonly openUrl: (url: string, openWith?: string) => Promise<unknown>;
  readonly openPath: (path: string, openWith?: string) => Promise<unknown>;
  readonly revealItemInDir: (path: string) => Promise<unknown>;
}

/** `window.__ZUNRI_UPDATER__` */
interface ZunriUpdaterApi {
  readonly check: (options?: Record<string, unknown>) => Promise<unknown>;
}

/** `window.__ZUNRI_WINDOW_STATE__` */
interface ZunriWindowStateApi {
  readonly saveWindowState: (flags: number) => Promise<unknown>;
  readonly restoreStateCurrent: (flags: number) => Promise<unknown>;
  readonly filename: () => Promise<unknown>;
}

interface Window {
  /** True inside the shell: the first thing the shell places in a document. */
  readonly __ZUNRI_DESKTOP__?: true;
  readonly __ZUNRI_INTERNALS__?: ZunriInternals;
  readonly __ZUNRI__?: ZunriGlobalApi;
  readonly __ZUNRI_DIALOG__?: ZunriDialogApi;
  readonly __ZUNRI_OPENER__?: ZunriOpenerApi;
  readonly __ZUNRI_UPDATER__?: ZunriUpdaterApi;
  readonly __ZUNRI_WINDOW_STATE__?: ZunriWindowStateApi;
}

interface WindowEventMap {
  /** Sent by the shell to the main page (also while its window is hidden). */
  'zunri-desktop': CustomEvent<ZunriDesktopEventDetail>;
}
