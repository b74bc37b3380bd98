#pragma once
// Who is on the other end of a Unix-domain socket.

#include <sys/types.h>

namespace zunri::platform::posix {

// Only a process of the same user may hand a launch over: another local user must not be
// able to drive the shell.
bool peer_allowed(uid_t peer_uid, uid_t own_uid);

// Reads the connected peer's credentials (SO_PEERCRED) and applies `peer_allowed` against
// the effective user; false when the credentials cannot be read.
bool peer_is_same_user(int socket_fd);

}  // namespace zunri::platform::posix
