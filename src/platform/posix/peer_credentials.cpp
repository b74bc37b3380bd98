/*
 * Decides whether a Unix-domain socket's peer runs as the same user, by reading its credentials
 * with SO_PEERCRED and comparing the uid with the effective user id.
 */
#include "platform/posix/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace zunri::platform::posix {

bool peer_allowed(uid_t peer_uid, uid_t own_uid) { return peer_uid == own_uid; }

bool peer_is_same_user(int socket_fd) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  if (length != sizeof credentials) return false;
  return peer_allowed(credentials.uid, ::geteuid());
}

}  // namespace zunri::platform::posix
