// Update checks in a row against the stand-in service, as the update task makes one per cycle:
// a fresh service for each check, alternately against the manifest (no update: 204) and an
// address the service refuses (404). Prints this process's PSS after a warm-up and at the end
// and the CPU time per check; asserts nothing. Used by bench/soak.py.
//   update_check_soak <checks>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app_context.h"
#include "app/application.h"
#include "update/process_facts.h"
#include "update/updater_configuration.h"

namespace {

using namespace zunri;

long pss_kb() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int checks = argc > 1 ? std::atoi(argv[1]) : 50;
  auto context = app::build_on_large_stack<app::AppContext>([] { return app::build_app_context(); });
  const update::UpdaterConfiguration configuration = update::updater_configuration(context->config);
  if (configuration.settings.endpoints.empty()) {
    std::fprintf(stderr, "no update endpoint configured\n");
    return 1;
  }
  const std::string manifest = configuration.settings.endpoints.front();
  const std::string refused = manifest.substr(0, manifest.rfind('/') + 1) + "refused.json";

  int none = 0, updates = 0, errors = 0;
  auto check = [&](int i) {
    update::UpdateSettings settings = configuration.settings;
    settings.endpoints = {i % 2 == 0 ? manifest : refused};
    auto service = update::make_update_service(
        settings, update::current_app_facts(configuration.version, configuration.product_name));
    if (!service) {
      ++errors;
      return;
    }
    auto found = service->check_for_update();
    if (!found) {
      ++errors;
    } else if (*found) {
      ++updates;
    } else {
      ++none;
    }
  };

  const int warm_up = checks < 10 ? 1 : 4;
  for (int i = 0; i < warm_up; ++i) check(i);
  const long warm = pss_kb();
  const double cpu0 = cpu_seconds();
  none = updates = errors = 0;
  for (int i = 0; i < checks; ++i) check(i);
  const double cpu = cpu_seconds() - cpu0;
  const long end = pss_kb();
  std::printf(
      "%d update checks (half no update, half refused by the service): %d no update, %d updates, %d errors\n",
      checks, none, updates, errors);
  std::printf(
      "  PSS of the checking process: %.1f MiB after %d warm-up checks, %.1f MiB at the end (%+.1f %%)\n",
      static_cast<double>(warm) / 1024, warm_up, static_cast<double>(end) / 1024,
      warm ? 100.0 * static_cast<double>(end - warm) / static_cast<double>(warm) : 0.0);
  std::printf("  CPU time per check: %.1f ms\n", checks ? 1000 * cpu / checks : 0.0);
  return 0;
}
