#pragma once
// The temporary files an atomic replacement writes beside its target: named after the target
// and the writing process, so that a later save can tell a file left by a process that was
// killed while writing from one that another running process is writing now.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zunri::persist {

// "<target name>.<process id>-<counter>.tmp", e.g. ".window-state.json.4242-0.tmp".
std::string temporary_file_name(std::string_view target_name, uint32_t process_id, unsigned counter);

// The id of the process that wrote `candidate`, when it is one of `target_name`'s temporary
// files; nothing for any other name (the target itself, another file's temporary file).
std::optional<uint32_t> temporary_file_owner(std::string_view target_name, std::string_view candidate);

// Removes the temporary files beside `path` whose writer no longer runs. Files of running
// processes (this one included) and every other file stay; failures are ignored (a file
// that cannot be removed now is tried again at the next save).
void remove_stale_temporary_files(const std::string& path);

}  // namespace zunri::persist
