#pragma once
// What the control channel reaches of an environment object: its BrowserProcessExited
// handlers (the object lives as long as the host holds it; the list outlives it).

#include "com.h"

namespace zunri_standin {

struct BrowserExitHandlers {
  ICoreWebView2Environment* sender = nullptr;  // the environment object, null once it is gone
  EventList<ICoreWebView2BrowserProcessExitedEventHandler> handlers;
  bool raised = false;  // its browser process exited (once per environment)
};

// Raises BrowserProcessExited on `exits` (a normal exit of the browser process).
void raise_browser_exit(BrowserExitHandlers& exits);

}  // namespace zunri_standin
