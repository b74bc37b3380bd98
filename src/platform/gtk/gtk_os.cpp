// Operating-system services on Linux: the URL opener, per-user folders (XDG), the temporary
// folder and starting programs.

#include <cstdlib>

#include "platform/command_line.h"
#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {
namespace {

// An XDG base folder: the variable when it holds an absolute path, else the home default.
Result<std::string> xdg_dir(const char* variable, const char* home_default) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return std::string(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') home = g_get_home_dir();
  if (!home || home[0] != '/') return fail(std::string("no home folder for ") + variable);
  return std::string(home) + "/" + home_default;
}

}  // namespace

Status GtkPlatform::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "cannot open the address";
    g_clear_error(&error);
    return fail(message);
  }
  return {};
}

Result<std::string> GtkPlatform::roaming_data_dir(std::string_view identifier) const {
  auto base = xdg_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return base;
  return *base + "/" + std::string(identifier);
}

Result<std::string> GtkPlatform::local_data_dir(std::string_view identifier) const {
  auto base = xdg_dir("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base + "/" + std::string(identifier);
}

Result<std::string> GtkPlatform::temp_dir() const {
  const char* value = std::getenv("TMPDIR");
  if (value && value[0] == '/') return std::string(value);
  return std::string("/tmp");
}

Status GtkPlatform::launch(const std::string& program, const std::string& parameters) {
  std::vector<std::string> args = split_command_line(parameters);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib detaches the child through an intermediate process, so no
  // zombie is left and nobody waits for it.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::string message = error ? error->message : "cannot start the program";
    g_clear_error(&error);
    return fail(message);
  }
  return {};
}

}  // namespace zunri::platform::gtk
