#pragma once
// A set of paths, already case folded, held as their folder and last name:
// the folders a run writes to are few, so each is kept once, and the names
// in each are a FoldedNameSet.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/folded_name_set.h"

namespace qv {

class FoldedPathSet {
 public:
  void Add(std::string_view path);
  bool Holds(std::string_view path) const;

 private:
  // Everything up to the last "\" (or the NUL that marks a listed name), and
  // what follows.
  static std::pair<std::string_view, std::string_view> Split(std::string_view path);

  std::vector<std::pair<std::string, FoldedNameSet>> folders_;
};

}  // namespace qv
