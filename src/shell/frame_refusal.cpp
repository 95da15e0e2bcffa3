#include "shell/frame_refusal.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vd::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string trim(std::string_view text) {
  auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(start, end - start + 1));
}

// Whether one frame-ancestors source lets the display page frame the page. '*' counts as allowing:
// a wrong word in the log is worse than none.
bool source_allows(const std::string& source, std::string_view page_origin) {
  if (source == "*") return true;
  const std::string origin = lower(page_origin);
  const std::string scheme = origin.substr(0, origin.find(':') + 1);
  return source == scheme || source == origin || source == origin + "/";
}

}  // namespace

std::optional<std::string> frame_refusal(std::string_view x_frame_options, std::string_view content_security_policy,
                                         std::string_view page_origin) {
  // Several policies (one per header, joined by commas) must each allow the framing.
  bool ancestors_given = false;
  for (const auto& policy : split(lower(content_security_policy), ",")) {
    for (const auto& directive : split(policy, ";")) {
      auto words = split(directive, " \t");
      if (words.empty() || words[0] != "frame-ancestors") continue;
      ancestors_given = true;
      bool allowed = std::any_of(words.begin() + 1, words.end(),
                                 [&](const std::string& s) { return source_allows(s, page_origin); });
      if (!allowed) return "Content-Security-Policy: " + trim(directive);
      break;
    }
  }
  if (ancestors_given) return std::nullopt;
  // The display page is never of the framed page's origin, so SAMEORIGIN refuses as DENY does.
  for (const auto& value : split(lower(x_frame_options), ",")) {
    auto word = trim(value);
    if (word == "deny" || word == "sameorigin") return "X-Frame-Options: " + trim(x_frame_options);
  }
  return std::nullopt;
}

}  // namespace vd::shell
