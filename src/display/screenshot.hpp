#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// A picture of the window asked for from outside (the operator's tools): where it may go, and its writing.
namespace vd::shell {

// Success when `path` can name the screenshot's file: an absolute path that does not end in a folder.
// A relative one would land wherever the program happened to start.
Status check_screenshot_path(std::string_view path);

// Checks `path`, has `render` make the PNG and writes it as `path`, replacing what is there atomically
// (missing folders are made). Nothing is written on any failure, and nothing rendered for a refused path.
Status save_screenshot(const std::string& path, const std::function<Result<std::string>()>& render);

// The log line for a screenshot that was not written.
std::string screenshot_failure_line(std::string_view path, std::string_view why);

}  // namespace vd::shell
