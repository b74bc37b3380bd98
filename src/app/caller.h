#pragma once
// Who calls a command: the calling window and web view, and the calling page with its kind.
// The bridge tells the kind from the page's address; the permission check matches all of it.

#include <string_view>

namespace zunri::app {

// Where a call comes from: a page of the shell's own origin, or a remote page.
enum class CallerKind { local, remote };

struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view url;  // the calling page's origin or full URL, as the transport reported it
  CallerKind kind = CallerKind::remote;
};

}  // namespace zunri::app
