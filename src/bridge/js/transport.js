// The transport: sends call records to the native call endpoint and runs the page callback
// with the answer. The invoke key lives in a constant of this block: outside any function
// body (so no function's source text shows it) and not a global binding (so page script
// cannot read it by name). Everything the key passes through is captured here before any
// page script runs, and the objects handed to fetch have no prototype, so page getters on
// Object.prototype never see it.
'use strict';
{
  const key = /*@ZUNRI_INVOKE_KEY@*/;
  const endpoint = /*@ZUNRI_IPC_URL@*/;
  const channelName = /*@ZUNRI_CHANNEL@*/;

  const bridge = window.__ZUNRI_INTERNALS__;
  const apply = Reflect.apply;
  const createObject = Object.create;
  const objectEntries = Object.entries;
  const fromEntries = Object.fromEntries;
  const stringify = JSON.stringify;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const arrayFrom = Array.from;
  const encodeComponent = encodeURIComponent;
  const fetchFunction = window.fetch;
  const warn = console.warn;
  const serializeKey = bridge.serializeKey;
  const encoder = new TextEncoder();
  const encodeText = TextEncoder.prototype.encode;

  // Every call of this document is numbered, and the document is named by its time origin, so
  // the host can tell the last of several calls that each replace a whole state (the buddy's
  // rectangle list) whatever order they arrive in and whichever road they take.
  const documentId = String(Math.round(performance.timeOrigin * 1000));
  let calls = 0;

  // The road each recent call took, for pages that show how the transport fares (a diagnostic
  // page): its number in the document, command, road ('protocol', or 'channel' with the reason)
  // and the order its protocol answer came in. Holds no argument, answer or key.
  const roads = [];
  let answers = 0;
  const noteRoad = (record, road, why) => {
    roads.push({ number: record.number, cmd: String(record.cmd), road, why, answered: null });
    if (roads.length > 50) roads.shift();
  };
  const noteAnswer = (record) => {
    answers += 1;
    for (const entry of roads) if (entry.number === record.number && entry.road === 'protocol') entry.answered = answers;
  };
  Object.defineProperty(bridge, 'transportReport', {
    value: Object.freeze(() => roads.map((entry) => Object.freeze({ ...entry }))),
    writable: false,
    enumerable: false,
    configurable: false,
  });

  // The host message channel, used once the custom protocol has failed in this document.
  const channel = (() => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers[channelName];
    if (handler && typeof handler.postMessage === 'function') {
      const post = handler.postMessage;
      return (text) => apply(post, handler, [text]);
    }
    const webview = window.chrome && window.chrome.webview;
    if (webview && typeof webview.postMessage === 'function') {
      const post = webview.postMessage;
      return (text) => apply(post, webview, [text]);
    }
    return null;
  })();
  let useChannel = false;

  const replacer = (_name, value) => {
    if (value instanceof Map) return fromEntries(value);
    if (value instanceof Uint8Array) return arrayFrom(value);
    if (value instanceof ArrayBuffer) return arrayFrom(new Uint8Array(value));
    if (value !== null && typeof value === 'object' && typeof value[serializeKey] === 'function') {
      return value[serializeKey]();
    }
    return value;
  };

  // Raw bytes for buffers, views and arrays; JSON text for everything else.
  const encodePayload = (payload) => {
    if (payload instanceof ArrayBuffer) return { bytes: new Uint8Array(payload) };
    if (isView(payload)) return { bytes: new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength) };
    if (isArray(payload)) return { bytes: Uint8Array.from(payload) };
    const text = stringify(payload === undefined ? {} : payload, replacer);
    return { text: text === undefined ? 'null' : text };
  };

  const reserved = ['content-type', 'zunri-callback', 'zunri-error', 'zunri-invoke-key'];
  const extraHeaders = (options) => {
    const extra = options && options.headers;
    if (!extra) return [];
    const list = extra instanceof Headers ? arrayFrom(extra.entries()) : objectEntries(extra);
    return list.filter(([name]) => !reserved.includes(String(name).toLowerCase()));
  };

  const sendByChannel = (record, encoded, why) => {
    noteRoad(record, 'channel', why);
    if (channel === null) {
      bridge.runCallback(record.error, 'no host message channel in this document');
      return;
    }
    const headers = createObject(null);
    for (const [name, value] of extraHeaders(record.options)) headers[name] = String(value);
    const payload = encoded.bytes !== undefined ? '[' + arrayFrom(encoded.bytes).join(',') + ']' : encoded.text;
    channel('{"cmd":' + stringify(String(record.cmd)) +
            ',"callback":' + stringify(record.callback) +
            ',"error":' + stringify(record.error) +
            ',"binary":' + (encoded.bytes !== undefined) +
            ',"headers":' + stringify(headers) +
            ',"key":' + stringify(key) +
            ',"sequence":' + stringify(record.sequence) +
            ',"payload":' + payload + '}');
  };

  const sendByProtocol = (record, encoded) => {
    noteRoad(record, 'protocol', null);
    const headers = createObject(null);
    for (const [name, value] of extraHeaders(record.options)) headers[name] = String(value);
    headers['Content-Type'] = encoded.bytes !== undefined ? 'application/octet-stream' : 'application/json';
    headers['Zunri-Callback'] = String(record.callback);
    headers['Zunri-Error'] = String(record.error);
    headers['Zunri-Invoke-Key'] = key;
    headers['Zunri-Sequence'] = record.sequence;
    // The body as bytes, with its length announced: an engine may lose a body on the way (it
    // is reported after preflights), and the host must not take what arrives for the call.
    const body = encoded.bytes !== undefined ? encoded.bytes : apply(encodeText, encoder, [encoded.text]);
    headers['Zunri-Body-Length'] = String(body.byteLength);
    const init = createObject(null);
    init.method = 'POST';
    init.body = body;
    init.headers = headers;
    apply(fetchFunction, window, [endpoint + encodeComponent(String(record.cmd)), init]).then(
      (response) => {
        noteAnswer(record);
        // 403: the call was dropped (wrong key); it gets no answer.
        if (response.status === 403) return;
        // 409: the body did not arrive; nothing ran. This one call goes again by channel.
        if (response.status === 409) {
          sendByChannel(record, encoded, 'body lost');
          return;
        }
        const type = response.headers.get('Content-Type') || '';
        const body = type.startsWith('application/json') ? response.json() : response.arrayBuffer();
        body.then((value) => bridge.runCallback(response.ok ? record.callback : record.error, value));
      },
      () => {
        if (!useChannel) {
          useChannel = true;
          apply(warn, console, ['[Zunri] the IPC custom protocol failed; falling back to the host message channel for this page']);
        }
        sendByChannel(record, encoded, 'protocol failed');
      });
  };

  const dispatch = (call) => {
    calls += 1;
    const record = { cmd: call.cmd, callback: call.callback, error: call.error, payload: call.payload,
                     options: call.options, number: calls, sequence: documentId + '-' + calls };
    let encoded;
    try {
      encoded = encodePayload(record.payload);
    } catch (failure) {
      bridge.runCallback(record.error, String(failure));
      return;
    }
    if (useChannel) {
      sendByChannel(record, encoded, 'protocol failed earlier');
    } else {
      sendByProtocol(record, encoded);
    }
  };
  Object.defineProperty(bridge, '__dispatch', {
    value: Object.freeze(dispatch),
    writable: false,
    enumerable: false,
    configurable: false,
  });
}
