#pragma once
// Helpers for engine tests: one Linux platform per process, pages served by a test protocol,
// and a way to let the toolkit's loop run until something has happened.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gtk_platform.h"

namespace zunri::engine_test {

// The process's platform, made on first use on the test's (UI) thread.
inline platform::Platform& shared_platform() {
  static std::unique_ptr<platform::Platform> instance = [] {
    platform::gtk::GtkPlatformOptions options;
    options.identifier = "";  // no data folder of the user's
    auto made = platform::gtk::make_gtk_platform(options);
    if (!made) {
      std::fprintf(stderr, "no display: %s\n", made.error().c_str());
      std::abort();
    }
    return std::move(made).value();
  }();
  return *instance;
}

// Lets the toolkit's loop run until `done` holds; false when it never did within the bound
// (a generous bound against a hung test, not a measure of speed).
inline bool spin_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(1000);
  }
  return true;
}

// Lets the loop run for a while (for checks that something did NOT happen).
inline void spin_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

}  // namespace zunri::engine_test
