// Runs the shared page cases (tests/page_cases/cases.json) in headless Chromium, the engine
// WebView2 embeds, so the page scripts the Windows shell ships are proven in V8 as well.
//
// The pieces, each standing where WebView2 and the Windows host stand:
// - the page: Debian's chromium, driven over the DevTools protocol on a pipe (no npm
//   package); every address but the loopback servers below resolves to nothing;
// - `window.chrome.webview`: placed before the shell's scripts in every document, as the
//   runtime provides it: postMessage hands a string to the host (web messages are
//   asynchronous and keep their order), the host's answers come back as script evaluated in
//   the top-level document (ExecuteScript);
// - the shell's scripts: the product's document-start script, placed in the top-level
//   document only, with calls sent to a second loopback origin instead of the shell's
//   custom protocol, whose requests this runner hands to the native side as the host hands
//   on WebResourceRequested (body read whole, Origin from the request); the native side
//   answers preflights and calls alike, so Chromium's CORS checks the host's own answers;
// - the native side: the real bridge over the fake platform (bridge_host.cpp).
//
// With `--ipc product` the product's script goes in unchanged: its calls go to the shell's
// custom protocol, which plain Chromium does not know, so every document falls back to
// `chrome.webview` (the case table's 'origin' callers become the document's address) and must
// say so once in its console.
//
// Usage: node run_page_cases.mjs --host <bridge_host> [--chromium /usr/bin/chromium]
//        [--ipc loopback|product] [--cases <cases.json>] [--scripts <src/bridge/js>]
// Prints one line per case and closes with "N passed, N failed"; exits 1 on any failure.

import { spawn, execFileSync } from 'node:child_process';
import { X509Certificate, createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, extname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const checkout = join(here, '..', '..');
const options = {
  host: null,
  chromium: '/usr/bin/chromium',
  ipc: 'loopback',
  cases: join(here, '..', 'page_cases', 'cases.json'),
  scripts: join(here, '..', '..', 'src', 'bridge', 'js'),
};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];

const fatal = (message) => {
  console.error(`page cases in Chromium: ${message}`);
  process.exit(1);
};
if (!options.host || !existsSync(options.host)) fatal(`no bridge host program at ${options.host}`);
if (options.ipc !== 'loopback' && options.ipc !== 'product') fatal(`--ipc is loopback or product, not ${options.ipc}`);
const productIpc = options.ipc === 'product';
if (!existsSync(options.chromium)) {
  fatal(`chromium is missing (${options.chromium}); install Debian's chromium (tools/setup-deps.sh does)`);
}

const deadline = (promise, ms, what) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms).unref())]);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The native side: one request at a time, answers in order.
class NativeHost {
  constructor(program) {
    this.child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiting = [];
    createInterface({ input: this.child.stdout }).on('line', (line) => this.waiting.shift()(JSON.parse(line)));
    this.child.on('exit', (code) => {
      if (!this.closing) fatal(`the bridge host ended (status ${code})`);
    });
    this.queue = Promise.resolve();
  }
  ask(request) {
    const answer = this.queue.then(() => new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(JSON.stringify(request) + '\n');
    }));
    this.queue = answer.catch(() => {});
    return deadline(answer, 10000, `bridge host ${request.op}`);
  }
  close() {
    this.closing = true;
    this.child.stdin.end();
  }
}

// The DevTools protocol over --remote-debugging-pipe (fd 3 to the browser, fd 4 from it).
class DevTools {
  constructor(child) {
    this.out = child.stdio[3];
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = '';
    child.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.id !== undefined) {
          const waiter = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
          else waiter.resolve(message.result);
        } else {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.out.write(JSON.stringify(message) + '\0');
    return deadline(new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method })), 10000, method);
  }
  on(listener) {
    this.listeners.push(listener);
  }
}

// What the runtime gives every document before the shell's scripts: `chrome.webview` whose
// postMessage hands the message to the host. Built from functions captured here, as a native
// object would be, so page script that replaces globals later sees nothing of what is sent.
const webviewStandIn = `(() => {
  const send = window.__zunriWebMessage;
  delete window.__zunriWebMessage;
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const webview = {
    postMessage(message) {
      if (arguments.length === 0) throw new TypeError('postMessage: a message is required');
      // "s" + the string, or "j" + the JSON of any other value: no object of the stand-in's
      // own is looked at, so page getters see nothing.
      apply(send, window, [typeof message === 'string' ? 's' + message : 'j' + stringify(message)]);
    },
  };
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: Object.freeze(webview), enumerable: true });
})();`;

// The page's view of one case: "ok:" + JSON of the result, or "err:" + the rejection.
const caseScript = (body) => `(async () => {
  try {
    const v = await (async () => { ${body}
    })();
    return 'ok:' + JSON.stringify(v === undefined ? null : v);
  } catch (e) {
    return 'err:' + (typeof e === 'string' ? e : String(e));
  }
})()`;

const pageHtml = (page) =>
  `<!doctype html><html><head><meta charset=utf-8>${page.head}</head><body>${page.body}</body></html>`;

async function main() {
  const started = Date.now();
  const table = JSON.parse(readFileSync(options.cases, 'utf8'));
  const bridgeCore = readFileSync(join(options.scripts, 'shell_flag.js'), 'utf8') + '\n;\n' +
                     readFileSync(join(options.scripts, 'core.js'), 'utf8');
  const work = mkdtempSync(join(tmpdir(), 'zunri-chromium-cases-'));
  const cleanups = [() => rmSync(work, { recursive: true, force: true })];
  let exitCode = 1;
  try {
    // One certificate for both loopback origins; the browser trusts its key and no other.
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
                             '-days', '2', '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1',
                             '-keyout', join(work, 'key.pem'), '-out', join(work, 'cert.pem')], { stdio: 'ignore' });
    const tls = { key: readFileSync(join(work, 'key.pem')), cert: readFileSync(join(work, 'cert.pem')) };
    const spki = createHash('sha256')
                     .update(new X509Certificate(tls.cert).publicKey.export({ type: 'spki', format: 'der' }))
                     .digest('base64');

    const current = { window: 'main', url: 'about:blank' };  // the tab's window label and document
    const native = new NativeHost(options.host);
    cleanups.push(() => native.close());

    const listen = (handler) => new Promise((resolve) => {
      const server = https.createServer(tls, handler);
      server.listen(0, '127.0.0.1', () => resolve(server));
      cleanups.push(() => server.close());
    });
    const fileTypes = { '.js': 'text/javascript; charset=utf-8', '.html': 'text/html; charset=utf-8' };
    const pages = await listen((request, response) => {
      const path = new URL(request.url, 'https://localhost').pathname;
      const file = (table.files || {})[path];
      if (file) {
        response.writeHead(200, { 'Content-Type': fileTypes[extname(file)] || 'application/octet-stream',
                                  'Cache-Control': 'no-store' });
        response.end(readFileSync(join(checkout, file)));
        return;
      }
      const page = table.pages[path.endsWith('/') ? path + 'index.html' : path];
      response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      response.end(page ? pageHtml(page) : 'not found');
    });
    // The custom-protocol road. Preflights go to the host as WebResourceRequested hands them
    // over, and Chromium's CORS checks its answer. A case may have this road hold its calls and
    // hand them over last first (`reorder_calls`), or lose their bodies (`drop_bodies`).
    const road = { reorder: 0, held: [], dropBodies: 0, timer: null };
    const forward = async (request, response, body) => {
      const headers = {};
      for (const [name, value] of Object.entries(request.headers)) headers[name] = String(value);
      const answer = await native.ask({ op: 'call', window: current.window, method: request.method,
                                        url: `https://127.0.0.1:${ipc.address().port}${request.url}`, headers,
                                        body: [...body] });
      response.writeHead(answer.status, answer.headers);
      response.end(Buffer.from(answer.body));
    };
    const ipc = await listen((request, response) => {
      const body = [];
      request.on('data', (chunk) => body.push(chunk));
      request.on('end', () => {
        let content = Buffer.concat(body);
        if (request.method === 'POST' && road.dropBodies > 0) {
          --road.dropBodies;
          content = Buffer.alloc(0);
        }
        if (request.method === 'POST' && road.reorder > 0) {
          // Chromium keeps at most six requests open per origin: hold what has arrived until
          // no more comes, then hand it over last first.
          --road.reorder;
          road.held.push([request, response, content]);
          clearTimeout(road.timer);
          road.timer = setTimeout(() => {
            const held = road.held.splice(0).reverse();
            (async () => { for (const call of held) await forward(...call); })();
          }, 200);
          return;
        }
        forward(request, response, content);
      });
    });
    const origin = `https://localhost:${pages.address().port}`;
    const { key } = await native.ask({ op: 'start', origin,
                                       ipc: productIpc ? 'zunri-ipc://localhost/' : `https://127.0.0.1:${ipc.address().port}/` });

    const profile = join(work, 'profile');
    const browser = spawn(options.chromium, [
      '--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--no-first-run',
      '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-extensions', '--disable-gpu', '--disable-dev-shm-usage', '--mute-audio',
      // As in WebView2, filtering new windows is the host's job.
      '--disable-popup-blocking',
      // The pages are this runner's own; root (CI) cannot run Chromium's sandbox.
      '--no-sandbox',
      `--ignore-certificate-errors-spki-list=${spki}`,
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1',
      'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let browserLog = '';
    browser.stderr.on('data', (chunk) => { browserLog = (browserLog + chunk).slice(-4000); });
    const browserEnded = new Promise((resolve) => browser.on('exit', resolve));
    cleanups.push(async () => {
      // Closed through the protocol, so the profile is no longer written when it is removed.
      await deadline(devtools.send('Browser.close'), 2000, 'closing chromium').catch(() => browser.kill('SIGKILL'));
      await deadline(browserEnded, 5000, 'chromium ending').catch(() => browser.kill('SIGKILL'));
    });
    const devtools = new DevTools(browser);

    // One tab plays the web view; any other page (a new window) is recorded and closed, as
    // the host marks NewWindowRequested handled and opens nothing.
    const { targetId } = await devtools.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await devtools.send('Target.attachToTarget', { targetId, flatten: true });
    const tab = (method, params) => devtools.send(method, params, sessionId);
    const newWindows = [];
    let loaded = null;
    let messages = Promise.resolve();
    let fallbackWarnings = 0;  // in the current document
    devtools.on((event) => {
      if (event.method === 'Target.targetCreated' && event.params.targetInfo.type === 'page' &&
          event.params.targetInfo.targetId !== targetId) {
        devtools.send('Target.closeTarget', { targetId: event.params.targetInfo.targetId }).catch(() => {});
      }
      if (event.sessionId !== sessionId) return;
      if (event.method === 'Page.windowOpen') newWindows.push(event.params.url);
      if (event.method === 'Runtime.consoleAPICalled' && event.params.type === 'warning' &&
          String(event.params.args[0] && event.params.args[0].value).includes('falling back to the host message channel')) {
        ++fallbackWarnings;
      }
      if (event.method === 'Page.loadEventFired' && loaded) loaded();
      if (event.method === 'Page.frameNavigated' && !event.params.frame.parentId) current.url = event.params.frame.url;
      if (event.method === 'Runtime.bindingCalled' && event.params.name === '__zunriWebMessage') {
        // Web messages reach the host one by one, in order; its answers are evaluated in the
        // top-level document (ExecuteScript), whose address is the message's source.
        const message = event.params.payload;
        messages = messages.then(async () => {
          if (!message.startsWith('s')) return;  // the shell's transport sends strings only
          const { scripts } = await native.ask({ op: 'message', window: current.window, source: current.url,
                                                 text: message.slice(1) });
          for (const script of scripts) await tab('Runtime.evaluate', { expression: script });
        }).catch((failure) => console.error(`web message: ${failure.message}`));
      }
    });
    await devtools.send('Target.setDiscoverTargets', { discover: true });
    await tab('Page.enable');
    await tab('Runtime.enable');
    await tab('Runtime.addBinding', { name: '__zunriWebMessage' });
    await tab('Page.addScriptToEvaluateOnNewDocument', { source: webviewStandIn });
    let shellScript = null;

    const open = async (label, path) => {
      if (shellScript) await tab('Page.removeScriptToEvaluateOnNewDocument', { identifier: shellScript });
      const { script } = await native.ask({ op: 'script', window: label });
      // WebView2 runs document-created scripts in every frame; the shell's go in the top one only.
      ({ identifier: shellScript } = await tab('Page.addScriptToEvaluateOnNewDocument',
                                               { source: `if (window === window.top) {\n${script}\n}` }));
      current.window = label;
      fallbackWarnings = 0;
      const arrived = new Promise((resolve) => { loaded = resolve; });
      await tab('Page.navigate', { url: origin + path });
      await deadline(arrived, 10000, `loading ${path}`);
      loaded = null;
    };

    const waitFor = async (done, ms) => {
      const end = Date.now() + ms;
      while (!(await done()) && Date.now() < end) await sleep(10);
    };

    let passed = 0;
    let failed = 0;
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    for (const group of table.groups) {
      await native.ask({ op: 'clear' });
      await open(group.window, group.page);
      let groupCalls = 0;
      if (group.load_calls) {
        // What the page sent by itself while it loaded (a module may still be running after the load event).
        await waitFor(async () => (await native.ask({ op: 'state' })).calls.length >= group.load_calls.length, 5000);
        await sleep(100);
        const sent = (await native.ask({ op: 'state' })).calls.map((c) => c.command);
        groupCalls += sent.length;
        if (same(sent, group.load_calls)) {
          ++passed;
          console.log(`PASS ${group.name}: the page's calls while it loads`);
        } else {
          ++failed;
          console.log(`FAIL ${group.name}: the page's calls while it loads ${sent}, wanted ${group.load_calls}`);
        }
      }
      for (const [index, test] of group.cases.entries()) {
        const name = `${group.name} #${index + 1}`;
        const caseStart = Date.now();
        await native.ask({ op: 'clear' });
        newWindows.length = 0;
        road.reorder = test.reorder_calls || 0;
        road.held.length = 0;
        road.dropBodies = test.drop_bodies || 0;
        const before = await native.ask({ op: 'state' });
        let answer;
        try {
          const result = await deadline(tab('Runtime.evaluate', {
            expression: caseScript(test.run.replaceAll('@BRIDGE_CORE@', JSON.stringify(bridgeCore))),
            awaitPromise: true, returnByValue: true,
          }), 10000, 'the case');
          answer = result.exceptionDetails ? `(threw) ${result.exceptionDetails.text}` : result.result.value;
        } catch (failure) {
          answer = `(no answer) ${failure.message}`;
        }
        // Native effects may trail the answer (alert does not wait): wait for them, then let
        // anything unexpected arrive before comparing.
        const wantCalls = test.calls ? test.calls.length : 0;
        const wantWindows = test.new_windows ? test.new_windows.length : 0;
        await waitFor(async () => (await native.ask({ op: 'state' })).calls.length >= wantCalls &&
                                  newWindows.length >= wantWindows, 5000);
        if (test.calls || test.new_windows) await sleep(100);
        let wantHitbox = test.hitbox;
        if (test.hitbox_is_answer) {
          wantHitbox = typeof answer === 'string' && answer.startsWith('ok:') ? JSON.parse(answer.slice(3)) : null;
          await waitFor(async () => same((await native.ask({ op: 'state' })).hitbox, wantHitbox), 5000);
        }
        const after = await native.ask({ op: 'state' });
        groupCalls += after.calls.length;

        const problems = [];
        if (test.answer !== undefined && answer !== test.answer) problems.push(`answer ${answer}\n    wanted ${test.answer}`);
        for (const part of test.answer_has || []) {
          if (typeof answer !== 'string' || !answer.includes(part)) problems.push(`the answer lacks "${part}": ${answer}`);
        }
        if (test.keyless && String(answer).includes(key)) {
          const where = String(answer).split(/\n|\\n/).filter((line) => line.includes(key))
                            .map((line) => line.slice(Math.max(0, line.indexOf(key) - 100), line.indexOf(key) + 100));
          problems.push(`the invoke key leaked into the page (shown as KEY):\n    ${where.join('\n    ').replaceAll(key, 'KEY')}`);
        }
        const commands = after.calls.map((c) => c.command);
        if (test.calls && !same(commands, test.calls)) problems.push(`calls ${same(commands, []) ? '(none)' : commands}, wanted ${test.calls}`);
        if (test.caller) {
          const last = after.calls[after.calls.length - 1];
          const want = test.caller === 'origin' && !productIpc ? origin : origin + group.page;
          if (!last || last.caller !== want || last.local) problems.push(`caller ${last && last.caller}, wanted ${want}`);
        }
        if (wantHitbox !== undefined && !same(after.hitbox, wantHitbox)) problems.push(`hitbox ${JSON.stringify(after.hitbox)}, wanted ${JSON.stringify(wantHitbox)}`);
        if (test.main_shown !== undefined && after.main_shown - before.main_shown !== test.main_shown) {
          problems.push(`main window shown ${after.main_shown - before.main_shown} times, wanted ${test.main_shown}`);
        }
        if (test.new_windows && !same(newWindows, test.new_windows)) problems.push(`new windows ${newWindows}, wanted ${test.new_windows}`);

        if (problems.length === 0) {
          ++passed;
          console.log(`PASS ${name} (${Date.now() - caseStart} ms)`);
        } else {
          ++failed;
          console.log(`FAIL ${name}\n  ${problems.join('\n  ')}`);
        }
      }
      if (productIpc) {
        const want = groupCalls > 0 ? 1 : 0;
        if (fallbackWarnings === want) {
          ++passed;
          console.log(`PASS ${group.name}: ${want} fallback warning`);
        } else {
          ++failed;
          console.log(`FAIL ${group.name}: ${fallbackWarnings} fallback warnings, wanted ${want}`);
        }
      }
    }
    if (failed > 0 && browserLog) console.log(`chromium's last output:\n${browserLog}`);
    console.log(`Chromium ${(await devtools.send('Browser.getVersion')).product}, calls to ${productIpc ? "the shell's custom protocol" : 'a loopback origin'}, ${((Date.now() - started) / 1000).toFixed(1)} s`);
    console.log(`${passed} passed, ${failed} failed`);
    exitCode = failed === 0 && passed > 0 ? 0 : 1;
  } finally {
    for (const cleanup of cleanups.reverse()) {
      try { await cleanup(); } catch (_) { /* already gone */ }
    }
  }
  process.exit(exitCode);
}

main().catch((failure) => fatal(failure.stack || String(failure)));
