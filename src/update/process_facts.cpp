#include "update/process_facts.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zunri::update {

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
#if defined(__linux__)
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
#endif
  return arguments;
}

std::string executable_path() {
#if defined(__linux__)
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return path.string();
#endif
  return {};
}

AppFacts current_app_facts(std::string version, std::string product_name) {
  AppFacts facts;
  facts.current_version = std::move(version);
  facts.product_name = std::move(product_name);
  facts.process_args = process_arguments();
  facts.executable_path = executable_path();
  facts.package_kind = build_package_kind();
  facts.target = build_target();
  facts.architecture = build_architecture();
  return facts;
}

}  // namespace zunri::update
