#pragma once
// The program's upper-casing: a-z, and the seven accented letters ä ö ü é ñ å ç
// (as UTF-8 characters); every other character is left as it is.

#include <string>
#include <string_view>

namespace qv {

char DosUpper(char c);
std::string DosUpper(std::string_view text);

}  // namespace qv
