#pragma once

#include <memory>

#include "bridge/service.hpp"

namespace vd::shell {

struct OpenerOptions {
  // Takes over clicks on links that would open a new window, and opens them outside the application.
  bool open_links = true;
};

// The "opener" service: open_url within the URL scope, reveal_item_in_dir.
std::unique_ptr<Service> make_opener(OpenerOptions options = {});

// "Not allowed to open url " + url, unless `url` is inside the scope.
Status check_url_scope(const ScopeValues* scope, std::string_view url);
// The address with its scheme in lower case, as the scope and the desktop expect it.
std::string lower_case_scheme(std::string_view url);

}  // namespace vd::shell
