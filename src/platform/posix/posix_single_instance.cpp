/*
 * Keeps one running instance per user and identifier, and lets later launches hand a message to it
 * over a Unix-domain socket in the runtime folder. `acquire` takes an exclusive flock on a lock
 * file, and only its holder may `listen`, which binds the socket and watches it on the GLib main
 * loop. Each accepted client of the same user gets a Connection in a list. `on_readable` reads it
 * without blocking, and `drop` closes it once its message is handled, broken or timed out. `send`
 * on a later instance connects and writes the class name, a NUL, the kind, the length and the
 * payload. It then waits for an 8-byte answer until its deadline.
 */
#include "platform/posix/posix_single_instance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posix/peer_credentials.h"
#include "platform/posix/runtime_folder.h"
#include "platform/process_info.h"

namespace zunri::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

// The 8-byte message kind and the 4-byte payload length that follow the name and its NUL.
constexpr size_t kHeaderNumbers = 8 + 4;
// Sent back as 8 little-endian bytes after the receiver ran; the sender counts the 8 bytes and
// does not read their value.
constexpr uint64_t kAnswer = 1;
// A connected client that never completes its message is dropped after this long.
constexpr guint kConnectionTimeoutSeconds = 10;

// Appends the low `bytes` bytes of `value`, least significant first: put_le(out, 258, 4) appends
// 0x02, 0x01, 0x00, 0x00. Bits above that width are dropped.
void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Inverse of put_le. `in` must hold at least `bytes` characters, which on_readable checks against
// the header size first.
uint64_t get_le(std::string_view in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

// Fails when the path plus its terminating NUL does not fit in sun_path, so the address is never a
// cut-off path.
bool socket_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Milliseconds left until `deadline`, clamped at 0 so that a passed deadline makes poll return at
// once rather than receive a negative timeout.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class PosixSingleInstance;

// One accepted client, read without blocking until its message is complete.
struct Connection {
  // Lets the static GLib callbacks, which receive only the Connection, reach the instance.
  PosixSingleInstance* owner = nullptr;
  int fd = -1;
  // GLib source ids, where 0 means no source; drop and close_connection_sources remove those still
  // set.
  guint io_source = 0;
  guint timer_source = 0;
  // Bytes received so far, kept until the header and payload are complete.
  std::string buffer;
};

class PosixSingleInstance final : public SingleInstance {
 public:
  PosixSingleInstance(std::string folder, std::string_view identifier)
      : folder_(std::move(folder)), names_(single_instance_names(identifier)) {}
  ~PosixSingleInstance() override { release(); }

  bool acquire() override {
    if (folder_.empty()) return true;  // no folder: counts as the first instance, without a lock
    const std::string path = folder_ + "/" + names_.mutex;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;  // a lock that cannot be created counts as the first instance
    // A non-blocking exclusive lock; the fd stays open in lock_fd_, and the lock lasts until
    // release or process exit.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_fd_ = fd;
      return true;
    }
    const int error = errno;
    ::close(fd);
    // Only EWOULDBLOCK, another process holding the lock, makes this a second instance; any other
    // flock error still counts as first.
    return error != EWOULDBLOCK;
  }

  Status listen(HandoffReceiver receiver) override {
    // An acquire that returned true without a folder or a lock file leaves lock_fd_ at -1, so it
    // does not allow listening.
    if (lock_fd_ < 0) return fail("the single-instance lock is not held");
    if (listen_fd_ >= 0) return fail("already listening");
    sockaddr_un address;
    if (!socket_address(socket_path(), address)) return fail("the socket path is too long: " + socket_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    // A socket left by a killed instance: safe to remove, as only the lock holder gets here.
    ::unlink(address.sun_path);
    // Mode 0600 limits who may connect to the owning user, and each accepted client's credentials
    // are checked again.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
      const std::string error = std::strerror(errno);
      ::close(fd);
      return fail("cannot listen on " + socket_path() + ": " + error);
    }
    listen_fd_ = fd;
    receiver_ = std::move(receiver);
    // on_acceptable runs on the main loop whenever clients wait to be accepted.
    listen_source_ = g_unix_fd_add(fd, G_IO_IN, &PosixSingleInstance::on_acceptable, this);
    return {};
  }

  SendOutcome send(const HandoffMessage& message, std::chrono::milliseconds timeout) override {
    const auto deadline = Clock::now() + timeout;
    sockaddr_un address;
    if (folder_.empty() || !socket_address(socket_path(), address)) return SendOutcome::NoReceiver;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SendOutcome::NoReceiver;
    // A 1500 ms timeout gives tv_sec 1 and tv_usec 500000.
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int error = errno;
      ::close(fd);
      // Nobody listening (still starting, or the lock holder is not this program).
      if (error == ENOENT || error == ECONNREFUSED || error == ENOTDIR || error == EACCES) {
        return SendOutcome::NoReceiver;
      }
      return SendOutcome::NoAnswer;  // there is a listener, but it does not take the call
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // With a class name of n characters and a payload of p bytes, the wire holds n + 1 + 8 + 4 + p
    // bytes.
    std::string wire = names_.window_class;
    wire.push_back('\0');
    put_le(wire, message.kind, 8);
    put_le(wire, message.payload.size(), 4);
    wire += message.payload;
    const SendOutcome outcome = exchange(fd, wire, deadline);
    ::close(fd);
    return outcome;
  }

  void release() override {
    for (auto& connection : connections_) close_connection_sources(connection);
    connections_.clear();
    if (listen_source_) g_source_remove(listen_source_);
    listen_source_ = 0;
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      listen_fd_ = -1;
      ::unlink(socket_path().c_str());  // still under the lock
    }
    if (lock_fd_ >= 0) {
      ::flock(lock_fd_, LOCK_UN);
      ::close(lock_fd_);
      lock_fd_ = -1;
    }
    receiver_ = nullptr;
  }

  std::string current_directory() const override {
    // Doubles the buffer on ERANGE: 4096, 8192 and so on, up to 2 MiB, the first size above 1 MiB.
    // A still-longer path there, or any other error, gives an empty string.
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
      buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.c_str());
  }

  std::vector<std::string> command_line() const override { return process_arguments(); }

 private:
  // The socket is named by window_title and the lock file by mutex, both in the same folder.
  std::string socket_path() const { return folder_ + "/" + names_.window_title; }

  // Writes all of `wire`, then reads exactly 8 bytes; a timeout, a closed peer or an error at any
  // step gives NoAnswer. MSG_NOSIGNAL turns a write to a closed receiver into an error instead of
  // SIGPIPE.
  static SendOutcome exchange(int fd, std::string_view wire, Clock::time_point deadline) {
    while (!wire.empty()) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return SendOutcome::NoAnswer;
      const ssize_t n = ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return SendOutcome::NoAnswer;
      wire.remove_prefix(static_cast<size_t>(n));
    }
    std::string answer;
    while (answer.size() < 8) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return SendOutcome::NoAnswer;
      char chunk[8];
      const ssize_t n = ::recv(fd, chunk, 8 - answer.size(), 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return SendOutcome::NoAnswer;
      answer.append(chunk, static_cast<size_t>(n));
    }
    return SendOutcome::Delivered;
  }

  static gboolean on_acceptable(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<PosixSingleInstance*>(data);
    for (;;) {
      // The listening socket is non-blocking, so the loop takes every waiting client and stops at
      // the first failure other than EINTR.
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) {
        if (errno == EINTR) continue;
        break;  // EAGAIN: all pending connections taken
      }
      if (!peer_is_same_user(client)) {
        ::close(client);  // another user: refused without an answer
        continue;
      }
      self->connections_.emplace_back();
      Connection& connection = self->connections_.back();
      connection.owner = self;
      connection.fd = client;
      // Each client gets a read watch and a timeout; whichever ends the connection calls drop,
      // which removes the other.
      connection.io_source = g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                           &PosixSingleInstance::on_readable, &connection);
      connection.timer_source =
          g_timeout_add_seconds(kConnectionTimeoutSeconds, &PosixSingleInstance::on_timeout, &connection);
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    PosixSingleInstance* self = connection->owner;
    const std::string& magic = self->names_.window_class;
    bool ended = false;  // the client finished sending (or broke off)
    for (;;) {
      char chunk[4096];
      // Drains the socket until EAGAIN; a zero-length read means the client closed its end.
      const ssize_t n = ::recv(connection->fd, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) {
        ended = true;
        break;
      }
      connection->buffer.append(chunk, static_cast<size_t>(n));
      // More bytes than the largest possible message: the client is dropped at once instead of
      // buffering further.
      if (connection->buffer.size() > magic.size() + 1 + kHeaderNumbers + kMaxHandoffPayload) {
        return self->drop(connection);
      }
    }
    const std::string& in = connection->buffer;
    const size_t header = magic.size() + 1 + kHeaderNumbers;
    // Compares the name and its NUL against as many bytes as have arrived, so a foreign client is
    // dropped before its header is complete. After 3 bytes, only those 3 are compared.
    const size_t checked = std::min(in.size(), magic.size() + 1);
    if (in.compare(0, checked, std::string(magic.c_str(), magic.size() + 1), 0, checked) != 0) {
      return self->drop(connection);  // not a client of this program
    }
    // Waiting for more is possible only while the client is still connected; a client that ended
    // early is dropped.
    const auto incomplete = [&] { return ended ? self->drop(connection) : G_SOURCE_CONTINUE; };
    if (in.size() < header) return incomplete();
    std::string_view numbers = std::string_view(in).substr(magic.size() + 1);
    HandoffMessage message;
    message.kind = get_le(numbers, 8);
    const uint64_t length = get_le(numbers.substr(8), 4);
    if (length > kMaxHandoffPayload) return self->drop(connection);
    // With a 10-character name, the header is 23 bytes, and a length of 5 needs 28 bytes in the
    // buffer; any bytes past that are ignored.
    if (in.size() < header + length) return incomplete();
    message.payload = in.substr(header, length);

    std::string answer;
    put_le(answer, kAnswer, 8);
    // Receive first, answer after: the sender's wait covers the receiver's work, as a sent
    // window message would.
    if (self->receiver_) self->receiver_(message);
    ::send(connection->fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    // One message per connection: it is closed once answered.
    return self->drop(connection);
  }

  static gboolean on_timeout(gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    connection->timer_source = 0;  // removed by returning G_SOURCE_REMOVE
    return connection->owner->drop(connection);
  }

  // Closes a connection from inside one of its own callbacks; the caller's source is removed
  // by the G_SOURCE_REMOVE this returns, the other one here.
  gboolean drop(Connection* connection) {
    const guint current = g_source_get_id(g_main_current_source());
    if (connection->io_source && connection->io_source != current) g_source_remove(connection->io_source);
    if (connection->timer_source && connection->timer_source != current) g_source_remove(connection->timer_source);
    ::close(connection->fd);
    // Erasing the list element frees the Connection, so no caller may touch it after drop returns.
    connections_.remove_if([connection](const Connection& c) { return &c == connection; });
    return G_SOURCE_REMOVE;
  }

  // Used by release, outside any callback of the connection, so both sources are removed here.
  static void close_connection_sources(Connection& connection) {
    if (connection.io_source) g_source_remove(connection.io_source);
    if (connection.timer_source) g_source_remove(connection.timer_source);
    ::close(connection.fd);
  }

  const std::string folder_;
  const SingleInstanceNames names_;
  // All below: UI thread only.
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  guint listen_source_ = 0;
  HandoffReceiver receiver_;
  std::list<Connection> connections_;  // stable addresses: the sources point at them
};

}  // namespace

std::unique_ptr<SingleInstance> make_posix_single_instance(std::string folder, std::string_view identifier) {
  return std::make_unique<PosixSingleInstance>(std::move(folder), identifier);
}

}  // namespace zunri::platform::posix

namespace zunri::platform {

std::unique_ptr<SingleInstance> make_single_instance(std::string_view identifier) {
  auto folder = posix::runtime_folder(identifier);
  // Without a usable folder the process runs as a first instance with no handoff.
  return posix::make_posix_single_instance(folder ? *folder : std::string(), identifier);
}

}  // namespace zunri::platform
