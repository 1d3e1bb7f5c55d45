#pragma once
// Letter case. Two operations, for two jobs: the program's upper-casing of
// the texts it shows and reads (paths, option letters, answers), and the one
// fold that decides whether two names are the same name.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// a-z become A-Z; every other byte is unchanged.
char DosUpper(char c);
// a-z, and the seven accented letters ä ö ü é ñ å ç (as UTF-8 characters),
// become capitals; every other character is left as it is.
std::string DosUpper(std::string_view text);

// The spelling two names share when they differ only in letter case: A-Z and
// the Latin-1 capitals written as UTF-8 become small letters; every other
// byte is kept. The length never changes. Every comparison of names uses it.
std::string FoldNameCase(std::string_view name);

// FoldNameCase(a) against FoldNameCase(b), by bytes: below 0, 0 or above 0.
// Folds as it goes, so it allocates nothing (for sorting long lists).
int CompareFoldedNames(std::string_view a, std::string_view b);

// True when the names differ at most in letter case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);
// A hash that names differing only in letter case share.
size_t FoldedNameHash(std::string_view name);
// False when no other name folds to this one's spelling: it holds no letter
// A-Z or a-z and no lead byte of a Latin-1 letter (so "*.*" or "2024").
bool MayHaveCaseTwins(std::string_view name);

}  // namespace qv
