// What every stand-in page shares: the one adapter that reaches the desktop shell's bridge,
// the ready beacon, and (only when the service runs with --test-control) the channel through
// which end-to-end tests ask a page to act and read what it saw.
(function () {
  'use strict';
  const config = window.ZUNRI_STANDIN || {};
  const loadId = Math.random().toString(36).slice(2, 10);

  // The shell places its bridge before the page's scripts: the global API object
  // `__ZUNRI__` (its `core.invoke`), over the bridge object `__ZUNRI_INTERNALS__` (its `invoke`
  // and `metadata`). Everything on these pages goes through invoke(), so the bridge's names
  // live here only.
  function shellBridge() {
    const api = window.__ZUNRI__;
    if (api && api.core && typeof api.core.invoke === 'function') return api.core;
    const internals = window.__ZUNRI_INTERNALS__;
    if (internals && typeof internals.invoke === 'function') return internals;
    return null;
  }

  function shellMetadata() {
    const internals = window.__ZUNRI_INTERNALS__;
    return internals && internals.metadata ? internals.metadata : null;
  }

  function invoke(cmd, args) {
    const bridge = shellBridge();
    if (!bridge) return Promise.reject(new Error('not inside the Zunri desktop shell (no bridge)'));
    try {
      return Promise.resolve(bridge.invoke(cmd, args === undefined ? {} : args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function describe(error) {
    if (error === undefined || error === null) return String(error);
    if (typeof error === 'string') return error;
    if (error instanceof Error) return error.message;
    try { return JSON.stringify(error); } catch (_) { return String(error); }
  }

  function post(path, value) {
    return fetch(path, {
      method: 'POST', keepalive: true,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(value),
    }).catch(() => {});
  }

  function report(kind, data) {
    if (!config.testControl) return Promise.resolve();
    return post('/__test__/report', { page: config.page, load: loadId, kind, data: data === undefined ? null : data });
  }

  // Full-viewport targets, so a test's single real click (a user gesture) opens a link or a
  // window without knowing where anything sits on the page.
  function arm(element) {
    disarm();
    element.id = 'zunri-armed';
    element.style.cssText = 'position:fixed;inset:0;z-index:1000;display:block;margin:0;border:4px dashed #fff;' +
      'background:rgba(0,0,0,0.01);color:#fff;font:20px sans-serif;text-align:center;padding-top:40vh;';
    document.body.appendChild(element);
    return painted();
  }
  // Resolves once the page has painted what was just added (two frames), so that a click
  // sent after the action's answer lands on it. Frames stop while a window is hidden: then
  // a short timer stands in.
  function painted() {
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, 1000);
      requestAnimationFrame(() => requestAnimationFrame(() => { clearTimeout(timer); resolve(); }));
    });
  }
  function disarm() {
    const old = document.getElementById('zunri-armed');
    if (old) old.remove();
  }

  const actions = {
    state: () => ({ bridge: !!shellBridge(), desktop: window.__ZUNRI_DESKTOP__ === true, metadata: shellMetadata(), href: location.href, page: config.page, visibility: document.visibilityState,
                    width: innerWidth, height: innerHeight }),
    navigate: (a) => { setTimeout(() => { location.href = a.url; }, 50); return null; },
    'arm-link': (a) => {
      const link = document.createElement('a');
      link.href = a.url;
      if (a.target) link.target = a.target;
      link.textContent = 'link to ' + a.url;
      link.addEventListener('click', () => report('armed-click', { url: a.url }));
      return arm(link).then(() => null);
    },
    'arm-open': (a) => {
      const button = document.createElement('button');
      button.textContent = 'window.open ' + a.url;
      button.addEventListener('click', () => {
        let opened = null;
        try { opened = window.open(a.url); } catch (error) { report('armed-click', { url: a.url, error: describe(error) }); return; }
        report('armed-click', { url: a.url, opened: !!opened });
        disarm();
      });
      return arm(button).then(() => null);
    },
    disarm: () => { disarm(); return null; },
    event: (a) => { window.dispatchEvent(new CustomEvent(a.type, { detail: a.detail })); return null; },
    invoke: (a) => invoke(a.cmd, a.args),
    reload: () => { setTimeout(() => location.reload(), 50); return null; },
    // Many bridge calls in a row, for soak runs: `calls` ({cmd, args, bytes}) taken in turn
    // `times` times in all; `bytes` sends args (an array of numbers) as a Uint8Array, and the
    // text "$i" in a buddy_hitbox rectangle's x is replaced by the call's number. Answers the
    // counts of resolved and rejected calls and of each rejection text.
    'invoke-many': async (a) => {
      const counts = { ok: 0, rejected: 0, errors: {} };
      for (let i = 0; i < a.times; i++) {
        const call = a.calls[i % a.calls.length];
        let args = call.args;
        if (call.bytes) args = new Uint8Array(args);
        else if (call.cmd === 'buddy_hitbox' && args && Array.isArray(args.rects)) {
          args = { rects: args.rects.map((r) => (r.x === '$i' ? Object.assign({}, r, { x: i % 400 }) : r)) };
        }
        try {
          await invoke(call.cmd, args);
          counts.ok++;
        } catch (error) {
          counts.rejected++;
          const text = describe(error);
          counts.errors[text] = (counts.errors[text] || 0) + 1;
        }
      }
      return counts;
    },
  };

  async function run(action) {
    const handler = actions[action.do];
    try {
      if (!handler) throw new Error('unknown action ' + action.do);
      const value = await handler(action);
      await report('done', { id: action.id, ok: true, value: value === undefined ? null : value });
    } catch (error) {
      await report('done', { id: action.id, ok: false, error: describe(error) });
    }
  }

  async function pollLoop() {
    for (;;) {
      try {
        const answer = await fetch('/__test__/poll?page=' + encodeURIComponent(config.page) + '&load=' + loadId);
        const list = await answer.json();
        for (const action of list) await run(action);
      } catch (_) {
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
    }
  }

  // Script errors and unhandled rejections reach the tests too: the pages must run cleanly
  // with or without the shell's bridge.
  window.addEventListener('error', (event) => report('page-error', { message: String(event.message), source: String(event.filename), line: event.lineno }));
  window.addEventListener('unhandledrejection', (event) => report('page-error', { message: 'unhandled rejection: ' + describe(event.reason) }));

  window.addEventListener('load', () => {
    post('/web/api/ready', { page: config.page, load: loadId, bridge: !!shellBridge() });
    report('loaded', { bridge: !!shellBridge(), href: location.href });
    if (config.testControl) pollLoop();
  });

  window.zunriPage = { config, loadId, invoke, report, describe, actions, bridgePresent: () => !!shellBridge(), metadata: shellMetadata };
})();
