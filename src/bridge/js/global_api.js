// The global API objects: `window.__ZUNRI__` (core invocation, events, windows, web views,
// application, sizes and positions, images, menus, paths, tray) and one object per
// facility. Placing them invokes nothing; every operation ends in an invoke, and what a
// page may call is decided by the shell's permissions.
(function () {
  'use strict';
  const bridge = window.__ZUNRI_INTERNALS__;
  const invoke = (cmd, args = {}, options) => bridge.invoke(cmd, args, options);
  const define = (name, value) =>
    Object.defineProperty(window, name, { value: Object.freeze(value), writable: false, enumerable: false, configurable: false });
  const labels = bridge.metadata;

  const core = {
    invoke,
    isZunri: () => true,
    transformCallback: (callback, once = false) => bridge.registerCallback(callback, once),
    SERIALIZE_KEY: bridge.serializeKey,
  };

  const event = {
    listen: (name, handler) => bridge.event.listen(name, (message) => handler(message)),
    once: (name, handler) => {
      let stop = null;
      const result = bridge.event.listen(name, (message) => {
        if (stop) stop();
        handler(message);
      });
      return result.then((unlisten) => (stop = unlisten));
    },
    emit: (name, payload) => bridge.event.emit(name, payload),
    emitTo: (target, name, payload) => bridge.event.emit(name, payload, target),
  };

  // Sizes and positions, sent as tagged objects through the serialize key.
  class Size {
    constructor(kind, width, height) {
      this.type = kind;
      this.width = width;
      this.height = height;
    }
    [bridge.serializeKey]() {
      return { [this.type]: { width: this.width, height: this.height } };
    }
  }
  class Position {
    constructor(kind, x, y) {
      this.type = kind;
      this.x = x;
      this.y = y;
    }
    [bridge.serializeKey]() {
      return { [this.type]: { x: this.x, y: this.y } };
    }
  }
  const dpi = {
    LogicalSize: class extends Size { constructor(w, h) { super('Logical', w, h); } },
    PhysicalSize: class extends Size { constructor(w, h) { super('Physical', w, h); } },
    LogicalPosition: class extends Position { constructor(x, y) { super('Logical', x, y); } },
    PhysicalPosition: class extends Position { constructor(x, y) { super('Physical', x, y); } },
  };

  const windowHandle = (label) => Object.freeze({
    label,
    show: () => invoke('plugin:window|show', { label }),
    hide: () => invoke('plugin:window|hide', { label }),
    close: () => invoke('plugin:window|close', { label }),
    setFocus: () => invoke('plugin:window|set_focus', { label }),
    startDragging: () => invoke('plugin:window|start_dragging', { label }),
    setIgnoreCursorEvents: (ignore) => invoke('plugin:window|set_ignore_cursor_events', { label, value: ignore }),
    setSize: (size) => invoke('plugin:window|set_size', { label, value: size }),
    setPosition: (position) => invoke('plugin:window|set_position', { label, value: position }),
    innerPosition: () => invoke('plugin:window|inner_position', { label }),
    innerSize: () => invoke('plugin:window|inner_size', { label }),
    scaleFactor: () => invoke('plugin:window|scale_factor', { label }),
    isVisible: () => invoke('plugin:window|is_visible', { label }),
    listen: (name, handler) => bridge.event.listen(name, handler, { kind: 'Window', label }),
    emit: (name, payload) => bridge.event.emit(name, payload),
  });
  const webviewHandle = (label) => Object.freeze({
    label,
    window: windowHandle(labels.windowLabel),
    setZoom: (value) => invoke('plugin:webview|set_webview_zoom', { label, value }),
    print: () => invoke('plugin:webview|print', { label }),
  });

  define('__ZUNRI__', {
    core: Object.freeze(core),
    event: Object.freeze(event),
    dpi: Object.freeze(dpi),
    app: Object.freeze({
      getName: () => invoke('plugin:app|name'),
      getVersion: () => invoke('plugin:app|version'),
      getIdentifier: () => invoke('plugin:app|identifier'),
      show: () => invoke('plugin:app|app_show'),
      hide: () => invoke('plugin:app|app_hide'),
    }),
    image: Object.freeze({
      fromBytes: (bytes) => invoke('plugin:image|from_bytes', { bytes }),
      fromPath: (path) => invoke('plugin:image|from_path', { path }),
    }),
    menu: Object.freeze({
      newMenu: (options = {}) => invoke('plugin:menu|new', { kind: 'Menu', options }),
      popup: (rid) => invoke('plugin:menu|popup', { rid, kind: 'Menu' }),
    }),
    path: Object.freeze({
      sep: () => bridge.plugins.path.sep,
      delimiter: () => bridge.plugins.path.delimiter,
      resolveDirectory: (directory, path) => invoke('plugin:path|resolve_directory', { directory, path }),
      join: (...paths) => invoke('plugin:path|join', { paths }),
    }),
    tray: Object.freeze({
      newTray: (options = {}) => invoke('plugin:tray|new', { options }),
      setTooltip: (rid, tooltip) => invoke('plugin:tray|set_tooltip', { rid, tooltip }),
    }),
    webview: Object.freeze({
      getCurrentWebview: () => webviewHandle(labels.webviewLabel),
      getAllWebviews: () => invoke('plugin:webview|get_all_webviews'),
    }),
    window: Object.freeze({
      getCurrentWindow: () => windowHandle(labels.windowLabel),
      getAllWindows: () => invoke('plugin:window|get_all_windows'),
    }),
  });

  define('__ZUNRI_DIALOG__', {
    message: (message, options = {}) => invoke('plugin:dialog|message', { message: String(message), ...options }),
    ask: (message, options = {}) => invoke('plugin:dialog|message', { message: String(message), buttons: 'YesNo', ...options }),
    confirm: (message, options = {}) => invoke('plugin:dialog|message', { message: String(message), buttons: 'OkCancel', ...options }),
    open: (options = {}) => invoke('plugin:dialog|open', { options }),
    save: (options = {}) => invoke('plugin:dialog|save', { options }),
  });
  define('__ZUNRI_OPENER__', {
    openUrl: (url, openWith) => invoke('plugin:opener|open_url', { url, with: openWith }),
    openPath: (path, openWith) => invoke('plugin:opener|open_path', { path, with: openWith }),
    revealItemInDir: (path) => invoke('plugin:opener|reveal_item_in_dir', { path }),
  });
  define('__ZUNRI_UPDATER__', {
    check: (options = {}) => invoke('plugin:updater|check', { ...options }),
  });
  define('__ZUNRI_WINDOW_STATE__', {
    saveWindowState: (flags) => invoke('plugin:window-state|save_window_state', { flags }),
    restoreStateCurrent: (flags) => invoke('plugin:window-state|restore_state', { label: labels.windowLabel, flags }),
    filename: () => invoke('plugin:window-state|filename'),
  });
})();
