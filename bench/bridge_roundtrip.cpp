// Process-level figures of the bridge in the real engine (printed, never asserted):
//  - invoke round trip (page -> native command -> page) against a bare fetch of a custom
//    protocol answering the same way, median of 1,000 each, measured in the page.
// Built and run by bridge_roundtrip.sh (needs a display), not by CMake.

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bridge/bridge.h"
#include "bridge/invoke_key.h"
#include "platform/gtk/gtk_platform.h"

namespace {

using namespace zunri;

std::string result;

// Blocks in the loop between events; a 50 ms timer (started in main) keeps the deadline checked.
void spin(double seconds, const std::function<bool()>& done = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && !(done && done())) g_main_context_iteration(nullptr, TRUE);
}

const char* kPage = R"(<!doctype html><script>
const median = (a) => { a.sort((x, y) => x - y); return a[a.length >> 1]; };
async function measure() {
  // The page clock is coarse (1 ms), so time blocks of 50 calls and take the median block.
  const blocks = 20, size = 50, invoke = [], bare = [];
  const ping = () => __ZUNRI__.core.invoke('ping');
  const fetchOnce = () => fetch('zb://localhost/', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json'}}).then((r) => r.json());
  for (let i = 0; i < 50; i++) { await ping(); await fetchOnce(); }
  for (let b = 0; b < blocks; b++) {
    let t = performance.now(); for (let i = 0; i < size; i++) await ping(); invoke.push((performance.now() - t) / size);
    t = performance.now(); for (let i = 0; i < size; i++) await fetchOnce(); bare.push((performance.now() - t) / size);
  }
  window.webkit.messageHandlers.bench.postMessage(blocks * size + ' each: invoke median ' + median(invoke).toFixed(3) + ' ms, bare fetch median ' + median(bare).toFixed(3) + ' ms, ratio ' + (median(invoke) / median(bare)).toFixed(2));
}
window.addEventListener('load', measure);
</script>)";

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  auto made = platform::gtk::make_gtk_platform({"", "", ""});
  if (!made) return 1;
  platform::Platform& p = **made;
  bridge::BridgeSettings settings;
  settings.invoke_key = *bridge::make_invoke_key(p);
  settings.targets.permitted = [](auto, const app::Caller&) { return true; };
  settings.targets.commands = [](std::string_view, const app::CommandContext&, const app::InvokeBody&)
      -> std::optional<app::CommandResult> { return app::CommandResult(nlohmann::json(nullptr)); };
  settings.assets = [](std::string_view) -> std::optional<std::string_view> { return kPage; };
  (void)bridge::install_bridge(p, std::move(settings));
  (void)p.register_protocol("zb", [](const platform::ProtocolRequest& r, platform::ProtocolResponder respond) {
    platform::ProtocolResponse answer;
    auto origin = r.headers.find("origin");
    answer.headers["Access-Control-Allow-Origin"] = origin == r.headers.end() ? "*" : origin->second;
    answer.headers["Content-Type"] = "application/json";
    answer.body = "null";
    respond(answer);
  });
  (void)p.register_host_message_handler("bench", [](const platform::HostMessage& m) { result = m.text; });

  platform::WindowOptions o;
  o.label = "buddy";
  o.url = "zunri://localhost/";
  o.inner_size = platform::LogicalSize{520, 440};
  (void)p.create_window(o);
  spin(120, [] { return !result.empty(); });
  std::printf("round trip: %s\n", result.empty() ? "(the page did not report)" : result.c_str());

  std::fflush(stdout);
  _exit(0);
}
