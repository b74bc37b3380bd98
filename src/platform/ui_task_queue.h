#pragma once
// The UI thread's task queue and the state of its loop, the same for every backend: tasks
// posted from any thread wait here until the backend's loop drains them. The backend says how
// its loop is woken (a hook) and how much one wake runs: GLib drains everything at once,
// Win32 runs one task per message, so the system's modal loops keep the queue moving.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zunri::platform {

class UiTaskQueue {
 public:
  enum class Drain { All, One };
  // Asks the loop to call `drain` soon. Called with the queue's lock held, so it must neither
  // post nor wait; false when the loop cannot be reached (its message queue is full or gone).
  using Wake = std::function<bool()>;

  // The calling thread is the UI thread.
  UiTaskQueue(Drain drain, Wake wake);

  bool is_ui_thread() const;

  // The loop starts; `first`, when set, runs ahead of everything posted so far. False when the
  // loop has already ended (a second run).
  bool start(std::function<void()> first = {});
  // The loop has ended: tasks posted from now on are refused, and those that never ran are
  // dropped, so whoever waits on one learns that it did not run. Returns the exit code.
  int end();
  bool running() const;
  bool ended() const;
  int exit_code() const;
  // Records the code the loop ends with; false when it has already ended.
  bool set_exit_code(int code);

  // [any] Queues `task`. False when the loop has ended or cannot be woken.
  bool post(std::function<void()> task);
  // [UI] What the loop runs when woken: every queued task, or the first one.
  void drain();
  // [any] Runs `task` on the UI thread and waits for it (at once on the UI thread).
  bool run_on_ui(std::function<void()> task);
  // [any] Runs `release` once in the process's life, on the UI thread, waiting for it at most
  // `limit` when called from another thread (a busy loop never holds up the exit).
  void run_once_before_exit(std::function<void()> release,
                            std::chrono::milliseconds limit = std::chrono::seconds(2));

 private:
  enum class LoopState { NotStarted, Running, Ended };

  const Drain drain_;
  const Wake wake_;
  const std::thread::id ui_thread_;
  // Touched by every thread, guarded by mutex_.
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool woken_ = false;  // a wake is on its way: the next drain will look at the queue
  LoopState state_ = LoopState::NotStarted;
  int exit_code_ = 0;
  std::atomic<bool> released_{false};  // the before-exit release ran (any thread reads it)
};

}  // namespace zunri::platform
