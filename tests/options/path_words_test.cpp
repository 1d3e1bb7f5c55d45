#include "options/path_words.h"

#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

using R = ArgumentReading;

// A small host: what exists, relative to the working directory or absolute.
HostEntry World(const std::string& path) {
  static const std::map<std::string, HostEntry> entries = {
      {"/", HostEntry::Directory},          {"/media", HostEntry::Directory},
      {"/media/usb", HostEntry::Directory}, {"/home", HostEntry::Directory},
      {"/tmp", HostEntry::Directory},       {"archive", HostEntry::Directory},
      {"photos", HostEntry::Directory},     {"SRC", HostEntry::Directory},
      {"SRC/M", HostEntry::Directory},      {"A.TXT", HostEntry::Other},
      {"/VX", HostEntry::Missing},
  };
  auto found = entries.find(path);
  return found == entries.end() ? HostEntry::Missing : found->second;
}

TEST(ReadArgument, WordsToReadings) {
  const struct {
    const char* word;
    ArgumentReading reading;
  } cases[] = {
      // Every DOS option form keeps its meaning.
      {"/V", R::DosWords},
      {"/v", R::DosWords},
      {"-V", R::DosWords},
      {"-V-M", R::DosWords},
      {"/V/M", R::DosWords},
      {"/VX", R::DosWords},
      {"/?", R::DosWords},
      {"a:/v", R::DosWords},
      {"A:\\SUB/V", R::DosWords},
      {"*.TXT/V", R::DosWords},
      {"A.TXT/V", R::DosWords},  // a file holds no directory
      {"--V", R::DosWords},
      {"/X", R::DosWords},  // not a path that exists: reported as an option
      {"\"My Files/x\"", R::DosWords},
      // DOS paths and masks.
      {"C:\\WORK\\*.*", R::DosWords},
      {"report*.doc", R::DosWords},
      {"..", R::DosWords},
      // Plainly Linux paths.
      {"/media/usb", R::HostPath},   // "/media" would read as /M
      {"/media/usb/", R::HostPath},  // tab completion's final "/"
      {"/media/new", R::HostPath},   // an entry of an existing directory
      {"/home", R::HostPath},        // exists, though it reads as /H
      {"/", R::HostPath},
      {"/tmp/new/sub", R::HostPath},  // no part reads as a DOS option
      {"archive/2024", R::HostPath},
      {"photos/*.JPG", R::HostPath},
      {"backup/", R::HostPath},
      {"backup/Monday.txt", R::HostPath},
      {"SRC/M", R::HostPath},  // exists
      {"./a.txt", R::HostPath},
      {"../x/y", R::HostPath},
      {"~/backup", R::HostPath},
      // Either reading, and no such path: the run must stop.
      {"/m/usb", R::Unclear},
      {"/tmp/x/v", R::Unclear},
      {"/tmp/a/b", R::Unclear},
      {"SRC/V", R::Unclear},
      // The letters E, L and U read as options alone, and change no other
      // word's reading: "/usb" and "/letters" are no options.
      {"/U", R::DosWords},
      {"/L/U", R::DosWords},
      {"/media/usb/letters", R::HostPath},
      {"/media/usb/u", R::HostPath},
      {"/tmp/new/lib", R::HostPath},
      {"photos/letters", R::HostPath},
      {"photos/u", R::Unclear},  // as "SRC/V"
      {"new/v/m", R::Unclear},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadArgument(c.word, World), c.reading) << c.word;
}

}  // namespace
}  // namespace qv
