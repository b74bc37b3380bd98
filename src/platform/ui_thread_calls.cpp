#include "platform/ui_thread_calls.h"

#include <future>
#include <memory>

namespace zunri::platform {

bool post_and_wait(const PostTask& post, std::function<void()> task) {
  // The promise is broken when the task is dropped unrun (the loop ended): the waiter wakes.
  auto ran = std::make_shared<std::promise<void>>();
  auto future = ran->get_future();
  if (!post([task = std::move(task), ran]() mutable {
        task();
        ran->set_value();
      })) {
    return false;
  }
  ran.reset();
  try {
    future.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

void post_and_wait_at_most(const PostTask& post, std::function<void()> task,
                           std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  if (post([task = std::move(task), done] {
        task();
        done->set_value();
      })) {
    future.wait_for(limit);
  }
}

}  // namespace zunri::platform
