#pragma once
// DOS wildcard masks over host names. Names are bytes: they may be long, hold
// several dots and need not be valid UTF-8.

#include <string>
#include <string_view>

namespace qv {

// The spelling two names share when they differ only in letter case: A-Z and
// the Latin-1 capitals written as UTF-8 become small letters; every other
// byte is kept. The length never changes.
std::string FoldNameCase(std::string_view name);

// True when `name` matches `mask` by the DOS rules, stretched to long names:
// both are cut at their last "." into base and extension (no "." leaves the
// extension empty) and the parts are matched separately, ignoring case. In a
// part "*" matches any run, "?" one character, and a run of "?" that ends the
// part may match fewer characters.
bool MaskMatches(std::string_view mask, std::string_view name);

}  // namespace qv
