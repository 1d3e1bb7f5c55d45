#pragma once
// "Reading filenames..." and the running count while the source is listed.

#include <cstddef>

namespace qv {

struct Run;

// Window: yellow on the message line, whatever /0 says. Plain layout: at the
// output position, and nothing with /0.
class ListingHeading {
 public:
  // Writes the heading.
  explicit ListingHeading(Run& run);
  // The count of files listed so far, after the heading.
  void ShowCount(size_t count);
  // Blanks the heading (the count stays until later output covers it). The
  // window's output goes on at the next row; the plain layout's where the
  // heading began.
  void Remove();

 private:
  Run& run_;
  bool window_;
  bool shown_;
  int headingRow_;
  int headingColumn_;
  int countRow_ = 0;
  int countColumn_ = 0;
};

}  // namespace qv
