// The same random runs onto a host folder and onto a diskette image: the
// two drives must end the same (names, bytes, what was moved away, the exit
// code), and fsck.fat must find nothing to mend on the image. Files of random
// sizes with short, long, accented and many-dotted names; random existing
// targets; random /V /M /S /K /B.
//
// QV_SEED fixes the first run's seed; QV_LONG_TESTS=1 runs ten times as many.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/text/letter_case.h"
#include "support/fat_tools.h"
#include "support/qv_run.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Folded name -> size and hash of the bytes: a difference reads short.
using Files = std::map<std::string, std::string>;

std::string Fingerprint(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>{}(bytes));
}

Files FolderFiles(const fs::path& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[qv::FoldNameCase(entry.path().filename().string())] =
          Fingerprint(ReadFile(entry.path()));
    }
  }
  return files;
}

std::string Describe(const Files& files) {
  std::string text;
  for (const auto& [name, bytes] : files)
    text += "  " + name + " (" + std::to_string(bytes.size()) + ")\n";
  return text;
}

class RandomRun {
 public:
  explicit RandomRun(uint64_t seed) : random_(seed) {}

  std::string Name() {
    static const char* const stems[] = {
        "NOTES",  "report", "Größe été", "a.b.c", "Data File", "x", "LONGER NAME THAN EIGHT",
        "résumé", "~tilde", "Sp ace"};
    static const char* const extensions[] = {".TXT", ".txt", ".dat", "", ".jpeg", ".Doc"};
    return std::string(stems[random_() % 10]) + std::to_string(random_() % 40) +
           extensions[random_() % 6];
  }

  // Writes the same files into both source folders, and the same existing
  // targets into the host target and onto the image (through qv).
  void Build(QvRun& qv, const fs::path& image) {
    const fs::path c = qv.Drive('C');
    std::set<std::string> folded;
    const size_t count = 1 + random_() % 20;
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
      const std::string name = Name();
      if (!folded.insert(qv::FoldNameCase(name)).second) continue;
      size_t size = random_() % 3 == 0 ? random_() % 600 : random_() % 90000;
      if (total + size > 1000000) size = 0;
      total += size;
      const std::string bytes = Pattern(size, static_cast<unsigned>(random_()));
      WriteFile(c / "host-src" / name, bytes);
      WriteFile(c / "image-src" / name, bytes);
      if (random_() % 3 == 0) {
        // An existing target, sometimes spelled in other letter case.
        std::string there = random_() % 2 ? name : qv::DosUpper(name);
        WriteFile(c / "old" / there, Pattern(random_() % 5000, 7));
      }
    }
    fs::create_directories(c / "old");
    fs::create_directories(c / "host-dst");
    fs::copy(c / "old", c / "host-dst");
    QvRun seed;
    seed.MapDrive('C', c);
    seed.MapDrive('A', image);
    if (!fs::is_empty(c / "old")) {
      ASSERT_EQ(seed.Run({"C:\\old\\*.*", "A:\\", "/k"}), 0) << seed.Text();
    }
  }

  std::vector<std::string> Options() {
    std::vector<std::string> options;
    static const char* const modes[] = {"/S", "/K", "/B"};
    options.push_back(modes[random_() % 3]);
    if (random_() % 2) options.push_back("/M");
    if (random_() % 2) options.push_back("/V");
    if (random_() % 3 == 0) options.push_back("/0");
    std::shuffle(options.begin(), options.end(), random_);
    return options;
  }

 private:
  std::mt19937_64 random_;
};

uint64_t FirstSeed() {
  const char* value = getenv("QV_SEED");
  return value && *value ? std::strtoull(value, nullptr, 10) : std::random_device{}();
}

TEST(ImageDifferential, AnImageEndsLikeAHostFolder) {
  const std::string missing = MissingFatTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const char* longRun = getenv("QV_LONG_TESTS");
  const int runs = longRun && std::string(longRun) == "1" ? 300 : 30;
  const uint64_t first = FirstSeed();
  for (int k = 0; k < runs; ++k) {
    const uint64_t seed = first + static_cast<uint64_t>(k);
    SCOPED_TRACE("QV_SEED=" + std::to_string(seed));
    QvRun qv;
    const fs::path c = qv.Drive('C');
    const fs::path image = c / "disk.img";
    RandomRun run(seed);
    run.Build(qv, image);
    if (HasFatalFailure()) return;
    const std::vector<std::string> options = run.Options();

    std::vector<std::string> toHost = {"C:\\host-src\\*.*", "C:\\host-dst"};
    std::vector<std::string> toImage = {"C:\\image-src\\*.*", "A:\\"};
    toHost.insert(toHost.end(), options.begin(), options.end());
    toImage.insert(toImage.end(), options.begin(), options.end());
    QvRun host;
    host.MapDrive('C', c);
    const int hostCode = host.Run(toHost);
    QvRun onImage;
    onImage.MapDrive('C', c);
    onImage.MapDrive('A', image);
    const int imageCode = onImage.Run(toImage);

    std::string words;
    for (const std::string& option : options) words += option + " ";
    SCOPED_TRACE("options " + words);
    EXPECT_EQ(imageCode, hostCode) << onImage.Text() << "---\n" << host.Text();
    if (fs::exists(image)) {
      const CommandResult fsck = CheckImage(image);
      ASSERT_EQ(fsck.exitCode, 0) << fsck.output;
      ExtractImage(image, c / "image-dst");
    }
    const Files onHost = FolderFiles(c / "host-dst");
    const Files onDisk = FolderFiles(c / "image-dst");
    ASSERT_TRUE(onDisk == onHost) << "image:\n"
                                  << Describe(onDisk) << "host:\n"
                                  << Describe(onHost);
    const Files imageSource = FolderFiles(c / "image-src");
    const Files hostSource = FolderFiles(c / "host-src");
    ASSERT_TRUE(imageSource == hostSource) << "left in the source, image run:\n"
                                           << Describe(imageSource) << "host run:\n"
                                           << Describe(hostSource);
  }
}

}  // namespace
}  // namespace qvtest
