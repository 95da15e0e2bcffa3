#pragma once

#include <string>

#include "base/result.hpp"

namespace vd::shell::gtk {

// Any thread, may block: hands `uri` to the desktop's default application for it.
Status launch_uri(const std::string& uri);

// Any thread, may block: opens the folder that holds the existing item `path`.
Status reveal_in_folder(const std::string& path);

}  // namespace vd::shell::gtk
