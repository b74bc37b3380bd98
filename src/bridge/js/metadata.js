// The labels of this document's window and web view. The shell fills in the JSON object
// for each window when its web view is created.
(function () {
  'use strict';
  const metadata = Object.freeze(/*@ZUNRI_METADATA@*/);
  Object.defineProperty(window.__ZUNRI_INTERNALS__, 'metadata', {
    value: metadata,
    writable: false,
    enumerable: true,
    configurable: false,
  });
})();
