#pragma once

namespace vd {

// Starts the display: registers the services, makes the application context and runs the event
// loop, which ends the process. Never returns.
[[noreturn]] void run();

}  // namespace vd
