#pragma once
// The per-user folder for the single-instance lock and socket.

#include <string>
#include <string_view>

#include <sys/types.h>

#include "support/result.h"

namespace zunri::platform::posix {

// `xdg_runtime_dir` when it is an absolute path (the session's private runtime folder);
// otherwise a private folder "<identifier>-<uid>" in `temp_dir`, created with mode 0700. A
// folder of that name that already exists is refused unless it is a real folder (not a
// link) owned by `uid` with no access for group or others: another user could otherwise
// prepare it and capture or impersonate the handoff.
Result<std::string> runtime_folder(const char* xdg_runtime_dir, const std::string& temp_dir, uid_t uid,
                                   std::string_view identifier);

// The same, from the environment ($XDG_RUNTIME_DIR, $TMPDIR or /tmp) and the effective user.
Result<std::string> runtime_folder(std::string_view identifier);

}  // namespace zunri::platform::posix
