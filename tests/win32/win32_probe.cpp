// A probe for the end-to-end tests under wine: looks at the shell's windows and makes real
// input from another process, as a user (or the shell's own tray host) would. One command
// per run; one JSON object on standard output.
//   win32_probe windows        the backend's top-level windows: title, visible, window rect,
//                              client origin on screen, extended style
//   win32_probe tray           whether wine's stand-alone tray shows an icon
//   win32_probe close <title>  a close request (WM_CLOSE) to the backend's window of that title
//   win32_probe click <x> <y>  the cursor to the point, then a left click through SendInput;
//                              names the window hit
//   win32_probe hit <x> <y>    the top-level window at the point, as the system routes input
//   win32_probe foreground     the foreground window's title and class
//   win32_probe show <title> <n>   ShowWindow(n) on the backend's window of that title, as
//                              another program (a taskbar, a window switcher) may call it
//   win32_probe press <title> <label>   presses the button of that label in the dialog of that
//                              title (as the user's click would); says whether both were there
//   win32_probe hold <path> <ms> <marker> [rw]   opens the file sharing reading only (so no
//                              other process can write, rename or delete it; with rw, sharing
//                              reading and writing: others can write it but not rename or delete
//                              it), makes the file <marker> to say so (its output is seen only
//                              when it ends), keeps it open that long

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>

#include "support/windows_text.h"

namespace {

using zunri::support::narrow;

std::string quoted(const std::wstring& text) {
  std::string out = "\"";
  for (char c : narrow(text)) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

std::wstring title_of(HWND window) {
  wchar_t text[256] = {};
  if (window) GetWindowTextW(window, text, 256);
  return text;
}

std::string root_at(POINT point) {
  HWND hit = WindowFromPoint(point);
  HWND root = hit ? GetAncestor(hit, GA_ROOT) : nullptr;
  wchar_t type[128] = {};
  if (root) GetClassNameW(root, type, 128);
  return "{\"title\":" + quoted(title_of(root)) + ",\"class\":" + quoted(type) + "}";
}

BOOL CALLBACK list_window(HWND window, LPARAM data) {
  wchar_t type[128] = {};
  GetClassNameW(window, type, 128);
  if (std::wstring(type) != L"ZunriWindow") return TRUE;
  auto& out = *reinterpret_cast<std::string*>(data);
  RECT rect{};
  GetWindowRect(window, &rect);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  if (out.size() > 1) out += ",";
  out += "{\"title\":" + quoted(title_of(window)) +
         ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
         ",\"iconic\":" + (IsIconic(window) ? "true" : "false") +
         ",\"zoomed\":" + (IsZoomed(window) ? "true" : "false") + ",\"rect\":[" + std::to_string(rect.left) +
         "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom) + "],\"client\":[" + std::to_string(origin.x) + "," +
         std::to_string(origin.y) +
         "],\"exstyle\":" + std::to_string(GetWindowLongPtrW(window, GWL_EXSTYLE)) + "}";
  return TRUE;
}

BOOL CALLBACK find_button(HWND child, LPARAM data) {
  auto& wanted = *reinterpret_cast<std::pair<std::wstring, HWND>*>(data);
  if (title_of(child) != wanted.first) return TRUE;
  wanted.second = child;
  return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  std::string out;
  if (command == L"windows") {
    out = "[";
    EnumWindows(list_window, reinterpret_cast<LPARAM>(&out));
    out += "]";
  } else if (command == L"tray") {
    HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    HWND icon = tray ? FindWindowExW(tray, nullptr, L"__winex11_tray_icon", nullptr) : nullptr;
    out = std::string("{\"icon\":") + (icon ? "true" : "false") + "}";
  } else if (command == L"foreground") {
    HWND front = GetForegroundWindow();
    wchar_t type[128] = {};
    if (front) GetClassNameW(front, type, 128);
    out = "{\"title\":" + quoted(title_of(front)) + ",\"class\":" + quoted(type) + "}";
  } else if (command == L"show" && argc > 3) {
    HWND window = FindWindowW(L"ZunriWindow", argv[2]);
    if (window) ShowWindow(window, static_cast<int>(std::wcstol(argv[3], nullptr, 10)));
    out = std::string("{\"found\":") + (window ? "true" : "false") + "}";
  } else if (command == L"close" && argc > 2) {
    HWND window = FindWindowW(L"ZunriWindow", argv[2]);
    out =
        std::string("{\"sent\":") + (window && PostMessageW(window, WM_CLOSE, 0, 0) ? "true" : "false") + "}";
  } else if (command == L"press" && argc > 3) {
    HWND dialog = FindWindowW(L"#32770", argv[2]);
    std::pair<std::wstring, HWND> wanted{argv[3], nullptr};
    if (dialog) EnumChildWindows(dialog, find_button, reinterpret_cast<LPARAM>(&wanted));
    if (wanted.second) PostMessageW(wanted.second, BM_CLICK, 0, 0);
    out = std::string("{\"dialog\":") + (dialog ? "true" : "false") +
          ",\"pressed\":" + (wanted.second ? "true" : "false") + "}";
  } else if ((command == L"click" || command == L"hit") && argc > 3) {
    POINT point{static_cast<LONG>(std::wcstol(argv[2], nullptr, 10)),
                static_cast<LONG>(std::wcstol(argv[3], nullptr, 10))};
    if (command == L"click") {
      SetCursorPos(point.x, point.y);
      Sleep(100);  // the move's own messages first
      INPUT input[2] = {};
      input[0].type = input[1].type = INPUT_MOUSE;
      input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
      input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
      SendInput(2, input, sizeof(INPUT));
      Sleep(200);
    }
    out = root_at(point);
  } else if (command == L"hold" && argc > 4) {
    const DWORD share = argc > 5 && std::wstring(argv[5]) == L"rw" ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      std::fputs("{\"held\":false}\n", stdout);
      return 1;
    }
    HANDLE marker = CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    CloseHandle(file);
    out = "{\"held\":true}";
  } else {
    std::fputs(
        "usage: win32_probe windows | tray | foreground | show <title> <n> | close <title> | click <x> <y> | "
        "hit <x> <y> | press <title> "
        "<label> | hold <path> <ms> <marker> [rw]\n",
        stderr);
    return 2;
  }
  std::fputs((out + "\n").c_str(), stdout);
  return 0;
}
