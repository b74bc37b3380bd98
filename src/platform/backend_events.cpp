// Delivering a backend's events to its listeners.

#include "platform/backend_events.h"

namespace zunri::platform {
namespace {

// By index, re-reading the size: a listener may add listeners while the event is delivered.
template <class Listeners, class... Args>
void deliver(Listeners& listeners, const Args&... args) {
  // Say the first of two listeners adds a third: size() is re-read on every pass, so i=2 reaches
  // the new listener in this same delivery.
  for (size_t i = 0; i < listeners.size(); ++i) listeners[i](args...);
}

}  // namespace

void BackendEvents::add_window_listener(WindowEventListener listener) {
  window_listeners_.push_back(std::move(listener));
}

void BackendEvents::add_created_listener(CreatedListener listener) {
  created_listeners_.push_back(std::move(listener));
}

void BackendEvents::add_exit_listener(ExitListener listener) {
  exit_listeners_.push_back(std::move(listener));
}

void BackendEvents::add_page_load_listener(PageLoadListener listener) {
  page_load_listeners_.push_back(std::move(listener));
}

bool BackendEvents::emit_window(WindowEvent event) {
  // After silence(), window events reach no listener, and a close request always reports not
  // prevented.
  if (silent_) return false;
  bool prevented = false;
  // Only a close request gets the pointer. It points at a local that outlives the synchronous
  // delivery; a listener vetoes by setting it, and the flag is read only after every listener has
  // run.
  if (event.kind == WindowEventKind::CloseRequested) event.prevent_close = &prevented;
  deliver(window_listeners_, event);
  return prevented;
}

// Unlike window and page-load events, created and exit events are delivered even while silenced.
void BackendEvents::emit_created(const std::string& label) {
  deliver(created_listeners_, label);
}

void BackendEvents::emit_exit() {
  deliver(exit_listeners_);
}

void BackendEvents::emit_page_load(const PageLoadEvent& event) {
  if (silent_) return;
  deliver(page_load_listeners_, event);
}

}  // namespace zunri::platform
