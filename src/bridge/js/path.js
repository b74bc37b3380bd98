// The path facility's constants, as on the shell's home platform.
(function () {
  'use strict';
  window.__ZUNRI_INTERNALS__.plugins.path = Object.freeze({ sep: '\\', delimiter: ';' });
})();
