/*
 * Puts backslashes between components, none after the last, so the root alone ends in one.
 */
#include "platform/fs/directory_text.h"

namespace qv {

std::string DirectoryText(char letter, const std::vector<std::string>& components) {
  std::string text{letter, ':', '\\'};
  for (size_t k = 0; k < components.size(); ++k) {
    if (k > 0) text += '\\';
    text += components[k];
  }
  return text;
}

}  // namespace qv
