#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "display/display_platform.hpp"

namespace vd::shell {

// A content load that has not committed by then has failed: the server took too long.
inline constexpr std::chrono::milliseconds kLoadTimeout{30000};

// What the display page is answered for a load of the configured page: {"shown": true}, or {"shown":
// false, "reason": {"kind", "status", "text"}}.
using Answer = std::function<void(Json)>;

Json shown_outcome();
Json not_shown(const std::string& kind, int status = 0, const std::string& text = {});
Json not_shown(const LoadFailure& failure);
// Each answer gets `outcome` once; the list is left empty.
void answer_all(std::vector<Answer>& answers, const Json& outcome);
// What the log and the status say of a failure of the configured page.
std::string failure_text(const LoadFailure& failure);

}  // namespace vd::shell
