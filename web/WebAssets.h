// The page's files, compiled into the program: a served page needs nothing
// from outside, and no request can name a file on the server's disk.
#pragma once

#include <string_view>

namespace okb::web {

struct TWebAsset {
  std::string_view name;  // as in /assets/NAME
  std::string_view contentType;
  std::string_view bytes;
};

// The asset of that name, or null.
const TWebAsset* FindAsset(std::string_view name);

}  // namespace okb::web
