// The UI thread's task queue and loop state.

#include "platform/ui_task_queue.h"

#include "platform/ui_thread_calls.h"

namespace zunri::platform {

UiTaskQueue::UiTaskQueue(Drain drain, Wake wake)
    : drain_(drain), wake_(std::move(wake)), ui_thread_(std::this_thread::get_id()) {}

bool UiTaskQueue::is_ui_thread() const {
  return std::this_thread::get_id() == ui_thread_;
}

bool UiTaskQueue::start(std::function<void()> first) {
  std::lock_guard lock(mutex_);
  if (state_ == LoopState::Ended) return false;
  state_ = LoopState::Running;
  if (first) {
    tasks_.push_front(std::move(first));
    if (!woken_) woken_ = wake_();
  }
  return true;
}

int UiTaskQueue::end() {
  std::deque<std::function<void()>> dropped;
  int code = 0;
  {
    std::lock_guard lock(mutex_);
    state_ = LoopState::Ended;
    dropped.swap(tasks_);
    code = exit_code_;
  }
  // Destroyed outside the lock: a dropped task's owner may post or wake a waiter.
  dropped.clear();
  return code;
}

bool UiTaskQueue::running() const {
  std::lock_guard lock(mutex_);
  return state_ == LoopState::Running;
}

bool UiTaskQueue::ended() const {
  std::lock_guard lock(mutex_);
  return state_ == LoopState::Ended;
}

int UiTaskQueue::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool UiTaskQueue::set_exit_code(int code) {
  std::lock_guard lock(mutex_);
  if (state_ == LoopState::Ended) return false;
  exit_code_ = code;
  return true;
}

bool UiTaskQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (state_ == LoopState::Ended) return false;
  tasks_.push_back(std::move(task));
  if (!woken_) {
    if (!wake_()) {
      tasks_.pop_back();
      return false;
    }
    woken_ = true;
  }
  return true;
}

void UiTaskQueue::drain() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    woken_ = false;
    if (tasks_.empty()) return;
    if (drain_ == Drain::All) {
      tasks.swap(tasks_);
    } else {
      // One task per wake: a task that enters a modal loop (a drag, a menu) leaves the next
      // wake to that loop, so queued work never waits for the modal loop to end.
      tasks.push_back(std::move(tasks_.front()));
      tasks_.pop_front();
      if (!tasks_.empty()) woken_ = wake_();
    }
  }
  for (auto& task : tasks) {
    if (task) task();
  }
}

bool UiTaskQueue::run_on_ui(std::function<void()> task) {
  if (is_ui_thread()) {
    task();
    return true;
  }
  return post_and_wait([this](std::function<void()> queued) { return post(std::move(queued)); },
                       std::move(task));
}

void UiTaskQueue::run_once_before_exit(std::function<void()> release, std::chrono::milliseconds limit) {
  if (released_.exchange(true)) return;
  if (is_ui_thread()) {
    release();
    return;
  }
  post_and_wait_at_most([this](std::function<void()> task) { return post(std::move(task)); },
                        std::move(release), limit);
}

}  // namespace zunri::platform
