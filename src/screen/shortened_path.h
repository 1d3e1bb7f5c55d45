#pragma once
// Paths shortened for the screen: a file line or a question shows a path in
// the room it has and never wraps. Only what is shown is shortened; the files
// and the names the program works with stay as they are.

#include <string>
#include <string_view>

#include "platform/text/char_width.h"

namespace qv {

// `folder` + `name` in at most `width` cells of a screen of that kind (a
// wide character takes two, a combining mark none, an invalid byte one, as
// on the screen; a wide character is never split). Unchanged when it fits.
// Otherwise the folders give way first, from the middle, keeping the drive,
// the folder that holds the file and as many more at both ends as fit
// ("C:\HOME\...\2023\"), or the start and end of that last folder when it
// does not fit whole ("C:\...\SUMMER HOL...2023\"); then the middle of the name, keeping its
// start and its extension ("holiday_at_...jpg"). Only a width too small for
// that loses more. A `name` with folders of its own ("sub\deeper\name.txt")
// counts them with `folder`'s.
std::string ShortenPath(std::string_view folder, std::string_view name, size_t width, CellSet set);

// The same for a whole path; its name is what follows the last "\".
std::string ShortenPath(std::string_view path, size_t width, CellSet set);

// `before` + the path + `after` in at most `width` cells, only the path
// shortened.
std::string TextWithPath(std::string_view before, std::string_view path, std::string_view after,
                         size_t width, CellSet set);

}  // namespace qv
