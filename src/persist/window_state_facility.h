#pragma once
// The window-state facility ("window-state"): restores each window's saved geometry when it
// is created, keeps the records current from window events, and writes them all to
// ".window-state.json" in the per-user roaming folder at the end of a normal run.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <string_view>

#include "app/facility.h"
#include "persist/window_state.h"
#include "platform/platform.h"
#include "support/result.h"

namespace zunri::persist {

struct WindowStateSettings {
  std::string identifier;  // names the roaming folder: "app.zunri.desktop"
  StateFlags flags = state_flags::kRegistered;
  std::string file_name = ".window-state.json";
  std::set<std::string, std::less<>> ignored_labels;    // windows left alone entirely
  std::set<std::string, std::less<>> no_restore_labels; // tracked, not restored at creation
};

class WindowStateFacility : public app::Facility {
 public:
  explicit WindowStateFacility(WindowStateSettings settings);
  // As this program registers it: size, position and maximized state, no window excluded.
  explicit WindowStateFacility(std::string identifier);

  std::string_view name() const override { return "window-state"; }
  // Loads the file once; a missing or defective file leaves the cache empty, untouched on disk.
  Status initialize(platform::Platform& platform) override;
  std::optional<app::CommandResult> handle_command(std::string_view command, const app::CommandContext& context,
                                                   const app::InvokeBody& body) override;
  void on_window_created(platform::Platform& platform, const std::string& label) override;
  void on_window_event(platform::Platform& platform, const platform::WindowEvent& event) override;
  void on_exit(platform::Platform& platform) override;

  // Puts the window back where its record says, with the restore guard held throughout.
  Status restore(platform::Platform& platform, const std::string& label, StateFlags flags);
  // Refreshes every record whose window still exists, then writes the file.
  Status save_all(platform::Platform& platform, StateFlags flags);
  Result<std::string> file_path(const platform::Platform& platform) const;

  // A copy of the record for `label`, for tests and diagnostics.
  std::optional<WindowState> record(std::string_view label) const;

 private:
  WindowStateSettings settings_;  // fixed at registration
  // Guards cache_; taken on the UI thread by window events, creation and the exit save, and
  // by the commands wherever the bridge runs them.
  mutable std::mutex cache_mutex_;
  StateCache cache_;
  // Labels of the windows seen on screen in this run (guarded by cache_mutex_). A window never
  // shown (the main window of a background start the user did not open) says nothing of where
  // the user wants it: its moves are not recorded and its record is saved as it was loaded.
  std::set<std::string, std::less<>> shown_;
  // True once `label`'s window has been seen visible (now or before). Takes cache_mutex_.
  Result<bool> seen_on_screen(platform::Platform& platform, std::string_view label);
  // The same with cache_mutex_ already held.
  Result<bool> seen_on_screen_locked(platform::Platform& platform, std::string_view label);
  // Held while a restore runs. Move and resize handlers only try it: the moves and resizes
  // the restore itself causes must not be recorded. A semaphore rather than a mutex because
  // those events can arrive on the restoring thread, inside the restore.
  std::binary_semaphore restore_guard_{1};
};

// Refreshes `record` from the live window: the properties named by `flags`, size and
// position only while the window is neither maximized nor minimized.
Status update_from_window(platform::Platform& platform, std::string_view label, WindowState& record,
                          StateFlags flags);

}  // namespace zunri::persist
