#include <cstdio>
#include <cstdlib>

#include "shell/builder.hpp"

namespace vd::shell {

// Apart from the rest of the builder, so that programs with a backend of their own need no platform.
void Builder::run(config::Context context) {
  auto backend = make_platform_backend();
  int status = run_with(std::move(context), *backend);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace vd::shell
