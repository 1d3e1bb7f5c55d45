#pragma once
// Numbers on screen. In a template a run of "#" is one field: the number is
// right-aligned and blank-filled; a number too wide is written in full after
// a "%". Other characters stand as they are.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv {

std::string FormatTemplate(std::string_view pattern, std::initializer_list<int64_t> numbers);
// A number without a template: a sign place, the digits, one trailing blank.
std::string FormatPlainNumber(int64_t number);

}  // namespace qv
