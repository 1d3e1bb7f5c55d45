#pragma once
// DOS wildcard masks over host names. Names are bytes: they may be long, hold
// several dots and need not be valid UTF-8.

#include <string>
#include <string_view>

namespace qv {

// True when `name` matches `mask` by the DOS rules, stretched to long names:
// both are cut at their last "." into base and extension (no "." leaves the
// extension empty) and the parts are matched separately, ignoring case. In a
// part "*" matches any run, "?" one character, and a run of "?" that ends the
// part may match fewer characters.
bool MaskMatches(std::string_view mask, std::string_view name);

}  // namespace qv
