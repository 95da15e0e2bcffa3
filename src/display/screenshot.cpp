/*
 * Runs a screenshot as three steps, path check, rendering and file write, where the first failure
 * is handed back as the result.
 */
#include "display/screenshot.hpp"

#include "sys/safe_file.hpp"

namespace vd::shell {

Status check_screenshot_path(std::string_view path) {
  // Must come first: front() and back() below need at least one character.
  if (path.empty()) return failure("no path was given");
  if (path.front() != '/') return failure("the path is not absolute");
  // Only the text is looked at: an existing folder named without the final slash passes here.
  if (path.back() == '/') return failure("the path names a folder");
  return success();
}

Status save_screenshot(const std::string& path, const std::function<Result<std::string>()>& render) {
  if (auto checked = check_screenshot_path(path); !checked) return checked;
  auto png = render();
  if (!png) return failure(png.error());
  return write_file_atomically(path, *png);
}

std::string screenshot_failure_line(std::string_view path, std::string_view why) {
  return "vellmark: no screenshot written to " + std::string(path) + ": " + std::string(why);
}

}  // namespace vd::shell
