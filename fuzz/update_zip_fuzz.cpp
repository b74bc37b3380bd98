// ZIP staging: any bytes are extracted into a fresh folder; nothing may be written outside
// it, and the installer search must not crash. Each run's folder is removed afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/staging.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path base = [] {
    std::string pattern = (fs::temp_directory_path() / "zunri-zip-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  const fs::path folder = base / "stage";
  fs::create_directory(folder);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) std::abort();
  {
    zunri::update::StagingFolder staging(folder.string(), fd);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (staging.extract_zip(bytes)) (void)staging.find_installer();
  }
  // Only the staging folder may exist beside nothing else in the base folder.
  for (const auto& entry : fs::directory_iterator(base)) {
    if (entry.path() != folder) std::abort();
  }
  fs::remove_all(folder);
  return 0;
}
