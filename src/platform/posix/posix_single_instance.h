#pragma once
// The Linux counterpart of the single-instance mutex, message window and WM_COPYDATA:
//   lock    <folder>/<identifier>-sim   an exclusive flock; the kernel drops it when its
//                                        holder dies, so a killed instance never blocks
//   socket  <folder>/<identifier>-siw   a Unix-domain stream socket the first instance
//                                        listens on; a stale one is replaced only by the
//                                        lock holder
// A message is the class name "<identifier>-sic" and a 0x00 (so a stray client is told
// apart), the message value (8 bytes, little-endian), the payload length (4 bytes,
// little-endian) and the payload. The answer is the value 1 (8 bytes, little-endian).
// Connections are accepted and read on the GLib main context of the UI thread's event loop,
// so the receiver runs on the UI thread without a thread of its own; only peers of the same
// user are accepted.

#include <memory>
#include <string>
#include <string_view>

#include "platform/single_instance.h"

namespace zunri::platform::posix {

// Messages larger than this are not read (a command line is far smaller).
inline constexpr size_t kMaxHandoffPayload = 1 << 20;

// The implementation over `folder` (normally `runtime_folder(identifier)`).
std::unique_ptr<SingleInstance> make_posix_single_instance(std::string folder, std::string_view identifier);

}  // namespace zunri::platform::posix
