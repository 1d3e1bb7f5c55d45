#pragma once
// The independent FAT readers for the tests: fsck.fat, mkfs.fat and mtools,
// run as programs on image files.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};
CommandResult RunCommand(const std::string& command);
// The text in single quotes for the shell.
std::string Quoted(const std::string& text);

// Empty when fsck.fat, mkfs.fat and mtools are all there; else what is missing.
std::string MissingFatTools();

// fsck.fat -n: exit code 0 means nothing to mend.
CommandResult CheckImage(const std::filesystem::path& image);
// True when the report of fsck.fat -n on `image` tells of nothing worse
// than clusters no file owns (and FAT copies told apart, which a write cut
// between the copies leaves).
bool AtWorstLostClusters(const std::string& report, const std::filesystem::path& image);
// A blank image made by mkfs.fat, of `kilobytes` (360, 720, 1200, 1440, 2880).
void MakeImage(const std::filesystem::path& image, int kilobytes);
// Every entry mtools sees, hidden ones too, as "::/DIR/name" -> the
// attribute letters it shows ("A", "AR", "HR", "" for a directory).
std::map<std::string, std::string> ImageEntries(const std::filesystem::path& image);
// The files mtools lists in the root, in the order the directory holds them.
std::vector<std::string> ImageRootFiles(const std::filesystem::path& image);
// A file's bytes as mcopy extracts them.
std::string ImageFile(const std::filesystem::path& image, const std::string& path);
// Every file and folder of the image copied into `directory` by mcopy.
void ExtractImage(const std::filesystem::path& image, const std::filesystem::path& directory);
// Puts a host file on the image under `path` ("::/Sub/name").
void PutOnImage(const std::filesystem::path& image, const std::filesystem::path& file,
                const std::string& path);

}  // namespace qvtest
