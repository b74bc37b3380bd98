// The Linux counterpart of the single-instance lock and handoff, over real files and sockets
// in a private temporary folder; handoffs are received by iterating the GLib main context as
// the UI thread's event loop does.

#include "platform/posix/posix_single_instance.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix/peer_credentials.h"
#include "platform/posix/runtime_folder.h"
#include "temp_folder.h"

namespace zunri::platform::posix {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::TempFolder;

// socket_path expects the socket file to be named after this id with -siw added, inside the given
// folder.
constexpr std::string_view kId = "app.zunri.desktop";

// Runs `work` on another thread while this one dispatches the main context, as the first
// instance's UI thread would; bounded so a fault cannot hang the suite.
template <typename T>
T while_dispatching(std::function<T()> work) {
  // launch::async starts the work on its own thread at once, so the work and the dispatching
  // overlap.
  auto result = std::async(std::launch::async, std::move(work));
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  // Each pass drains every pending GLib event without blocking and then sleeps briefly. After 30
  // seconds dispatching stops, and get() waits for the work however long it still takes.
  while (result.wait_for(0ms) != std::future_status::ready && std::chrono::steady_clock::now() < give_up) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
  return result.get();
}

// A socket bound at `path` and then closed: what a killed instance leaves behind.
void leave_stale_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  // Binding creates the socket file; closing without unlinking leaves that file on disk with
  // nobody listening.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));
}

std::string socket_path(const TempFolder& folder) { return folder.path() + "/app.zunri.desktop-siw"; }

TEST(PosixSingleInstance, SecondInstanceHandsItsMessageToTheFirst) {
  TempFolder folder;
  auto first = make_posix_single_instance(folder.path(), kId);
  auto second = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(first->acquire());
  std::vector<HandoffMessage> received;
  ASSERT_TRUE(first->listen([&](const HandoffMessage& m) { received.push_back(m); }).ok());
  // Only the lock holder may listen, so the second instance fails to acquire and has to send
  // instead.
  ASSERT_FALSE(second->acquire());

  // The payload contains NUL bytes and an invalid UTF-8 byte and arrives unchanged, so the
  // transport neither decodes nor cleans it.
  const std::string payload = "/home/ana\0zunri\0--x\0\xff"s;
  // The first instance answers only while its main context is dispatched, so the blocking send
  // runs on another thread.
  auto outcome = while_dispatching<SendOutcome>([&] { return second->send({1543, payload}, 10000ms); });
  EXPECT_EQ(outcome, SendOutcome::Delivered);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].kind, 1543u);
  EXPECT_EQ(received[0].payload, payload);

  // Unknown values and empty payloads travel too; the receiver decides what they mean.
  outcome = while_dispatching<SendOutcome>([&] { return second->send({99, ""}, 10000ms); });
  EXPECT_EQ(outcome, SendOutcome::Delivered);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].kind, 99u);
  EXPECT_EQ(received[1].payload, "");
  first->release();
}

TEST(PosixSingleInstance, ThirdAndFourthLaunchesAreHandedOverToo) {
  TempFolder folder;
  auto first = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(first->acquire());
  int received = 0;
  ASSERT_TRUE(first->listen([&](const HandoffMessage&) { ++received; }).ok());
  for (int launch = 0; launch < 3; ++launch) {
    // Each launch is a fresh instance, and the listener keeps accepting after every handled
    // message.
    auto later = make_posix_single_instance(folder.path(), kId);
    ASSERT_FALSE(later->acquire());
    EXPECT_EQ(while_dispatching<SendOutcome>([&] { return later->send({1543, "/"}, 10000ms); }),
              SendOutcome::Delivered);
  }
  EXPECT_EQ(received, 3);
}

TEST(PosixSingleInstance, LockHolderWithoutListenerMeansOrdinaryInstance) {
  TempFolder folder;
  auto holder = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(holder->acquire());
  auto later = make_posix_single_instance(folder.path(), kId);
  ASSERT_FALSE(later->acquire());
  // The holder never listened, so send reports NoReceiver instead of waiting out the timeout as
  // NoAnswer.
  EXPECT_EQ(later->send({1543, "/"}, 10000ms), SendOutcome::NoReceiver);
  // The same with a stale socket file from an earlier run still lying there.
  leave_stale_socket(socket_path(folder));
  EXPECT_EQ(later->send({1543, "/"}, 10000ms), SendOutcome::NoReceiver);
}

TEST(PosixSingleInstance, StaleLockAndSocketOfAGoneInstanceDoNotBlockTheNextLaunch) {
  TempFolder folder;
  {
    // An instance that ends without releasing: its lock goes with its file descriptor,
    // as the kernel drops it when a killed process's descriptors close.
    auto gone = make_posix_single_instance(folder.path(), kId);
    ASSERT_TRUE(gone->acquire());
  }
  // The next instance has to take over this leftover socket file when it listens.
  leave_stale_socket(socket_path(folder));
  auto next = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(next->acquire());
  int received = 0;
  ASSERT_TRUE(next->listen([&](const HandoffMessage&) { ++received; }).ok());
  auto later = make_posix_single_instance(folder.path(), kId);
  ASSERT_FALSE(later->acquire());
  EXPECT_EQ(while_dispatching<SendOutcome>([&] { return later->send({1543, "/"}, 10000ms); }),
            SendOutcome::Delivered);
  EXPECT_EQ(received, 1);
}

TEST(PosixSingleInstance, KilledFirstInstanceLeavesTheNextLaunchFirst) {
  TempFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child acquires and listens in its own process, so SIGKILL can end it without any cleanup.
  if (child == 0) {
    auto first = make_posix_single_instance(folder.path(), kId);
    if (!first->acquire() || !first->listen([](const HandoffMessage&) {}).ok()) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  // Wait until the child holds the lock and listens, then kill it hard.
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  // The socket file appears once the child listens; the wait gives up after 10 seconds.
  while (!std::filesystem::exists(socket_path(folder)) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(5ms);
  }
  auto probe = make_posix_single_instance(folder.path(), kId);
  // The probe confirms that the child really held the lock before it was killed.
  EXPECT_FALSE(probe->acquire());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  auto next = make_posix_single_instance(folder.path(), kId);
  // The kernel dropped the dead process's lock, and listen takes over its leftover socket file.
  EXPECT_TRUE(next->acquire());
  EXPECT_TRUE(next->listen([](const HandoffMessage&) {}).ok());
}

TEST(PosixSingleInstance, ReleaseLetsTheNextLaunchBeFirstAndRemovesTheSocket) {
  TempFolder folder;
  auto first = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(first->acquire());
  ASSERT_TRUE(first->listen([](const HandoffMessage&) {}).ok());
  first->release();
  // A second release does nothing more, and the first one already removed the socket file.
  first->release();
  EXPECT_FALSE(std::filesystem::exists(socket_path(folder)));
  auto next = make_posix_single_instance(folder.path(), kId);
  EXPECT_TRUE(next->acquire());
}

TEST(PosixSingleInstance, ListenWithoutTheLockIsRefused) {
  TempFolder folder;
  auto holder = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(holder->acquire());
  auto other = make_posix_single_instance(folder.path(), kId);
  ASSERT_FALSE(other->acquire());
  // Listening needs the lock, so an instance that failed to acquire gets a failed Status.
  EXPECT_FALSE(other->listen([](const HandoffMessage&) {}).ok());
}

TEST(PosixSingleInstance, FirstInstanceThatNeverAnswersCostsAtMostTheTimeout) {
  TempFolder folder;
  // Listening but never accepting: the connection waits in the backlog.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path(folder).c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // connect succeeds into this backlog, but nothing ever reads or replies.
  ASSERT_EQ(::listen(fd, 4), 0);
  auto later = make_posix_single_instance(folder.path(), kId);
  // With a 200 ms timeout the send gives up and reports NoAnswer.
  EXPECT_EQ(later->send({1543, "/"}, 200ms), SendOutcome::NoAnswer);
  ::close(fd);
}

// Sends raw bytes to the socket and returns what comes back before the other end closes.
std::string raw_exchange(const std::string& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "<no connection>";
  }
  (void)!::write(fd, bytes.data(), bytes.size());
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char chunk[64];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) answer.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

TEST(PosixSingleInstance, ClientsOfAnotherProgramAndCutMessagesAreDroppedUnanswered) {
  TempFolder folder;
  auto first = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(first->acquire());
  int received = 0;
  ASSERT_TRUE(first->listen([&](const HandoffMessage&) { ++received; }).ok());
  const std::string path = socket_path(folder);
  const std::string header = "app.zunri.desktop-sic\0"s;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"another class name", "com.example.other-sic\0"s + std::string(12, '\0')},
      {"message cut in the header", header + "\x07\x06"s},
      {"payload shorter than announced", header + "\x07\x06\0\0\0\0\0\0"s + "\x10\0\0\0"s + "abc"},
      {"payload above the limit", header + std::string(8, '\0') + "\xff\xff\xff\x7f"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(while_dispatching<std::string>([&] { return raw_exchange(path, c.bytes); }), "");
  }
  EXPECT_EQ(received, 0);
  // A well-formed message on the same socket is still answered with 1.
  const std::string good = header + "\x07\x06\0\0\0\0\0\0"s + "\x01\0\0\0"s + "/";
  // A handled message is answered with eight bytes before the connection closes.
  EXPECT_EQ(while_dispatching<std::string>([&] { return raw_exchange(path, good); }), "\x01\0\0\0\0\0\0\0"s);
  EXPECT_EQ(received, 1);
}

TEST(PeerCredentials, OnlyTheSameUserIsAllowed) {
  // Only equal user ids pass, and root gets no exception in either direction.
  EXPECT_TRUE(peer_allowed(1000, 1000));
  EXPECT_TRUE(peer_allowed(0, 0));
  EXPECT_FALSE(peer_allowed(0, 1000));  // not even the administrator's processes
  EXPECT_FALSE(peer_allowed(1001, 1000));
  EXPECT_FALSE(peer_allowed(65534, 0));
}

TEST(PosixSingleInstance, ConnectionFromAnotherUserIsRefused) {
  // Switching to another user id with setresuid needs root, so without it the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user id needs root";
  TempFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);  // let the other user reach the socket
  auto first = make_posix_single_instance(folder.path(), kId);
  ASSERT_TRUE(first->acquire());
  int received = 0;
  ASSERT_TRUE(first->listen([&](const HandoffMessage&) { ++received; }).ok());
  const std::string path = socket_path(folder);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

  // The other user sends a complete, well-formed handoff; it must get no answer.
  const std::string message = "app.zunri.desktop-sic\0"s + "\x07\x06\0\0\0\0\0\0"s + "\x01\0\0\0"s + "/";
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group is changed first, because after giving up the user id the process can no longer
    // change its group. Exit code 2 marks a failed switch and 3 a failed connection.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    const std::string answer = raw_exchange(path, message);
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(answer == "<no connection>" ? 3 : 0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  // waitpid runs on another thread while this one dispatches, so the first instance can accept the
  // child's connection and check it.
  while_dispatching<int>([&] { return static_cast<int>(::waitpid(child, &status, 0)); });
  std::string answer;
  char chunk[64];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0) answer.append(chunk, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 0 means the child did connect, so the empty answer and zero received messages show
  // the refusal came after the connection.
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect at all";
  EXPECT_EQ(answer, "");
  EXPECT_EQ(received, 0);

  // The same bytes from this user are accepted.
  EXPECT_EQ(while_dispatching<std::string>([&] { return raw_exchange(path, message); }).size(), 8u);
  EXPECT_EQ(received, 1);
}

TEST(RuntimeFolder, PrefersTheSessionRuntimeFolder) {
  // A session runtime folder that is given is used as it is.
  EXPECT_EQ(runtime_folder("/run/user/1000", "/tmp", 1000, kId).value(), "/run/user/1000");
}

TEST(RuntimeFolder, FallsBackToAPrivateFolderInTheTempFolder) {
  TempFolder temp;
  // Unset, empty and relative session folders are all passed over for a folder named after the id
  // and the user id inside the temp folder, with no access for group or others.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    SCOPED_TRACE(xdg ? xdg : "unset");
    auto folder = runtime_folder(xdg, temp.path(), ::geteuid(), kId);
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, temp.path() + "/app.zunri.desktop-" + std::to_string(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
}

TEST(RuntimeFolder, RefusesAPreparedFolder) {
  TempFolder temp;
  const uid_t me = ::geteuid();
  const std::string name = temp.path() + "/app.zunri.desktop-" + std::to_string(me);

  // An existing fallback folder is accepted only when it is a real folder, owned by the user and
  // closed to group and others.
  ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0755), 0);
  EXPECT_FALSE(runtime_folder(nullptr, temp.path(), me, kId).ok()) << "open to others";
  ASSERT_EQ(::chmod(name.c_str(), 0700), 0);
  EXPECT_TRUE(runtime_folder(nullptr, temp.path(), me, kId).ok());
  const std::string other = temp.path() + "/app.zunri.desktop-" + std::to_string(me + 1);
  // After the rename the folder carries the other user's name but is still owned by this user, so
  // it is refused for that user.
  ASSERT_EQ(::rename(name.c_str(), other.c_str()), 0);
  EXPECT_FALSE(runtime_folder(nullptr, temp.path(), me + 1, kId).ok()) << "owned by another user";

  // A symbolic link in place of the folder is refused even though it points at a real folder.
  ASSERT_EQ(::symlink(temp.path().c_str(), name.c_str()), 0);
  EXPECT_FALSE(runtime_folder(nullptr, temp.path(), me, kId).ok()) << "a link";
}

}  // namespace
}  // namespace zunri::platform::posix
