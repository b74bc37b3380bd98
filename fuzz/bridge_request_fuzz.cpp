// Reading page calls from untrusted bytes: custom-protocol requests (URL, headers, content
// type, body) and host messages. Neither reader may crash, hang or read out of bounds.

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/invoke_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  zunri::bridge::read_host_message({"main", "main", "https://localhost:8443/web/", input});

  // Split the input into URL path, three header values, a content type and the body.
  std::string parts[6];
  size_t part = 0;
  size_t i = 0;
  for (; i < input.size() && part < 5; ++i) {
    if (input[i] == '\n') {
      ++part;
    } else {
      parts[part] += input[i];
    }
  }
  zunri::platform::ProtocolRequest request;
  request.method = "POST";
  request.url = "zunri-ipc://localhost/" + parts[0];
  request.headers = {{"zunri-callback", parts[1]}, {"zunri-error", parts[2]}, {"zunri-invoke-key", parts[3]},
                     {"origin", "https://localhost:8443"}, {"content-type", parts[4]}};
  request.body = input.substr(i);
  zunri::bridge::read_protocol_request(request);
  request.headers["content-type"] = "application/json";
  zunri::bridge::read_protocol_request(request);
  return 0;
}
