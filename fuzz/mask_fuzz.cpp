// DOS masks against host names of any bytes. The first input byte says where
// the mask ends and the name begins.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/fs/dos_mask.h"
#include "platform/text/letter_case.h"

namespace {

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const std::string_view mask = rest.substr(0, cut);
  const std::string_view name = rest.substr(cut);

  const bool matches = qv::MaskMatches(mask, name);

  const std::string foldedName = qv::FoldNameCase(name);
  const std::string foldedMask = qv::FoldNameCase(mask);
  FUZZ_CHECK(foldedName.size() == name.size());
  FUZZ_CHECK(qv::FoldNameCase(foldedName) == foldedName);
  // Letter case never decides a match.
  FUZZ_CHECK(qv::MaskMatches(foldedMask, name) == matches);
  FUZZ_CHECK(qv::MaskMatches(mask, foldedName) == matches);

  // "*.*" takes every name; a name without wildcards matches itself.
  FUZZ_CHECK(qv::MaskMatches("*.*", name));
  if (!HasWildcards(name)) FUZZ_CHECK(qv::MaskMatches(name, name));
  // "*" takes exactly the names with an empty extension: no dot, or a dot at
  // the end ("NAME." is NAME to DOS).
  const size_t lastDot = name.rfind('.');
  const bool noExtension = lastDot == std::string_view::npos || lastDot + 1 == name.size();
  FUZZ_CHECK(qv::MaskMatches("*", name) == noExtension);
  FUZZ_CHECK(qv::MaskMatches("*.", name) == noExtension);

  // Base and extension are matched apart: a mask of the name's own base and
  // "*" as extension matches when the base holds no wildcard.
  if (lastDot != std::string_view::npos && !HasWildcards(name)) {
    FUZZ_CHECK(qv::MaskMatches(std::string(name.substr(0, lastDot)) + ".*", name));
  }
  return 0;
}
