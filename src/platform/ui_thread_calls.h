#pragma once
// Waiting for work handed to the UI thread, shared by the backends: each backend queues a
// task its own way (`post`); these wrap a task so the caller can wait for it to have run.

#include <chrono>
#include <functional>

namespace zunri::platform {

// Queues a task for the UI thread; false when it cannot be delivered.
using PostTask = std::function<bool(std::function<void()>)>;

// Queues `task` through `post` and waits until it has run. False when it could not be
// queued or was dropped unrun (the loop ended first): the waiter is woken either way.
bool post_and_wait(const PostTask& post, std::function<void()> task);

// The same, waiting at most `limit` (for work that must never hold up the caller for long,
// such as the clean-up before the process ends).
void post_and_wait_at_most(const PostTask& post, std::function<void()> task, std::chrono::milliseconds limit);

}  // namespace zunri::platform
