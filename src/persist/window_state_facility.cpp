/*
 * Keeps one WindowState per window label in cache_, loaded from the state file at initialize and
 * written back by save_all on exit or through the save_window_state command. Each created window
 * is restored from its record; Moved and Resized events then update it, while a close request and
 * each save re-read the live window. cache_ and shown_ are guarded by cache_mutex_. restore_guard_
 * is held for a whole restore, and events arriving meanwhile are dropped rather than recorded.
 */
#include "persist/window_state_facility.h"

#include "app/command_args.h"
#include "persist/window_state_file.h"

namespace zunri::persist {
namespace {

using platform::Platform;
using platform::WindowEvent;
using platform::WindowEventKind;

// True when any bit of flag is set, so has(flags, kPosition | kSize) asks for either one.
bool has(StateFlags flags, StateFlags flag) { return (flags & flag) != 0; }

// Runs `work` on the UI thread, where window operations belong; the commands may be called
// from elsewhere.
app::CommandResult on_ui(Platform& platform, const std::function<app::CommandResult()>& work) {
  std::optional<app::CommandResult> result;
  // result is read right after this call, so work must have run by the time run_on_ui returns
  // true.
  if (!platform.run_on_ui([&] { result = work(); })) return fail("the event loop is not running");
  return std::move(*result);
}

}  // namespace

Status update_from_window(Platform& platform, std::string_view label, WindowState& record, StateFlags flags) {
  using namespace state_flags;
  bool maximized = false;
  bool minimized = false;
  // Maximized state is read whenever position or size is tracked too, because those are only taken
  // from a window in its normal state.
  if (has(flags, kMaximized | kPosition | kSize)) {
    auto answer = platform.is_maximized(label);
    // A failed query returns at once; fields set before it keep their new values.
    if (!answer) return fail(answer.error());
    maximized = *answer;
  }
  if (has(flags, kPosition | kSize)) {
    auto answer = platform.is_minimized(label);
    if (!answer) return fail(answer.error());
    minimized = *answer;
  }
  if (has(flags, kMaximized)) record.maximized = maximized;
  if (has(flags, kFullscreen)) {
    auto answer = platform.is_fullscreen(label);
    if (!answer) return fail(answer.error());
    record.fullscreen = *answer;
  }
  if (has(flags, kDecorations)) {
    auto answer = platform.is_decorated(label);
    if (!answer) return fail(answer.error());
    record.decorated = *answer;
  }
  if (has(flags, kVisible)) {
    auto answer = platform.is_visible(label);
    if (!answer) return fail(answer.error());
    record.visible = *answer;
  }
  // Only a window that is neither maximized nor minimized gives its size and position, so the
  // record keeps the normal geometry to return to. x and y are set directly, leaving prev_x/prev_y
  // as they were.
  const bool normal = !maximized && !minimized;
  if (has(flags, kSize) && normal) {
    auto size = platform.inner_size(label);
    if (!size) return fail(size.error());
    record_live_size(record, *size);
  }
  if (has(flags, kPosition) && normal) {
    auto position = platform.outer_position(label);
    if (!position) return fail(position.error());
    record.x = position->x;
    record.y = position->y;
  }
  return {};
}

WindowStateFacility::WindowStateFacility(WindowStateSettings settings) : settings_(std::move(settings)) {}

// Default settings apart from the identifier.
WindowStateFacility::WindowStateFacility(std::string identifier)
    : WindowStateFacility([&] {
        WindowStateSettings settings;
        settings.identifier = std::move(identifier);
        return settings;
      }()) {}

Result<std::string> WindowStateFacility::file_path(const Platform& platform) const {
  auto folder = platform.roaming_data_dir(settings_.identifier);
  if (!folder) return fail(folder.error());
  return *folder + "/" + settings_.file_name;
}

Status WindowStateFacility::initialize(Platform& platform) {
  auto path = file_path(platform);
  // Without a data folder, initialize still succeeds, with an empty cache.
  if (!path) return {};
  auto loaded = load_window_state_file(*path);
  if (!loaded) return {};  // every window starts from its created geometry
  std::lock_guard lock(cache_mutex_);
  cache_ = std::move(*loaded);
  return {};
}

// Returns a copy taken under the lock, so later events do not change it.
std::optional<WindowState> WindowStateFacility::record(std::string_view label) const {
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(label);
  if (it == cache_.end()) return std::nullopt;
  return it->second;
}

Status WindowStateFacility::restore(Platform& platform, const std::string& label, StateFlags flags) {
  using namespace state_flags;
  // Blocks until any other restore ends. on_window_event only tries the guard, so moves and
  // resizes this restore causes are dropped. Release gives the guard back on every return path.
  restore_guard_.acquire();
  struct Release {
    std::binary_semaphore& guard;
    ~Release() { guard.release(); }
  } release{restore_guard_};

  std::optional<WindowState> saved;
  {
    std::lock_guard lock(cache_mutex_);
    auto it = cache_.find(label);
    // A record equal to the default counts as none, so the window's live state is recorded
    // instead.
    if (it != cache_.end() && !it->second.is_default()) saved = it->second;
  }

  bool should_show = true;
  if (saved) {
    const WindowState& s = *saved;
    if (has(flags, kDecorations)) {
      // Each failing step returns at once and leaves the window partly restored; earlier steps are
      // not undone.
      if (auto done = platform.set_decorations(label, s.decorated); !done) return done;
    }
    if (has(flags, kPosition)) {
      auto monitors = platform.available_monitors();
      if (!monitors) return fail(monitors.error());
      if (auto target = restore_position(s, *monitors)) {
        if (auto done = platform.set_outer_position(label, *target); !done) return done;
      }
    }
    if (has(flags, kSize)) {
      if (auto done = platform.set_inner_size(label, {s.width, s.height}); !done) return done;
    }
    // Maximizing comes after position and size, so the window is maximized on the monitor it was
    // just placed on.
    if (has(flags, kMaximized) && s.maximized) {
      if (auto done = platform.maximize(label); !done) return done;
    }
    if (has(flags, kFullscreen)) {
      if (auto done = platform.set_fullscreen(label, s.fullscreen); !done) return done;
    }
    if (has(flags, kVisible)) should_show = s.visible;
  } else {
    // Unflagged fields keep their defaults. This record is what later events and saves find for
    // the window.
    WindowState live;
    if (has(flags, kSize)) {
      auto size = platform.inner_size(label);
      if (!size) return fail(size.error());
      live.width = size->width;
      live.height = size->height;
    }
    if (has(flags, kPosition)) {
      auto position = platform.outer_position(label);
      if (!position) return fail(position.error());
      live.x = position->x;
      live.y = position->y;
    }
    if (has(flags, kMaximized)) {
      auto answer = platform.is_maximized(label);
      if (!answer) return fail(answer.error());
      live.maximized = *answer;
    }
    if (has(flags, kVisible)) {
      auto answer = platform.is_visible(label);
      if (!answer) return fail(answer.error());
      live.visible = *answer;
    }
    if (has(flags, kDecorations)) {
      auto answer = platform.is_decorated(label);
      if (!answer) return fail(answer.error());
      live.decorated = *answer;
    }
    if (has(flags, kFullscreen)) {
      auto answer = platform.is_fullscreen(label);
      if (!answer) return fail(answer.error());
      live.fullscreen = *answer;
    }
    std::lock_guard lock(cache_mutex_);
    cache_[label] = live;
  }

  // should_show stays true without a saved record, so such a window is shown and focused whenever
  // kVisible is tracked.
  if (has(flags, kVisible) && should_show) {
    if (auto done = platform.show(label); !done) return done;
    if (auto done = platform.set_focus(label); !done) return done;
  }
  return {};
}

Result<bool> WindowStateFacility::seen_on_screen_locked(Platform& platform, std::string_view label) {
  // Once seen visible, a label stays in shown_ even after the window hides, while a failed query
  // leaves it unrecorded. Callers must hold cache_mutex_.
  if (shown_.count(label)) return true;
  auto visible = platform.is_visible(label);
  if (!visible) return fail(visible.error());
  if (*visible) shown_.emplace(label);
  return *visible;
}

Result<bool> WindowStateFacility::seen_on_screen(Platform& platform, std::string_view label) {
  std::lock_guard lock(cache_mutex_);
  return seen_on_screen_locked(platform, label);
}

void WindowStateFacility::on_window_created(Platform& platform, const std::string& label) {
  // Ignored labels get no restore and no record, so events and saves skip them too.
  if (settings_.ignored_labels.count(label)) return;
  // The restore runs before the record is made, so try_emplace below keeps whatever record the
  // file or the restore left.
  if (!settings_.no_restore_labels.count(label)) {
    (void)restore(platform, label, settings_.flags);  // a failed restore is dropped
  }
  std::lock_guard lock(cache_mutex_);
  cache_.try_emplace(label);
  (void)seen_on_screen_locked(platform, label);  // not known yet: asked again at the next event
}

void WindowStateFacility::on_window_event(Platform& platform, const WindowEvent& event) {
  using namespace state_flags;
  if (settings_.ignored_labels.count(event.label)) return;
  const StateFlags flags = settings_.flags;

  switch (event.kind) {
    case WindowEventKind::Resized:
    case WindowEventKind::Moved: {
      const bool resized = event.kind == WindowEventKind::Resized;
      if (!has(flags, resized ? kSize : kPosition)) return;
      // Placing a window that has not been on screen yet (the restore of a hidden one) is not
      // the user's doing.
      if (auto seen = seen_on_screen(platform, event.label); !seen || !*seen) return;
      // Moves and resizes that a running restore causes are not recorded.
      if (!restore_guard_.try_acquire()) return;
      struct Release {
        std::binary_semaphore& guard;
        ~Release() { guard.release(); }
      } release{restore_guard_};

      // A failed query is treated like a minimized window: nothing is recorded.
      auto minimized = platform.is_minimized(event.label);
      if (!minimized || *minimized) return;
      if (resized) {
        // The size of a maximized window is not the one to come back to.
        auto maximized = platform.is_maximized(event.label);
        if (!maximized || *maximized) return;
      }
      std::lock_guard lock(cache_mutex_);
      auto it = cache_.find(event.label);
      // Events only update existing records; on_window_created is what makes them.
      if (it == cache_.end()) return;
      // Moves while maximized are recorded: prev_x/prev_y keep where the window was before
      // maximizing moved it into the monitor's corner.
      if (resized) {
        record_resize(it->second, event.size);
      } else {
        record_move(it->second, event.position);
      }
      return;
    }
    case WindowEventKind::CloseRequested: {
      // Also when the close is then cancelled (the main window hides instead).
      std::lock_guard lock(cache_mutex_);
      auto it = cache_.find(event.label);
      if (it == cache_.end()) return;
      if (auto seen = seen_on_screen_locked(platform, event.label); !seen || !*seen) return;
      // The live state is read into a copy, which replaces the record only when every query
      // succeeded.
      WindowState updated = it->second;
      if (update_from_window(platform, event.label, updated, flags)) it->second = updated;
      return;
    }
    default:
      return;
  }
}

Status WindowStateFacility::save_all(Platform& platform, StateFlags flags) {
  auto path = file_path(platform);
  if (!path) return fail(path.error());
  // The records are refreshed under the lock, but the file is written from a copy after the lock
  // is released.
  StateCache snapshot;
  {
    std::lock_guard lock(cache_mutex_);
    for (auto& [label, record] : cache_) {
      // Records of windows that no longer exist keep their last values.
      if (!platform.has_window(label)) continue;
      // As are the records of windows never shown in this run.
      auto seen = seen_on_screen_locked(platform, label);
      // Any failed query ends the save before the file is written; records refreshed so far keep
      // their new values.
      if (!seen) return fail(seen.error());
      if (!*seen) continue;
      if (auto updated = update_from_window(platform, label, record, flags); !updated) return updated;
    }
    snapshot = cache_;
  }
  return save_window_state_file(*path, snapshot);
}

void WindowStateFacility::on_exit(Platform& platform) {
  (void)save_all(platform, settings_.flags);  // a failed exit save is dropped
}

std::optional<app::CommandResult> WindowStateFacility::handle_command(std::string_view command,
                                                                      const app::CommandContext& context,
                                                                      const app::InvokeBody& body) {
  Platform& platform = context.platform;
  // Returns the configured file name, not the full path.
  if (command == "filename") return nlohmann::json(settings_.file_name);
  if (command == "save_window_state") {
    // Flags come from the caller here, so a save or restore may cover properties other than
    // settings_.flags. A value of 64 fails before anything runs.
    auto bits = app::u32_argument(body, command, "flags");
    if (!bits) return fail(bits.error());
    auto flags = state_flags_from_bits(*bits);
    if (!flags) return fail(flags.error());
    return on_ui(platform, [&]() -> app::CommandResult {
      if (auto saved = save_all(platform, *flags); !saved) return fail(saved.error());
      return nlohmann::json(nullptr);
    });
  }
  if (command == "restore_state") {
    auto label = app::string_argument(body, command, "label");
    if (!label) return fail(label.error());
    auto bits = app::u32_argument(body, command, "flags");
    if (!bits) return fail(bits.error());
    auto flags = state_flags_from_bits(*bits);
    if (!flags) return fail(flags.error());
    return on_ui(platform, [&]() -> app::CommandResult {
      if (!platform.has_window(*label)) return fail("Couldn't find window with label: " + *label);
      if (auto restored = restore(platform, *label, *flags); !restored) return fail(restored.error());
      return nlohmann::json(nullptr);
    });
  }
  // Unknown commands give no result rather than an error.
  return std::nullopt;
}

}  // namespace zunri::persist
