/*
 * Assembles the document-start script from the embedded script texts. It fills the transport's
 * placeholders with JSON literals of the invoke key, the IPC address and the channel name, fills
 * the metadata part's placeholder with the window labels, and joins every part in a fixed order.
 */
#include "bridge/page_scripts.h"

#include <nlohmann/json.hpp>

#include "bridge_page_scripts.h"

namespace zunri::bridge {
namespace {

// A JSON text is a valid script literal; ASCII-only output also keeps U+2028/U+2029 out.
std::string script_literal(const nlohmann::json& value) { return value.dump(-1, ' ', true); }

// Only the first occurrence is replaced; text without the placeholder comes back unchanged, so
// that value never reaches the script.
std::string replace_once(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string out(text);
  const size_t at = out.find(placeholder);
  if (at != std::string::npos) out.replace(at, placeholder.size(), value);
  return out;
}

}  // namespace

std::string document_script(const PageScriptSettings& settings, std::string_view window_label) {
  const nlohmann::json metadata = {{"windowLabel", std::string(window_label)},
                                   {"webviewLabel", std::string(window_label)}};
  std::string transport(js::transport);
  transport = replace_once(transport, "/*@ZUNRI_INVOKE_KEY@*/", script_literal(settings.invoke_key));
  transport = replace_once(transport, "/*@ZUNRI_IPC_URL@*/", script_literal(settings.ipc_url));
  transport = replace_once(transport, "/*@ZUNRI_CHANNEL@*/", script_literal(settings.message_channel));

  std::vector<std::string> parts = {
      std::string(js::shell_flag),
      replace_once(js::metadata, "/*@ZUNRI_METADATA@*/", script_literal(metadata)),
      std::string(js::core),
      std::move(transport),
      std::string(js::path),
      std::string(js::link_click),
      std::string(js::dialog),
      std::string(js::drag_region),
  };
  // Facility scripts follow the built-in ones in the order given, and the global API comes after
  // all of them.
  for (const auto& script : settings.facility_scripts) parts.push_back(script);
  parts.emplace_back(js::global_api);

  // Each part is a complete script; the separator keeps one from running into the next.
  std::string out;
  for (const auto& part : parts) {
    out += part;
    out += "\n;\n";
  }
  return out;
}

}  // namespace zunri::bridge
