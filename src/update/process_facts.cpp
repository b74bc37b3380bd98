/*
 * Gathers what the update component needs to know about the running program into one AppFacts: the
 * given version and product name, this process's arguments and executable path, and this build's
 * target, architecture and package kind.
 */
#include "update/process_facts.h"

#include "platform/process_info.h"

namespace zunri::update {

AppFacts current_app_facts(std::string version, std::string product_name) {
  AppFacts facts;
  facts.current_version = std::move(version);
  facts.product_name = std::move(product_name);
  facts.process_args = platform::process_arguments();
  facts.executable_path = platform::executable_path();
  facts.platform.target = build_target();
  facts.platform.architecture = build_architecture();
  facts.platform.package_kind = build_package_kind();
  return facts;
}

}  // namespace zunri::update
