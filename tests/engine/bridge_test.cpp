// The page bridge in the real web engine: pages of a loopback https "service" (a
// self-signed certificate trusted for localhost only), the shell's own origin, the real
// permission data, the program's command handler. The page-side cases are shared with the
// Chromium run (tests/page_cases/cases.json); the cases here need WebKitGTK's own parts (the
// shell's custom protocols, frames of another origin).

#include "bridge/bridge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "bridge/invoke_key.h"
#include "bridge_page_scripts.h"
#include "engine_support.h"
#include "page_cases/case_targets.h"

namespace zunri::engine_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Everything the suite shares (one platform and one bridge per process).
struct World {
  // Temporary folder from mkdtemp that holds the certificate, its key and the www tree served by
  // the Python server; TearDownTestSuite removes the whole folder.
  fs::path dir;
  // Process id of the forked Python server, or -1 when none runs, so TearDownTestSuite signals and
  // reaps only a child that was really started.
  pid_t server = -1;
  std::string origin;  // https://localhost:<port>
  std::unique_ptr<platform::Platform> platform;
  // The invoke key from make_invoke_key. It goes into the bridge settings and into the
  // cross-origin frame's fetch, and keyless cases check that no answer contains it.
  std::string key;
  page_cases::CaseHost host;  // permissions, hitbox, calls that reached the check
  json cases;                 // tests/page_cases/cases.json
  // Filled by the "test" host message handler and cleared by SetUp and by open, so reported() and
  // run() only see what arrived afterwards.
  std::vector<std::pair<std::string, std::string>> reports;  // window, text
  // Filled by the on_new_window hook of every window made through open; each case that names
  // "new_windows" compares against it.
  std::vector<std::string> new_windows;                      // addresses asked for as new windows
};
// A function-local static, so the suite state exists once per process and outlives each test; the
// stored lambdas reach it through this call rather than through a captured pointer.
World& world() {
  static World w;
  return w;
}

// Run by the forked child as python3 -c with root, certificate and key as arguments. It binds port
// 0 so the system picks a free port and prints that port as its first stdout line for
// SetUpTestSuite to read. It sends no-store so every load reads the files fresh.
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

// Defines report(), which posts its argument as a string to the "test" message handler registered
// in SetUpTestSuite; every generated page and every injected HTML file carries it.
const char* kReport = "function report(t){window.webkit.messageHandlers.test.postMessage(String(t));}";

// The last body script reports 'ready', which open() waits for, so head scripts and the body have
// both run by the time open returns.
std::string page(const std::string& head, const std::string& body) {
  return std::string("<!doctype html><html><head><meta charset=utf-8><script>") + kReport + "</script>" +
         head + "</head><body>" + body + "<script>report('ready')</script></body></html>";
}

// What a page saw of the shell before its own first script ran.
const char* kEarly =
    "<script>window.__early = [typeof window.__ZUNRI_INTERNALS__, typeof window.__ZUNRI__, "
    "window.__ZUNRI_DESKTOP__, window.__ZUNRI_INTERNALS__ && "
    "window.__ZUNRI_INTERNALS__.metadata.windowLabel, "
    "window.__ZUNRI_INTERNALS__ && window.__ZUNRI_INTERNALS__.metadata.webviewLabel].join(',');</script>";

// Creates missing parent folders first because page paths from cases.json can be nested; the
// stream is a temporary, flushed and closed at the end of the statement.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class Bridge : public ::testing::Test {
 protected:
  // Returns at once when a platform already exists, so the setup below happens once per process.
  // Order matters: the certificate and pages exist before the server starts, the port is read
  // before the origin is formed, and the origin is known before permissions and call_origins are
  // set.
  static void SetUpTestSuite() {
    World& w = world();
    if (w.platform) return;
    std::ifstream cases(fs::path(ZUNRI_SOURCE_DIR) / "tests" / "page_cases" / "cases.json");
    // Parsing with exceptions off yields a discarded value on bad input, which the is_object
    // assertion then reports instead of an exception escaping.
    w.cases = json::parse(cases, nullptr, false);
    ASSERT_TRUE(w.cases.is_object()) << "tests/page_cases/cases.json is not readable JSON";
    // mkdtemp replaces the six X's in place, so afterwards tmpl holds the path of the created
    // folder.
    char tmpl[] = "/tmp/zunri-bridge-engine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    w.dir = tmpl;
    const std::string cert = (w.dir / "cert.pem").string();
    const std::string certkey = (w.dir / "key.pem").string();
    // Self-signed P-256 certificate for localhost with a matching subjectAltName. The key is
    // unencrypted (-nodes) so the server loads it without a passphrase. Output is discarded and
    // only the exit status is checked.
    const std::string make_cert =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "/CN=localhost "
        "-addext subjectAltName=DNS:localhost -keyout " +
        certkey + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make_cert.c_str()), 0);
    write_pages();

    // out[1] becomes the child's stdout, so the parent can read the port that the server prints.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    w.server = fork();
    ASSERT_GE(w.server, 0);
    // In the child: stdout goes into the pipe, the unused read end is closed, and the process
    // becomes the server; _exit(127) runs only when execlp fails, and it skips the parent's atexit
    // handlers.
    if (w.server == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string root = (w.dir / "www").string();
      execlp("python3", "python3", "-c", kServer, root.c_str(), cert.c_str(), certkey.c_str(), nullptr);
      _exit(127);
    }
    // The parent closes its copy of the write end so the read end sees EOF if the child dies
    // without printing; fscanf then fails and the assertion stops the setup instead of blocking.
    close(out[1]);
    FILE* port_line = fdopen(out[0], "r");
    int port = 0;
    ASSERT_EQ(std::fscanf(port_line, "%d", &port), 1);
    w.origin = "https://localhost:" + std::to_string(port);

    platform::gtk::GtkPlatformOptions options;
    options.identifier = "";
    // Trusts the certificate just made, for localhost only, so the engine accepts the loopback
    // https pages.
    options.trusted_ca_file = cert;
    options.trusted_host = "localhost";
    auto made = platform::gtk::make_gtk_platform(options);
    ASSERT_TRUE(made.ok()) << made.error();
    w.platform = std::move(made).value();

    // Permissions are resolved for the server origin; only success is checked here, and the result
    // value is not kept.
    auto resolved = page_cases::resolve_permissions(w.host, w.origin);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    auto key = bridge::make_invoke_key(*w.platform);
    ASSERT_TRUE(key.ok());
    w.key = *key;

    bridge::BridgeSettings settings;
    settings.invoke_key = w.key;
    // Commands reach the case host, whose call log and hitbox the cases later inspect. Only
    // w.origin is listed as a calling origin, and ACrossOriginFrameIsRefused relies on that.
    settings.targets = page_cases::case_targets(w.host);
    settings.call_origins = {w.origin};
    // The built-in page carries kEarly in its head. It is a function-local static so the returned
    // string_view stays valid after the lambda returns; every other name has no asset.
    settings.assets = [](std::string_view name) -> std::optional<std::string_view> {
      static const std::string local = page(kEarly, "<p>local</p>");
      if (name == "index.html") return local;
      return std::nullopt;
    };
    ASSERT_TRUE(bridge::install_bridge(*w.platform, std::move(settings)).ok());
    ASSERT_TRUE(w.platform
                    ->register_host_message_handler("test",
                                                    [](const platform::HostMessage& m) {
                                                      // Every report() post is recorded with the window it
                                                      // came from; this is the only way pages answer the
                                                      // tests.
                                                      world().reports.emplace_back(m.window_label, m.text);
                                                    })
                    .ok());
    // Another origin, for frames.
    ASSERT_TRUE(w.platform
                    ->register_protocol(
                        "zt",
                        [](const platform::ProtocolRequest& request, platform::ProtocolResponder respond) {
                          // Pages of the zt scheme have an origin different from both the https
                          // server and the built-in page; any URL other than /frame.html gets an
                          // empty HTML body.
                          platform::ProtocolResponse r;
                          r.headers["Content-Type"] = "text/html";
                          if (request.url.find("/frame.html") != std::string::npos) {
                            // A frame of another origin that somehow learned the key still gets nothing.
                            r.body =
                                "<!doctype html><script>"
                                "fetch('zunri-ipc://localhost/buddy_show', {method: 'POST', body: "
                                "'{\"visible\":true}', "
                                "headers: {'Content-Type': 'application/json', 'Zunri-Callback': '1', "
                                "'Zunri-Error': '2', "
                                "'Zunri-Invoke-Key': '" +
                                world().key +
                                "'}})"
                                ".then(r => r.json()).then(v => parent.postMessage('frame:' + "
                                "(typeof window.__ZUNRI_INTERNALS__) + ':' + v, '*'), "
                                "e => parent.postMessage('frame:failed:' + e, '*'));</script>";
                          }
                          respond(r);
                        })
                    .ok());
  }

  // Closes each remaining window and waits for it to go, then stops and reaps the server so no
  // zombie remains. remove_all takes an error_code so a failed delete does not throw.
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

  // Writes each entry of cases.json "pages" under www; its key is a path starting with '/', which
  // substr(1) drops. Then it copies the listed checkout files and finally writes the frames page
  // used by ACrossOriginFrameIsRefused.
  static void write_pages() {
    const fs::path www = world().dir / "www";
    for (const auto& [path, content] : world().cases.at("pages").items()) {
      write_file(www / path.substr(1),
                 page(content.at("head").get<std::string>(), content.at("body").get<std::string>()));
    }
    // Files of the checkout as they stand; an HTML one also says when it has loaded.
    const json files = world().cases.value("files", json::object());
    for (const auto& [path, file] : files.items()) {
      std::ifstream in(fs::path(ZUNRI_SOURCE_DIR) / file.get<std::string>(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // An empty read means the checkout file is missing or empty, and the failure message names
      // the file.
      ASSERT_FALSE(text.empty()) << file;
      if (path.ends_with(".html")) {
        // The load reporter is inserted just before </head>, so an HTML file without that tag
        // fails here instead of never reporting ready.
        const size_t head = text.find("</head>");
        ASSERT_NE(head, std::string::npos) << file;
        text.insert(head, std::string("<script>") + kReport +
                              "window.addEventListener('load', () => report('ready'));</script>");
      }
      write_file(www / path.substr(1), text);
    }
    write_file(www / "web" / "frames.html",
               page("<script>window.addEventListener('message', e => report(e.data));</script>",
                    "<iframe src=\"zt://localhost/frame.html\"></iframe>"));
  }

  // The world outlives every test, so the call log, the reports and the new-window list are reset
  // before each test.
  void SetUp() override {
    world().host.calls.clear();
    world().reports.clear();
    world().new_windows.clear();
  }

  static platform::Platform& p() { return *world().platform; }

  static void close_window(const std::string& label) {
    (void)p().close(label);
    spin_until([&] { return !p().has_window(label); });
  }

  // Both the window label and the text must match exactly, so a 'ready' from another window does
  // not count.
  static bool reported(const std::string& window, const std::string& text) {
    for (const auto& [w, t] : world().reports) {
      if (w == window && t == text) return true;
    }
    return false;
  }

  // A fresh window labelled `label` at `url`, once its page has loaded.
  static void open(const std::string& label, const std::string& url) {
    // A reused label closes its old window first, and reports are cleared so a stale 'ready'
    // cannot satisfy the wait below.
    if (p().has_window(label)) close_window(label);
    world().reports.clear();
    platform::WindowOptions o;
    o.label = label;
    o.url = url;
    o.title = label;
    o.inner_size = platform::LogicalSize{400, 300};
    o.on_new_window = [](const std::string& address) { world().new_windows.push_back(address); };
    ASSERT_TRUE(p().create_window(o).ok());
    // An ASSERT inside this static helper returns from open only; the calling test keeps going,
    // and its later checks fail instead.
    ASSERT_TRUE(spin_until([&] { return reported(label, "ready"); })) << url;
  }

  // Runs `body` (an async function body) in the window's page; "ok:<JSON>" or "err:<text>".
  static std::string run(const std::string& label, const std::string& body) {
    // A process-wide counter gives each run a unique tag; for example, the third run reports
    // "R3:ok:...", so answers of earlier runs or other windows are not taken for this one.
    static int next = 0;
    const std::string tag = "R" + std::to_string(++next) + ":";
    // The body runs inside an inner async function so that both returned values and thrown errors
    // are caught. undefined becomes null so JSON.stringify always yields text: return 1 gives
    // "ok:1", and throw 'x' gives "err:x".
    const std::string script = "(async () => { try { const v = await (async () => {" + body +
                               "})(); report('" + tag +
                               "ok:' + JSON.stringify(v === undefined ? null : v)); } catch (e) { report('" +
                               tag + "err:' + (typeof e === 'string' ? e : String(e))); } })();";
    EXPECT_TRUE(p().eval_script(label, script).ok());
    // Stays "(no answer)" when no tagged report arrives within spin_until's bound, and the
    // caller's comparison then fails.
    std::string answer = "(no answer)";
    spin_until([&] {
      for (const auto& [w, t] : world().reports) {
        // rfind(tag, 0) is a prefix test; the trailing colon of the tag keeps "R1:" from matching
        // an answer tagged "R12:".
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

// Every case of the shared table (also run in Chromium by tests/chromium/run_page_cases.mjs).
TEST_F(Bridge, SharedPageCases) {
  World& w = world();
  // The shell flag and core scripts joined together; each @BRIDGE_CORE@ in a case script is
  // replaced by this text as a JSON string literal.
  const std::string core = std::string(bridge::js::shell_flag) + "\n;\n" + std::string(bridge::js::core);
  for (const auto& group : w.cases.at("groups")) {
    const std::string label = group.at("window").get<std::string>();
    const std::string path = group.at("page").get<std::string>();
    SCOPED_TRACE(group.at("name").get<std::string>());
    w.host.calls.clear();
    // Each group gets a fresh window at its page on the server origin. The call log was cleared
    // just before, so load_calls sees only calls made during this load.
    open(label, w.origin + path);
    if (group.contains("load_calls")) {
      // What the page sent by itself while it loaded (a module may still be running after the load event).
      const auto want = group["load_calls"].get<std::vector<std::string>>();
      // Waits until at least as many calls as expected have arrived, then 100 ms more so that
      // extra calls also show up in the comparison.
      spin_until([&] { return w.host.calls.size() >= want.size(); }, std::chrono::seconds(5));
      spin_for(std::chrono::milliseconds(100));
      std::vector<std::string> sent;
      for (const auto& call : w.host.calls) sent.push_back(call.command);
      EXPECT_EQ(sent, want) << "the page's calls while it loads";
    }
    int index = 0;
    for (const auto& test : group.at("cases")) {
      SCOPED_TRACE("#" + std::to_string(++index));
      w.host.calls.clear();
      w.new_windows.clear();
      const int shown = w.host.main_shown;
      std::string body = test.at("run").get<std::string>();
      for (size_t at; (at = body.find("@BRIDGE_CORE@")) != std::string::npos;)
        body.replace(at, 13, json(core).dump());
      const std::string answer = run(label, body);

      // Native effects may trail the answer (alert does not wait): wait for them, then let
      // anything unexpected arrive before comparing.
      const size_t want_calls = test.contains("calls") ? test["calls"].size() : 0;
      const size_t want_windows = test.contains("new_windows") ? test["new_windows"].size() : 0;
      spin_until([&] { return w.host.calls.size() >= want_calls && w.new_windows.size() >= want_windows; },
                 std::chrono::seconds(5));
      if (test.contains("calls") || test.contains("new_windows")) spin_for(std::chrono::milliseconds(100));
      // Turns [[x, y, w, h], ...] into desktop::Rect values in that field order.
      const auto rects = [](const json& list) {
        std::vector<desktop::Rect> out;
        for (const auto& r : list)
          out.push_back({r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()});
        return out;
      };
      std::optional<std::vector<desktop::Rect>> want_hitbox;
      if (test.contains("hitbox")) want_hitbox = rects(test["hitbox"]);
      // When the expected hitbox is the page's own answer, the answer must be "ok:" followed by a
      // JSON array; anything else becomes null and fails is_array. The wait then gives the native
      // hitbox time to match what the page reported.
      if (test.value("hitbox_is_answer", false)) {
        const json answered =
            answer.rfind("ok:", 0) == 0 ? json::parse(answer.substr(3), nullptr, false) : json();
        EXPECT_TRUE(answered.is_array()) << answer;
        if (answered.is_array()) {
          want_hitbox = rects(answered);
          spin_until([&] { return w.host.hitbox->snapshot() == *want_hitbox; }, std::chrono::seconds(5));
        }
      }

      if (test.contains("answer")) {
        EXPECT_EQ(answer, test["answer"].get<std::string>());
      }
      // A missing "answer_has" gives an empty array, so nothing is checked; otherwise each listed
      // substring must appear in the answer.
      for (const auto& part : test.value("answer_has", json::array())) {
        EXPECT_NE(answer.find(part.get<std::string>()), std::string::npos) << answer;
      }
      if (test.value("keyless", false)) {
        EXPECT_EQ(answer.find(w.key), std::string::npos) << "the key leaked";
      }
      if (test.contains("calls")) {
        std::vector<std::string> commands;
        for (const auto& call : w.host.calls) commands.push_back(call.command);
        EXPECT_EQ(commands, test["calls"].get<std::vector<std::string>>());
      }
      if (test.contains("caller")) {
        ASSERT_FALSE(w.host.calls.empty());
        // "origin" expects the bare server origin as caller, and any other value expects the
        // origin plus the group's page path; either way the call is from a remote page, not a
        // local one.
        EXPECT_EQ(w.host.calls.back().caller, test["caller"] == "origin" ? w.origin : w.origin + path);
        EXPECT_FALSE(w.host.calls.back().local);
      }
      if (want_hitbox) {
        EXPECT_EQ(w.host.hitbox->snapshot(), *want_hitbox);
      }
      if (test.contains("main_shown")) {
        // Compares only the count added during this case, using the value read before run.
        EXPECT_EQ(w.host.main_shown - shown, test["main_shown"].get<int>());
      }
      if (test.contains("new_windows")) {
        EXPECT_EQ(w.new_windows, test["new_windows"].get<std::vector<std::string>>());
      }
    }
  }
}

TEST_F(Bridge, TheBuiltInPageMayCallTheFourCommands) {
  // On the built-in page, kEarly must show the shell objects already present, with window and
  // webview labels "main", before the page's own script runs. Its calls are marked local, and a
  // dialog command is refused with the ACL message.
  open("main", "zunri://localhost/");
  EXPECT_EQ(run("main", "return window.__early"), "ok:\"object,object,true,main,main\"");
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('buddy_show', {visible: false})"), "ok:null");
  ASSERT_FALSE(world().host.calls.empty());
  EXPECT_TRUE(world().host.calls.back().local);
  EXPECT_EQ(run("main", "return __ZUNRI__.core.invoke('plugin:dialog|message', {message: 'x'})"),
            "err:Command plugin:dialog|message not allowed by ACL");
}

TEST_F(Bridge, ACrossOriginFrameIsRefused) {
  open("main", world().origin + "/web/frames.html");
  ASSERT_TRUE(spin_until([] {
    for (const auto& [w, t] : world().reports) {
      if (t.rfind("frame:", 0) == 0) return true;
    }
    return false;
  }));
  // The call is refused, and the frame cannot even read the refusal: the answer allows only
  // the origins that may call, so its fetch fails.
  bool failed = false;
  // The frame's outcome is reported by its parent, so it arrives under the label "main".
  for (const auto& [w, t] : world().reports)
    failed = failed || (w == "main" && t.rfind("frame:failed:", 0) == 0);
  EXPECT_TRUE(failed);
  ASSERT_FALSE(world().host.calls.empty());
  EXPECT_EQ(world().host.calls.back().caller, "zt://localhost");
}

}  // namespace
}  // namespace zunri::engine_test
