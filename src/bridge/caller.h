#pragma once
// Who is calling: a page of the shell's own origin (local) or any other page (remote).

#include <string_view>

#include "app/caller.h"

namespace zunri::bridge {

// The shell's own custom protocols. Pages of the shell's own origin are served on
// `kShellScheme`; calls travel on `kIpcScheme`; `kMessageChannel` names the host message
// channel used when the custom protocol fails.
inline constexpr std::string_view kShellScheme = "zunri";
inline constexpr std::string_view kShellOrigin = "zunri://localhost";
inline constexpr std::string_view kIpcScheme = "zunri-ipc";
inline constexpr std::string_view kIpcUrl = "zunri-ipc://localhost/";
inline constexpr std::string_view kMessageChannel = "zunri_ipc";

// The kind of the page at `caller_url` (an origin or a full URL, as the transport reported it).
// Local: the shell's own origin, or a host formed from one of the shell's protocol names
// followed by ".localhost" (how some engines serve custom protocols over http(s)).
app::CallerKind caller_kind(std::string_view caller_url);

}  // namespace zunri::bridge
