/*
 * Searches backwards from the end of the path for digits, never past the last slash, and rebuilds
 * the path around the raised number: "backup-" + "02" + ".img". Digits in an extension count too.
 */
#include "platform/fatfs/image_series.h"

namespace qv::fat {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "09" -> "10", "99" -> "100".
std::string Incremented(std::string digits) {
  for (size_t k = digits.size(); k-- > 0;) {
    if (digits[k] != '9') {
      ++digits[k];
      return digits;
    }
    digits[k] = '0';
  }
  // Nothing but nines, or an empty string, gets here.
  return "1" + digits;
}

}  // namespace

std::string NextImageName(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string result(path);
  size_t end = result.size();
  while (end > nameStart && !IsDigit(result[end - 1])) --end;
  if (end > nameStart) {
    size_t start = end;
    while (start > nameStart && IsDigit(result[start - 1])) --start;
    return result.substr(0, start) + Incremented(result.substr(start, end - start)) +
           result.substr(end);
  }
  const size_t dot = result.rfind('.');
  // A dot in a folder name or at the start of the file name begins no extension, so the 2 goes at
  // the end: "a.b/disk" becomes "a.b/disk2".
  const size_t at = dot == std::string::npos || dot <= nameStart ? result.size() : dot;
  return result.insert(at, "2");
}

}  // namespace qv::fat
