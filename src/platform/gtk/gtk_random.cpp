// Random bytes from the system's generator (getrandom).

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/gtk/gtk_backend.h"

namespace zunri::platform::gtk {

// getrandom may fill fewer bytes than asked, so the loop asks again for the rest until the span is
// full. An interrupted call (EINTR) is retried, and an empty span succeeds at once.
Status GtkPlatform::random_bytes(std::span<uint8_t> out) const {
  size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("the random source failed: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  return {};
}

}  // namespace zunri::platform::gtk
