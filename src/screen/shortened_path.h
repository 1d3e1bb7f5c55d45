#pragma once
// Paths shortened for the screen: a file line or a question shows a path in
// the room it has and never wraps. Only what is shown is shortened; the files
// and the names the program works with stay as they are.

#include <string>
#include <string_view>

namespace qv {

// `folder` + `name` in at most `width` characters (UTF-8 characters; an
// invalid byte counts as one, as on the screen). Unchanged when it fits.
// Otherwise the folders give way first, from the middle, keeping the drive,
// the folder that holds the file and as many more at both ends as fit
// ("C:\HOME\...\2023\"), or the start and end of that last folder when it
// does not fit whole ("C:\...\SUMMER HOL...2023\"); then the middle of the name, keeping its
// start and its extension ("holiday_at_...jpg"). Only a width too small for
// that loses more.
std::string ShortenPath(std::string_view folder, std::string_view name, size_t width);

// The same for a whole path; its name is what follows the last "\".
std::string ShortenPath(std::string_view path, size_t width);

// `before` + the path + `after` in at most `width` characters, only the path
// shortened.
std::string TextWithPath(std::string_view before, std::string_view path, std::string_view after,
                         size_t width);

}  // namespace qv
