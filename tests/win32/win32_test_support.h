#pragma once
// Helpers for the Win32 engine tests under wine: a fresh Windows platform per test, a way to
// let the thread's messages run until something has happened, real input through SendInput,
// and UTF-8 <-> UTF-16 at the test's edge.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/win32/win32_platform.h"
#include "support/windows_text.h"

namespace zunri::win32_test {

using support::narrow;
using support::widen;

// A new platform on the calling thread (the test's UI thread). Several may exist one after
// the other in one process: each has a dispatch window of its own.
inline std::unique_ptr<platform::Platform> make_platform() {
  platform::win32::Win32PlatformOptions options;
  options.identifier = "";
  options.web_views = false;  // the windows alone: no web view runtime here
  auto made = platform::win32::make_win32_platform(options);
  if (!made) {
    std::fprintf(stderr, "cannot make the Windows platform: %s\n", made.error().c_str());
    std::abort();
  }
  return std::move(made).value();
}

inline void pump_once() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Lets the thread's messages run until `done` holds; false when it never did within the
// bound (a generous bound against a hung test, not a measure of speed).
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump_once();
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

// Lets the messages run for a while (for checks that something did NOT happen).
inline void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    pump_once();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// A window of the backend by its title.
inline HWND backend_window(const std::string& title) {
  return FindWindowW(L"ZunriWindow", widen(title).c_str());
}

// A press and release of a mouse button at a screen point, as the user would make it.
inline void click_at(POINT point, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
  SetCursorPos(point.x, point.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = down;
  input[1].mi.dwFlags = up;
  SendInput(2, input, sizeof(INPUT));
}

inline void tap_key(WORD key) {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

// Polls from a helper thread (which has no messages to run) until `found` gives a window.
inline HWND wait_for_window(const std::function<HWND()>& found,
                            std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND window = found(); window && IsWindowVisible(window)) return window;
    Sleep(20);
  }
  return nullptr;
}

// The folder of the running test program, with a trailing backslash.
inline std::wstring program_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace zunri::win32_test
