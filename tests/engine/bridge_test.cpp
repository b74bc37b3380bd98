// The page bridge in the real web engine: pages of a loopback https "service" (a
// self-signed certificate trusted for localhost only), the shell's own origin, the real
// permission data, the program's command handler.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/app_context.h"
#include "app/permissions.h"
#include "bridge/bridge.h"
#include "bridge/invoke_key.h"
#include "bridge_page_scripts.h"
#include "desktop/commands.h"
#include "engine_support.h"

namespace zunri::engine_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Call {
  std::string command;
  std::string window;
  std::string caller;
  bool local = false;
};

// Everything the suite shares (one platform and one bridge per process).
struct World {
  fs::path dir;
  pid_t server = -1;
  std::string origin;  // https://localhost:<port>
  std::unique_ptr<platform::Platform> platform;
  std::string key;
  std::optional<app::Permissions> permissions;
  std::shared_ptr<desktop::Hitbox> hitbox = std::make_shared<desktop::Hitbox>();
  int main_shown = 0;
  std::vector<Call> calls;                                   // every call that reached the permission check
  std::vector<std::pair<std::string, std::string>> reports;  // window, text
  std::vector<std::string> new_windows;                      // addresses asked for as new windows
};
World& world() {
  static World w;
  return w;
}

const char* kServer = R"PY(
import functools, http.server, ssl, sys
root, cert, key = sys.argv[1:4]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

const char* kReport = "function report(t){window.webkit.messageHandlers.test.postMessage(String(t));}";

std::string page(const std::string& head, const std::string& body) {
  return std::string("<!doctype html><html><head><meta charset=utf-8><script>") + kReport + "</script>" + head +
         "</head><body>" + body + "<script>report('ready')</script></body></html>";
}

// What a page saw of the shell before its own first script ran.
const char* kEarly =
    "<script>window.__early = [typeof window.__ZUNRI_INTERNALS__, typeof window.__ZUNRI__, "
    "window.__ZUNRI_DESKTOP__, window.__ZUNRI_INTERNALS__ && window.__ZUNRI_INTERNALS__.metadata.windowLabel, "
    "window.__ZUNRI_INTERNALS__ && window.__ZUNRI_INTERNALS__.metadata.webviewLabel].join(',');</script>";

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Bridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    World& w = world();
    if (w.platform) return;
    char tmpl[] = "/tmp/zunri-bridge-engine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    w.dir = tmpl;
    const std::string cert = (w.dir / "cert.pem").string();
    const std::string certkey = (w.dir / "key.pem").string();
    const std::string make_cert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost -keyout " + certkey + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make_cert.c_str()), 0);
    write_pages();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    w.server = fork();
    ASSERT_GE(w.server, 0);
    if (w.server == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string root = (w.dir / "www").string();
      execlp("python3", "python3", "-c", kServer, root.c_str(), cert.c_str(), certkey.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* port_line = fdopen(out[0], "r");
    int port = 0;
    ASSERT_EQ(std::fscanf(port_line, "%d", &port), 1);
    w.origin = "https://localhost:" + std::to_string(port);

    platform::gtk::GtkPlatformOptions options;
    options.identifier = "";
    options.trusted_ca_file = cert;
    options.trusted_host = "localhost";
    auto made = platform::gtk::make_gtk_platform(options);
    ASSERT_TRUE(made.ok()) << made.error();
    w.platform = std::move(made).value();

    auto permissions = app::Permissions::resolve(app::compiled_app_inputs().permissions_json, w.origin);
    ASSERT_TRUE(permissions.ok()) << permissions.error();
    w.permissions.emplace(std::move(*permissions));
    auto key = bridge::make_invoke_key(*w.platform);
    ASSERT_TRUE(key.ok());
    w.key = *key;

    bridge::BridgeSettings settings;
    settings.invoke_key = w.key;
    settings.targets.permitted = [](std::string_view command, std::string_view window, std::string_view webview,
                                    const bridge::Caller& caller) {
      World& v = world();
      v.calls.push_back({std::string(command), std::string(window), caller.url, caller.local});
      if (window == "payload" && command == "echo") return true;
      const app::Caller page{window, webview, caller.url, caller.local ? app::CallerKind::local : app::CallerKind::remote};
      return v.permissions->check(command, page).ok();
    };
    auto commands = desktop::make_command_handler(w.hitbox, [](platform::Platform&) { ++world().main_shown; });
    settings.targets.commands = [commands](std::string_view name, const app::CommandContext& context,
                                           const app::InvokeBody& body) -> std::optional<app::CommandResult> {
      if (name == "echo") {
        json bytes = json::array();
        for (unsigned char c : body.bytes) bytes.push_back(c);
        return app::CommandResult(json{{"bytes", body.is_bytes}, {"value", body.is_bytes ? bytes : body.json}});
      }
      return commands(name, context, body);
    };
    settings.assets = [](std::string_view name) -> std::optional<std::string_view> {
      static const std::string local = page(kEarly, "<p>local</p>");
      if (name == "index.html") return local;
      return std::nullopt;
    };
    ASSERT_TRUE(bridge::install_bridge(*w.platform, std::move(settings)).ok());
    ASSERT_TRUE(w.platform->register_host_message_handler("test", [](const platform::HostMessage& m) {
                  world().reports.emplace_back(m.window_label, m.text);
                }).ok());
    // Another origin, for frames.
    ASSERT_TRUE(w.platform->register_protocol("zt", [](const platform::ProtocolRequest& request,
                                                       platform::ProtocolResponder respond) {
                  platform::ProtocolResponse r;
                  r.headers["Content-Type"] = "text/html";
                  if (request.url.find("/frame.html") != std::string::npos) {
                    // A frame of another origin that somehow learned the key still gets nothing.
                    r.body = "<!doctype html><script>"
                             "fetch('zunri-ipc://localhost/buddy_show', {method: 'POST', body: '{\"visible\":true}', "
                             "headers: {'Content-Type': 'application/json', 'Zunri-Callback': '1', 'Zunri-Error': '2', "
                             "'Zunri-Invoke-Key': '" + world().key + "'}})"
                             ".then(r => r.json()).then(v => parent.postMessage('frame:' + "
                             "(typeof window.__ZUNRI_INTERNALS__) + ':' + v, '*'), "
                             "e => parent.postMessage('frame:failed:' + e, '*'));</script>";
                  }
                  respond(r);
                }).ok());
  }

  static void TearDownTestSuite() {
    World& w = world();
    for (const auto& label : w.platform->window_labels()) close_window(label);
    if (w.server > 0) {
      kill(w.server, SIGTERM);
      waitpid(w.server, nullptr, 0);
      w.server = -1;
    }
    std::error_code ignored;
    fs::remove_all(w.dir, ignored);
  }

  static void write_pages() {
    const fs::path www = world().dir / "www";
    write_file(www / "web" / "index.html", page(kEarly, "<p>service</p>"));
    write_file(www / "web" / "csp.html",
               page("<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">" + std::string(kEarly),
                    "<p>csp</p>"));
    write_file(www / "web" / "frames.html",
               page("<script>window.addEventListener('message', e => report(e.data));</script>",
                    "<iframe src=\"zt://localhost/frame.html\"></iframe>"));
    write_file(www / "web" / "behaviours.html",
               page("<script>window.__reached = 0; window.addEventListener('mousedown', () => window.__reached++);"
                    "</script>",
                    "<div data-zunri-drag-region=\"deep\" id=region><button id=button>b</button>"
                    "<div id=plain>d</div><span role=button id=role>r</span></div>"
                    "<div data-zunri-drag-region id=self><div id=child>c</div></div>"
                    "<a id=blank target=_blank href=\"https://elsewhere.test/blank\">x</a>"
                    "<a id=plainlink href=\"https://elsewhere.test/ctrl\">y</a>"
                    "<a id=tel target=_blank href=\"tel:123\">z</a>"));
  }

  void SetUp() override {
    world().calls.clear();
    world().reports.clear();
    world().new_windows.clear();
  }

  static platform::Platform& p() { return *world().platform; }

  static void close_window(const std::string& label) {
    (void)p().close(label);
    spin_until([&] { return !p().has_window(label); });
  }

  static bool reported(const std::string& window, const std::string& text) {
    for (const auto& [w, t] : world().reports) {
      if (w == window && t == text) return true;
    }
    return false;
  }

  // A fresh window labelled `label` at `url`, once its page has loaded.
  static void open(const std::string& label, const std::string& url) {
    if (p().has_window(label)) close_window(label);
    world().reports.clear();
    platform::WindowOptions o;
    o.label = label;
    o.url = url;
    o.title = label;
    o.inner_size = platform::LogicalSize{400, 300};
    o.on_new_window = [](const std::string& address) { world().new_windows.push_back(address); };
    ASSERT_TRUE(p().create_window(o).ok());
    ASSERT_TRUE(spin_until([&] { return reported(label, "ready"); })) << url;
  }

  // Runs `body` (an async function body) in the window's page; "ok:<JSON>" or "err:<text>".
  static std::string run(const std::string& label, const std::string& body) {
    static int next = 0;
    const std::string tag = "R" + std::to_string(++next) + ":";
    const std::string script = "(async () => { try { const v = await (async () => {" + body + "})(); report('" + tag +
                               "ok:' + JSON.stringify(v === undefined ? null : v)); } catch (e) { report('" + tag +
                               "err:' + (typeof e === 'string' ? e : String(e))); } })();";
    EXPECT_TRUE(p().eval_script(label, script).ok());
    std::string answer = "(no answer)";
    spin_until([&] {
      for (const auto& [w, t] : world().reports) {
        if (w == label && t.rfind(tag, 0) == 0) {
          answer = t.substr(tag.size());
          return true;
        }
      }
      return false;
    });
    return answer;
  }
};

TEST_F(Bridge, ScriptsRunBeforeThePagesOwnAndCarryTheWindowLabel) {
  open("main", world().origin + "/web/");
  EXPECT_EQ(run("main", "return window.__early"), "ok:\"object,object,true,main,main\"");
  open("buddy", world().origin + "/web/?buddy=desktop");
  EXPECT_EQ(run("buddy", "return window.__early"), "ok:\"object,object,true,buddy,buddy\"");
}

TEST_F(Bridge, TheFourCommandsAnswerNullFromTheServicePagesInBothWindows) {
  for (const auto& [label, url] : {std::pair<std::string, std::string>{"main", "/web/"}, {"buddy", "/web/?buddy=desktop"}}) {
    SCOPED_TRACE(label);
    open(label, world().origin + url);
    world().hitbox->replace({});
    const int shown = world().main_shown;
    EXPECT_EQ(run(label, "return __ZUNRI__.core.invoke('buddy_hitbox', {rects: [[1, 2, 3, 4], {x: 5, y: 6, w: 7.5, h: 8}]})"),
              "ok:null");
    EXPECT_EQ(world().hitbox->snapshot(), (std::vector<desktop::Rect>{{1, 2, 3, 4}, {5, 6, 7.5, 8}}));
    EXPECT_EQ(run(label, "return __ZUNRI_INTERNALS__.invoke('buddy_show', {visible: false})"), "ok:null");
    EXPECT_EQ(run(label, "return __ZUNRI__.core.invoke('buddy_drag')"), "ok:null");
    EXPECT_EQ(run(label, "return __ZUNRI__.core.invoke('open_main')"), "ok:null");
    EXPECT_EQ(world().main_shown, shown + 1);
    ASSERT_FALSE(world().calls.empty());
    // The custom protocol reports the caller's origin.
    EXPECT_EQ(world().calls.back().caller, world().origin);
    EXPECT_FALSE(world().calls.back().local);
  }
}

TEST_F(Bridge, ErrorsRejectWithTheirTexts) {
  open("main", world().origin + "/web/");
  world().hitbox->replace({{9, 9, 9, 9}});
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_show', {visible: 'yes'})"),
            "err:invalid args `visible` for command `buddy_show`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_show', {})"),
            "err:command buddy_show missing required key visible");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_hitbox', {rects: [[1, 2, 3]]})"),
            "err:invalid args `rects` for command `buddy_hitbox`: invalid length 3, expected an array of 4 numbers");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_hitbox', new Uint8Array([1]))"),
            "err:command buddy_hitbox expected a value for key rects but the IPC call used a bytes payload");
  EXPECT_EQ(world().hitbox->snapshot(), (std::vector<desktop::Rect>{{9, 9, 9, 9}}));
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('nope')"), "err:Command nope not allowed by ACL");
}

TEST_F(Bridge, EveryFacilityCommandIsRefused) {
  open("main", world().origin + "/web/");
  for (const char* command :
       {"plugin:opener|open_url", "plugin:dialog|message", "plugin:window-state|restore_state", "plugin:event|listen",
        "plugin:window|start_dragging", "plugin:updater|check", "plugin:app|version", "plugin:path|resolve_directory"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(run("main", std::string("return __ZUNRI__.core.invoke('") + command + "', {})"),
              std::string("err:Command ") + command + " not allowed by ACL");
  }
  EXPECT_EQ(run("main", "return __ZUNRI_OPENER__.openUrl('https://elsewhere.test/')"),
            "err:Command plugin:opener|open_url not allowed by ACL");
  EXPECT_EQ(run("main", "return __ZUNRI__.window.getCurrentWindow().show()"),
            "err:Command plugin:window|show not allowed by ACL");
}

TEST_F(Bridge, TheBuiltInPageMayCallTheFourCommands) {
  open("main", "zunri://localhost/");
  EXPECT_EQ(run("main", "return window.__early"), "ok:\"object,object,true,main,main\"");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_show', {visible: false})"), "ok:null");
  ASSERT_FALSE(world().calls.empty());
  EXPECT_TRUE(world().calls.back().local);
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('plugin:dialog|message', {message: 'x'})"),
            "err:Command plugin:dialog|message not allowed by ACL");
}

TEST_F(Bridge, TheKeyIsUnreadableFromPageScript) {
  open("main", world().origin + "/web/");
  const std::string probe = R"JS(
    const seen = [];
    const text = (v) => { try { return typeof v === 'string' ? v : JSON.stringify(v); } catch (e) { return String(v); } };
    seen.push(typeof key, String(window.key));
    try { seen.push(String(eval('key'))); } catch (e) { seen.push('no binding'); }
    // Every function's source text.
    const visit = (o, depth) => {
      if (!o || depth > 3) return;
      for (const name of Object.getOwnPropertyNames(o)) {
        let v; try { v = o[name]; } catch (e) { continue; }
        if (typeof v === 'function') seen.push(Function.prototype.toString.call(v));
        else if (typeof v === 'object') visit(v, depth + 1);
      }
    };
    visit(window.__ZUNRI_INTERNALS__, 0);
    visit(window.__ZUNRI__, 0);
    // Getters on Object.prototype for every name fetch and JSON might look up.
    for (const name of ['headers', 'body', 'method', 'integrity', 'signal', 'mode', 'credentials', 'cache', 'redirect',
                        'referrer', 'referrerPolicy', 'keepalive', 'priority', 'window', 'duplex', 'toJSON',
                        'Zunri-Invoke-Key', 'zunri-invoke-key']) {
      Object.defineProperty(Object.prototype, name, { configurable: true, get() {
        try { seen.push(name + '=' + Object.keys(this).map(k => k + ':' + text(this[k])).join(',')); } catch (e) {}
        return undefined; } });
    }
    // Replaced globals after the shell's scripts ran.
    window.fetch = (...args) => { seen.push('fetch ' + text(args)); return Promise.reject('no'); };
    const stringify = JSON.stringify;
    JSON.stringify = (...args) => { const out = stringify(...args); seen.push('json ' + out); return out; };
    Function.prototype.call = function (...args) { seen.push('call ' + text(args)); return Reflect.apply(this, args[0], args.slice(1)); };
    const answer = await __ZUNRI__.core.invoke('buddy_show', {visible: false});
    return seen.join('\n') + '\nanswer ' + String(answer);
  )JS";
  std::string seen = run("main", probe);
  ASSERT_EQ(seen.rfind("ok:", 0), 0U) << seen;
  EXPECT_NE(seen.find("answer null"), std::string::npos) << seen;
  EXPECT_NE(seen.find("no binding"), std::string::npos);
  EXPECT_EQ(seen.find(world().key), std::string::npos) << "the key leaked";
}

TEST_F(Bridge, ACrossOriginFrameIsRefused) {
  open("main", world().origin + "/web/frames.html");
  ASSERT_TRUE(spin_until([] {
    for (const auto& [w, t] : world().reports) {
      if (t.rfind("frame:", 0) == 0) return true;
    }
    return false;
  }));
  EXPECT_TRUE(reported("main", "frame:undefined:Command buddy_show not allowed by ACL"));
  ASSERT_FALSE(world().calls.empty());
  EXPECT_EQ(world().calls.back().caller, "zt://localhost");
}

TEST_F(Bridge, WhenTheProtocolIsBlockedTheMessageChannelCarriesTheCalls) {
  open("main", world().origin + "/web/csp.html");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_show', {visible: false})"), "ok:null");
  ASSERT_FALSE(world().calls.empty());
  // The message channel reports the document's full URL.
  EXPECT_EQ(world().calls.back().caller, world().origin + "/web/csp.html");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_show', {visible: 1})"),
            "err:invalid args `visible` for command `buddy_show`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('plugin:dialog|message', {})"),
            "err:Command plugin:dialog|message not allowed by ACL");
}

TEST_F(Bridge, PayloadEncodingsOnBothTransports) {
  struct Case {
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"new Uint8Array([1, 2, 255])", R"(ok:{"bytes":true,"value":[1,2,255]})"},
      {"new Uint8Array([9, 1, 2, 3]).subarray(1, 3)", R"(ok:{"bytes":true,"value":[1,2]})"},
      {"new Uint16Array([258]).buffer", R"(ok:{"bytes":true,"value":[2,1]})"},
      {"[4, 5, 6]", R"(ok:{"bytes":true,"value":[4,5,6]})"},
      {"new Map([['a', 1], ['b', [2]]])", R"(ok:{"bytes":false,"value":{"a":1,"b":[2]}})"},
      {"{u: new Uint8Array([5, 6]), b: new Uint8Array([7]).buffer, m: new Map([['k', 'v']])}",
       R"(ok:{"bytes":false,"value":{"b":[7],"m":{"k":"v"},"u":[5,6]}})"},
      {"{size: new __ZUNRI__.dpi.LogicalSize(3, 4)}",
       R"(ok:{"bytes":false,"value":{"size":{"Logical":{"height":4,"width":3}}}})"},
      {"undefined", R"(ok:{"bytes":false,"value":{}})"},
      {"{text: 'é \u2028 \"'}", "ok:{\"bytes\":false,\"value\":{\"text\":\"\xc3\xa9 \xe2\x80\xa8 \\\"\"}}"},
  };
  for (const char* path : {"/web/", "/web/csp.html"}) {
    open("payload", world().origin + path);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(path) + " " + c.args);
      EXPECT_EQ(run("payload", std::string("return __ZUNRI__.core.invoke('echo', ") + c.args + ")"), c.answer);
    }
  }
}

TEST_F(Bridge, ACallMadeBeforeTheDispatcherExistsIsHandedOverInOrder) {
  open("main", world().origin + "/web/");
  const std::string core = std::string(bridge::js::shell_flag) + "\n;\n" + std::string(bridge::js::core);
  const std::string body = "const frame = document.createElement('iframe'); document.body.appendChild(frame);"
                           "const inner = frame.contentWindow; inner.eval(" + json(core).dump() + ");"
                           "const order = [];"
                           "const first = inner.__ZUNRI_INTERNALS__.invoke('buddy_hitbox', {rects: [[1, 1, 1, 1]]});"
                           "const second = inner.__ZUNRI_INTERNALS__.invoke('buddy_hitbox', {rects: [[2, 2, 2, 2]]});"
                           "await new Promise(r => setTimeout(r, 120));"
                           "const early = order.length;"
                           "Object.defineProperty(inner.__ZUNRI_INTERNALS__, '__dispatch', {value: (record) => {"
                           "  order.push(record.payload.rects[0][0]);"
                           "  __ZUNRI_INTERNALS__.invoke(record.cmd, record.payload).then("
                           "    v => inner.__ZUNRI_INTERNALS__.runCallback(record.callback, v),"
                           "    e => inner.__ZUNRI_INTERNALS__.runCallback(record.error, e)); }});"
                           "const answers = await Promise.all([first, second]);"
                           "return [early, order, answers];";
  EXPECT_EQ(run("main", body), "ok:[0,[1,2],[null,null]]");
  EXPECT_EQ(world().hitbox->snapshot(), (std::vector<desktop::Rect>{{2, 2, 2, 2}}));
}

TEST_F(Bridge, ConfirmReturnsAPromiseThatRejectsAndAlertDoesNotWait) {
  open("main", world().origin + "/web/behaviours.html");
  EXPECT_EQ(run("main", "const r = window.confirm('sure?'); return [typeof r, r instanceof Promise, !!r];"),
            "ok:[\"object\",true,true]");
  EXPECT_EQ(run("main", "return await window.confirm('sure?')"),
            "err:Command plugin:dialog|message not allowed by ACL");
  EXPECT_EQ(run("main", "return window.alert('hello') === undefined"), "ok:true");
  ASSERT_TRUE(spin_until([] {
    for (const auto& c : world().calls) {
      if (c.command == "plugin:dialog|message") return true;
    }
    return false;
  }));
}

TEST_F(Bridge, DragRegionsFollowTheClickableElementRules) {
  open("main", world().origin + "/web/behaviours.html");
  struct Case {
    const char* target;
    int detail;
    const char* command;  // nullptr: no drag, the press reaches the page
  };
  const Case cases[] = {
      {"button", 1, nullptr},
      {"role", 1, nullptr},
      {"plain", 1, "plugin:window|start_dragging"},
      {"region", 2, "plugin:window|internal_toggle_maximize"},
      {"self", 1, "plugin:window|start_dragging"},
      {"child", 1, nullptr},
      {"plain", 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.detail));
    world().calls.clear();
    const std::string body = std::string("const before = window.__reached; const e = new MouseEvent('mousedown', "
                                         "{button: 0, detail: ") + std::to_string(c.detail) +
                             ", bubbles: true, cancelable: true, composed: true});"
                             "document.getElementById('" + c.target + "').dispatchEvent(e);"
                             "await new Promise(r => setTimeout(r, 50));"
                             "return [window.__reached - before, e.defaultPrevented];";
    EXPECT_EQ(run("main", body), c.command ? "ok:[0,true]" : "ok:[1,false]");
    spin_for(std::chrono::milliseconds(100));
    std::vector<std::string> commands;
    for (const auto& call : world().calls) commands.push_back(call.command);
    EXPECT_EQ(commands, c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
  }
}

TEST_F(Bridge, InterceptedLinkClicksBecomeNewWindowRequests) {
  open("main", world().origin + "/web/behaviours.html");
  ASSERT_TRUE(p().eval_script("main", "document.getElementById('blank').click()").ok());
  ASSERT_TRUE(spin_until([] { return !world().new_windows.empty(); }));
  EXPECT_EQ(world().new_windows, (std::vector<std::string>{"https://elsewhere.test/blank"}));
  ASSERT_TRUE(p().eval_script("main", "document.getElementById('plainlink').dispatchEvent(new MouseEvent('click', "
                                      "{ctrlKey: true, bubbles: true, cancelable: true}))").ok());
  ASSERT_TRUE(spin_until([] { return world().new_windows.size() == 2; }));
  EXPECT_EQ(world().new_windows[1], "https://elsewhere.test/ctrl");
  // No facility command is asked for.
  for (const auto& call : world().calls) EXPECT_NE(call.command, "plugin:opener|open_url");
  // The page stays where it was.
  EXPECT_EQ(run("main", "return location.pathname"), "ok:\"/web/behaviours.html\"");
}

TEST_F(Bridge, EventNamesAreChecked) {
  open("main", world().origin + "/web/");
  for (const char* name : {"a b", "a.b", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run("main", std::string("return __ZUNRI__.event.listen('") + name + "', () => {})"),
              std::string("err:only alphanumeric, '-', '/', ':', '_' permitted for event names: ") + name);
  }
  EXPECT_EQ(run("main", "return __ZUNRI__.event.listen('zunri-desktop/a:b_c', () => {})"),
            "err:Command plugin:event|listen not allowed by ACL");
  EXPECT_EQ(run("main", "return __ZUNRI__.event.emit('x.y', 1)"),
            "err:only alphanumeric, '-', '/', ':', '_' permitted for event names: x.y");
}

}  // namespace
}  // namespace zunri::engine_test
