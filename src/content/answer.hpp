#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/asset_set.hpp"

namespace vd::content {

struct Response {
  int status;
  std::string content_type;
  std::vector<unsigned char> body;
};

// Answers one request on the content scheme; `uri` is the full request address.
// A missing file gets the index page; an undecodable stream gets 500 with no body.
Response answer(const AssetSet& assets, std::string_view uri);

}  // namespace vd::content
