// The bridge core: the callback registry, the invoke operation and the event helpers.
// Calls go straight to the transport through the dispatcher (`__dispatch`), which the
// transport script installs; a call made before it exists waits and is handed over in
// order once it does (checked every 50 ms).
(function () {
  'use strict';
  const bridge = window.__ZUNRI_INTERNALS__;
  const define = (name, value) =>
    Object.defineProperty(bridge, name, { value, writable: false, enumerable: true, configurable: false });

  const deepFreeze = (value) => {
    if (value && typeof value === 'object' && !Object.isFrozen(value)) {
      Object.freeze(value);
      for (const key of Object.keys(value)) deepFreeze(value[key]);
    }
    return value;
  };
  // The one call pattern there is: every call goes straight to the transport.
  define('pattern', deepFreeze({ pattern: 'direct' }));

  const callbacks = new Map();  // callback id -> function
  const randomId = () => {
    const ids = new Uint32Array(1);
    do {
      crypto.getRandomValues(ids);
    } while (callbacks.has(ids[0]));
    return ids[0];
  };

  const registerCallback = (callback, once) => {
    const id = randomId();
    callbacks.set(id, once ? (data) => {
      callbacks.delete(id);
      return callback(data);
    } : callback);
    return id;
  };
  const unregisterCallback = (id) => {
    callbacks.delete(id);
  };
  const runCallback = (id, data) => {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(`[Zunri] callback id ${id} not found: the page was probably reloaded while a native operation was running`);
    }
  };

  // Hand-overs waiting for the dispatcher, in call order.
  const waiting = [];
  let timer = null;
  const flush = () => {
    if (typeof bridge.__dispatch !== 'function') return false;
    if (timer !== null) {
      clearInterval(timer);
      timer = null;
    }
    while (waiting.length > 0) bridge.__dispatch(waiting.shift());
    return true;
  };
  const handOver = (record) => {
    if (waiting.length === 0 && typeof bridge.__dispatch === 'function') {
      bridge.__dispatch(record);
      return;
    }
    waiting.push(record);
    if (timer === null) timer = setInterval(flush, 50);
  };

  const invoke = (cmd, args = {}, options) =>
    new Promise((resolve, reject) => {
      const callback = registerCallback((value) => {
        unregisterCallback(error);
        resolve(value);
      }, true);
      const error = registerCallback((value) => {
        unregisterCallback(callback);
        reject(value);
      }, true);
      handOver(Object.freeze({ cmd, callback, error, payload: args, options }));
    });

  // An object carrying a method under this key is sent as that method's result.
  define('serializeKey', '__ZUNRI_SERIALIZE__');
  define('registerCallback', registerCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('invoke', invoke);

  // Named events: the name check, and listen/emit through the event facility.
  const eventNamePattern = /^[A-Za-z0-9\-/:_]+$/;
  const checkEventName = (name) => {
    if (typeof name !== 'string' || !eventNamePattern.test(name)) {
      return `only alphanumeric, '-', '/', ':', '_' permitted for event names: ${name}`;
    }
    return null;
  };
  const listen = (event, handler, target = { kind: 'Any' }) => {
    const problem = checkEventName(event);
    if (problem) return Promise.reject(problem);
    const id = registerCallback(handler, false);
    return invoke('plugin:event|listen', { event, target, handler: id }).then(
      (eventId) => () => {
        unregisterCallback(id);
        return invoke('plugin:event|unlisten', { event, eventId });
      },
      (failure) => {
        unregisterCallback(id);
        throw failure;
      });
  };
  const emit = (event, payload, target) => {
    const problem = checkEventName(event);
    if (problem) return Promise.reject(problem);
    return target === undefined ? invoke('plugin:event|emit', { event, payload })
                                : invoke('plugin:event|emit_to', { target, event, payload });
  };
  define('event', Object.freeze({ checkEventName, listen, emit }));
})();
