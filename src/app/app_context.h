#pragma once
// The application context: the configuration and the resolved permission data, built once
// at start-up from the compiled-in build inputs and read-only for the rest of the run.

#include <string_view>

#include "app/config.h"
#include "app/permissions.h"
#include "support/result.h"

namespace zunri::app {

struct AppContext {
  Config config;
  Permissions permissions;
};

// The build inputs the context is made from.
struct AppInputs {
  std::string_view app_json;          // config/app.json
  std::string_view permissions_json;  // config/permissions.json
  std::string_view index_html;        // the built-in page made for the service origin
  BuildSettings settings;
};

// The inputs compiled into this program.
AppInputs compiled_app_inputs();

// Builds the context from this program's compiled-in inputs. A defect in them (an address,
// pattern or version that does not parse) fails with a message naming it; the caller ends
// the process then. Parsing is deep-stack work: the entry point runs this on its own thread.
Result<AppContext> build_app_context();
Result<AppContext> build_app_context(const AppInputs& inputs);

}  // namespace zunri::app
