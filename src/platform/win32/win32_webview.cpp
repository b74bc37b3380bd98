// The web-view operations. The Windows web view (WebView2) is not built yet: document-start
// scripts are kept in order for it; the operations that need a view say that there is none.

#include "platform/win32/win32_backend.h"

namespace zunri::platform::win32 {
namespace {

Status web_view_missing() {
  return fail("the Windows web view is not built yet");
}

}  // namespace

void Win32Platform::add_document_start_script(std::string script) {
  document_start_scripts_.push_back([script = std::move(script)](const std::string&) { return script; });
}

void Win32Platform::add_document_start_script_for_window(
    std::function<std::string(const std::string&)> make_script) {
  document_start_scripts_.push_back(std::move(make_script));
}

Status Win32Platform::eval_script(std::string_view label, std::string) {
  if (!find(label)) return not_found(label);
  return web_view_missing();
}

Status Win32Platform::register_protocol(std::string, ProtocolHandler) {
  return web_view_missing();
}

Status Win32Platform::register_host_message_handler(std::string, HostMessageHandler) {
  return web_view_missing();
}

}  // namespace zunri::platform::win32
