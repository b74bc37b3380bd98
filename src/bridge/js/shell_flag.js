// The shell flag and the bridge object: the first script of every top-level document.
// The flag tells the page it runs inside the desktop shell; the bridge object carries the
// invoke operation, the callback registry and the facility namespace (`plugins`).
(function () {
  'use strict';
  Object.defineProperty(window, '__ZUNRI_DESKTOP__', {
    value: true,
    writable: false,
    enumerable: false,
    configurable: false,
  });
  if (!Object.prototype.hasOwnProperty.call(window, '__ZUNRI_INTERNALS__')) {
    Object.defineProperty(window, '__ZUNRI_INTERNALS__', {
      value: { plugins: {} },
      writable: false,
      enumerable: false,
      configurable: false,
    });
  }
})();
