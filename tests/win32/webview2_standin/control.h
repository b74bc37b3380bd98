#pragma once
// The control channel: lets a test act as a page would (requests to a custom scheme, web
// messages, navigations, new-window requests, process failures, TLS certificate errors) and
// read what the host asked.
// A line protocol on a loopback TCP port: one JSON object per line each way. The port is
// written to the file named by the environment variable ZUNRI_WEBVIEW2_STANDIN_PORT_FILE;
// without it there is no channel. tests/win32/webview2_standin/standin_client.py speaks it.

namespace zunri_standin {

// Starts the channel's thread once (later calls do nothing).
void start_control_channel();

}  // namespace zunri_standin
