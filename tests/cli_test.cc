// The built tool, run in a scratch directory as a player runs it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "guide/guide_writer.h"
#include "guide/seed.h"
#include "rom/patched_image.h"
#include "image_builder.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace pellucor {
namespace {

using testing::Bytes;
using testing::readFileBytes;
using testing::ToolResult;
using testing::writeFileBytes;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

const char kUsage[] = "Use and Parameters: Pellucor (inputrom.nes) (seed, optional)\r\n";

std::string inputError(const std::string& path) {
  return "Error opening input ROM " + path +
         ". Make sure the filename is correct and that the file is not open in another process.\n";
}
std::string romError(const std::string& name) {
  return "Error opening " + name + " for output. Resulting ROM may not be randomized!\n";
}
std::string closing(const std::string& guide) {
  return "\n\nA guide has been created for you at " + guide + ".\r\n\r\n(Press any key to quit.)\n";
}
#ifndef _WIN32
std::string readError(const std::string& path) { return "Error reading input ROM " + path + ".\n"; }
#endif
std::string signatureWarning(const std::string& path) {
  return "Warning: " + path +
         " does not begin with the iNES signature; it may not be the game's ROM image, and the "
         "guides show whatever its bytes hold.\n";
}
std::string shortWarning(const std::string& path, std::size_t size) {
  return "Warning: " + path + " holds " + std::to_string(size) +
         " bytes, fewer than the 62915 that the game data needs; the guides show zeros for what "
         "is missing.\n";
}
std::string noGuideClosing(const std::string& guide) {
  return "\n\nNo guide could be created at " + guide + ".\r\n\r\n(Press any key to quit.)\n";
}

std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A guide file's text: the guide with the platform's line ends.
std::string textFile(const std::string& text) {
#ifdef _WIN32
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
#else
  return text;
#endif
}

// What lies at the name itself, a link there not followed.
fs::file_status statusAt(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec);
}

// A symbolic link `at` to `target`. False where this system or user may not make one (on
// Windows that takes a privilege).
bool makeSymlink(const std::string& target, const std::string& at) {
  std::error_code ec;
  fs::create_symlink(target, at, ec);
  return !ec;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileBytes(dir_.file("game.nes"), image_));
    RomTables tables;
    ASSERT_TRUE(testing::loadFromBytes(image_, tables));
    original_guide_ = textFile(guideFor(tables));
    applyFixedPatch(tables);
    patched_guide_ = textFile(guideFor(tables));
  }

  static std::string guideFor(const RomTables& tables) {
    std::ostringstream out;
    renderGuide(out, tables);
    return out.str();
  }

  ToolResult run(const std::vector<std::string>& args, long file_size_limit = -1) {
    ToolResult result = testing::runTool(dir_.path(), args, file_size_limit);
    EXPECT_TRUE(result.exited) << "the tool did not end by itself";
    EXPECT_EQ(result.err, "") << "nothing belongs on standard error";
    return result;
  }

  // `pellucor game.nes 123` in the test's directory.
  testing::ToolOptions seed123Run(testing::Stdin stdin_kind) const {
    testing::ToolOptions options;
    options.cwd = dir_.path();
    options.args = {"game.nes", "123"};
    options.stdin_kind = stdin_kind;
    return options;
  }

  std::string file(const std::string& name) const { return asText(readFileBytes(dir_.file(name))); }

  // The patched image: the input with enemy record 24's first eight bytes replaced.
  Bytes patchedImage() const {
    Bytes expected = image_;
    const Bytes patch = {0x6E, 0x46, 0xD2, 0x20, 0xFF, 0x00, 0xFF, 0xFF};
    std::copy(patch.begin(), patch.end(), expected.begin() + 24539);
    return expected;
  }

  testing::TempDir dir_;
  const Bytes image_ = testing::sampleImage();
  std::string original_guide_, patched_guide_;  // as the guide files hold them
};

TEST_F(CliTest, NoArgumentsPrintsUsage) {
  const ToolResult r = run({});
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(dir_.list(), Names{"game.nes"});
}

TEST_F(CliTest, InputThatCannotBeOpened) {
  ASSERT_TRUE(fs::create_directory(dir_.file("folder.nes")));
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'}));
  for (const char* path : {"missing.nes", "folder.nes"}) {
    SCOPED_TRACE(path);
    const ToolResult r = run({path, "123"});
    EXPECT_EQ(r.out, inputError(path));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir_.list(), (Names{"folder.nes", "game.nes", "original_guide.txt"}));
    EXPECT_EQ(file("original_guide.txt"), "old");
  }
}

TEST_F(CliTest, FullRunWritesThePatchedCopyAndBothGuides) {
#ifdef _WIN32
  const ToolResult r = run({"game.nes", "123"});
#else
  const mode_t saved_umask = umask(027);
  const ToolResult r = run({"game.nes", "123"});
  umask(saved_umask);
#endif

  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes", "original_guide.txt"}));
  EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
#ifdef _WIN32
  // Ordinary files: not read-only, not hidden like the temporaries.
  for (const char* name : {"Kestrova_123.nes", "Kestrova_123.nes.txt", "original_guide.txt"}) {
    const DWORD attributes = GetFileAttributesA(dir_.file(name).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u) << name;
  }
#else
  // Outputs are ordinary new files, not private temporaries.
  for (const char* name : {"Kestrova_123.nes", "Kestrova_123.nes.txt", "original_guide.txt"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir_.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
  }
#endif
}

TEST_F(CliTest, GuidesDifferOnlyInEnemy24) {
  run({"game.nes", "123"});
  std::istringstream a(file("original_guide.txt")), b(file("Kestrova_123.nes.txt"));
  std::vector<std::string> differing;
  for (std::string la, lb; std::getline(a, la) && std::getline(b, lb);) {
    if (la != lb) differing.push_back(lb);
  }
  // What getline leaves of a line end: nothing, or the CR of a CR LF.
  const std::string line_end = textFile("\n");
  const std::string rest = line_end.substr(0, line_end.size() - 1);
  EXPECT_EQ(differing, Names{"           Golem: 210 110  70 255 255" + rest});
}

// An image that is not the game's is still worked on as it is, with a warning before the guides:
// the files are the ones any image gets, the status as for any complete run.
TEST_F(CliTest, WarnsAboutImagesThatAreNotTheGame) {
  Bytes random(testing::kGameImageSize);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : random) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  random[0] = 'X';  // whatever the generator gives, not the signature
  Bytes truncated = image_;
  truncated.resize(30000);
  struct Case {
    const char* name;
    Bytes image;
    bool signature_warning;
    bool short_warning;
  };
  const Case cases[] = {
      {"empty.nes", {}, true, true},
      {"short.nes", truncated, false, true},
      {"random.bin", random, true, false},
      {"game.nes", image_, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(dir_.file(c.name), c.image));
    RomTables tables;
    ASSERT_TRUE(testing::loadFromBytes(c.image, tables));
    const std::string original = textFile(guideFor(tables));
    applyFixedPatch(tables);
    const Bytes copy = pellucor::patchedImage(c.image.data(), c.image.size(), tables);

    const ToolResult r = run({c.name, "123"});
    std::string expected;
    if (c.signature_warning) expected += signatureWarning(c.name);
    if (c.short_warning) expected += shortWarning(c.name, c.image.size());
    EXPECT_EQ(r.out, expected + closing("Kestrova_123.nes.txt"));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(readFileBytes(dir_.file(c.name)), c.image);
    EXPECT_EQ(file("original_guide.txt"), original);
    EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), copy);
    EXPECT_EQ(file("Kestrova_123.nes.txt"), textFile(guideFor(tables)));
  }
}

TEST_F(CliTest, ExtraArgumentsChangeNothing) {
  const ToolResult r = run({"game.nes", "-7", "more", "and more"});
  EXPECT_EQ(r.out, closing("Kestrova_-7.nes.txt"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_-7.nes")), patchedImage());
}

TEST_F(CliTest, WithoutSeedTextTheClockNamesTheOutputs) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const ToolResult r = run({"game.nes"});
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_EQ(r.exit_status, 0);
  const std::string early = buildOutputName(seedFromSeconds(before));
  const std::string late = buildOutputName(seedFromSeconds(after));
  const std::string name = r.out == closing(early + ".txt") ? early : late;
  EXPECT_EQ(r.out, closing(name + ".txt"));
  EXPECT_EQ(readFileBytes(dir_.file(name)), patchedImage());
}

TEST_F(CliTest, EarlierFilesAtTheNamesAreReplacedWhole) {
  ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), Bytes(200000, 0x77)));
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), Bytes(9000, 'x')));
  ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes.txt"), Bytes(9000, 'y')));
  const ToolResult r = run({"game.nes", "123"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
}

TEST_F(CliTest, SymbolicLinkAtAnOutputNameIsReplacedNotFollowed) {
  ASSERT_TRUE(writeFileBytes(dir_.file("elsewhere.bin"), {'k', 'e', 'e', 'p'}));
  if (!makeSymlink("elsewhere.bin", dir_.file("Kestrova_123.nes"))) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  ASSERT_TRUE(makeSymlink("no/such/place", dir_.file("original_guide.txt")));
  const ToolResult r = run({"game.nes", "123"});
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(file("elsewhere.bin"), "keep");
  for (const char* name : {"Kestrova_123.nes", "original_guide.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(statusAt(dir_.file(name)))) << name;
  }
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
}

// One output name is held by a directory: that output fails with its line, the others are written.
struct HeldNameCase {
  const char* name;
  std::string out;
};

TEST_F(CliTest, OutputNameHeldByADirectory) {
  const HeldNameCase cases[] = {
      {"original_guide.txt",
       "Error opening original_guide.txt\n" + closing("Kestrova_123.nes.txt")},
      {"Kestrova_123.nes", romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt")},
      {"Kestrova_123.nes.txt",
       "Error opening Kestrova_123.nes.txt\n" + noGuideClosing("Kestrova_123.nes.txt")},
  };
  for (const HeldNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ASSERT_TRUE(writeFileBytes(dir.file("game.nes"), image_));
    ASSERT_TRUE(fs::create_directory(dir.file(c.name)));
    const ToolResult r = testing::runTool(dir.path(), {"game.nes", "123"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.list(), (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes",
                                 "original_guide.txt"}));
    EXPECT_TRUE(fs::is_directory(statusAt(dir.file(c.name))));
    EXPECT_EQ(readFileBytes(dir.file("game.nes")), image_);
  }
}

// The input image is reachable under an output name: that output is skipped with its line, the
// input stays as it was, and the run goes on.
struct InputAtOutputCase {
  const char* what;
  std::function<bool(const testing::TempDir&)> arrange;  // false: cannot be arranged here
  std::vector<std::string> args;
  std::string input;  // where the input image lies
  std::string out;
};

TEST_F(CliTest, OutputNameThatIsTheInputIsNeverWritten) {
  const InputAtOutputCase cases[] = {
      {"input named like the output ROM",
       [](const testing::TempDir&) { return true; },
       {"Kestrova_5.nes", "5"},
       "Kestrova_5.nes",
       romError("Kestrova_5.nes") + closing("Kestrova_5.nes.txt")},
      {"input given by another path text",
       [](const testing::TempDir&) { return true; },
       {"./Kestrova_5.nes", "5"},
       "Kestrova_5.nes",
       romError("Kestrova_5.nes") + closing("Kestrova_5.nes.txt")},
      {"output ROM name a symbolic link to the input",
       [](const testing::TempDir& d) { return makeSymlink("game.nes", d.file("Kestrova_5.nes")); },
       {"game.nes", "5"},
       "game.nes",
       romError("Kestrova_5.nes") + closing("Kestrova_5.nes.txt")},
      {"first guide name a hard link to the input",
       [](const testing::TempDir& d) {
         std::error_code ec;
         fs::create_hard_link(d.file("game.nes"), d.file("original_guide.txt"), ec);
         return !ec;
       },
       {"game.nes", "5"},
       "game.nes",
       "Error opening original_guide.txt\n" + closing("Kestrova_5.nes.txt")},
      {"output guide name a symbolic link to the input",
       [](const testing::TempDir& d) {
         return makeSymlink("game.nes", d.file("Kestrova_5.nes.txt"));
       },
       {"game.nes", "5"},
       "game.nes",
       "Error opening Kestrova_5.nes.txt\n" + noGuideClosing("Kestrova_5.nes.txt")},
  };
  for (const InputAtOutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    ASSERT_TRUE(writeFileBytes(dir.file(c.input), image_));
    if (!c.arrange(dir)) {
      std::printf("[   NOTE   ] skipped \"%s\": cannot be arranged here\n", c.what);
      continue;
    }
    const ToolResult r = testing::runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFileBytes(dir.file(c.input)), image_);
    // The other outputs are written; the second guide still shows the patched data.
    if (c.out.find("Kestrova_5.nes.txt\n") == std::string::npos) {
      EXPECT_EQ(asText(readFileBytes(dir.file("Kestrova_5.nes.txt"))), patched_guide_);
    }
    for (const std::string& name : dir.list())
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(CliTest, FailedWritesLeaveNothingBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file-size limit to make writes fail";
#endif
  // Earlier files at the names must survive a run that cannot replace them.
  ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), {'o', 'l', 'd', 'r'}));
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd', 'g'}));
  const Names names = {"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes",
                       "original_guide.txt"};

  // Room for the guides but not for the image copy.
  ToolResult r = run({"game.nes", "123"}, 70000);
  EXPECT_EQ(r.out, romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir_.list(), names);
  EXPECT_EQ(file("Kestrova_123.nes"), "oldr");
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);

  // Room for nothing: every output fails, and what was there stays.
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd', 'g'}));
  r = run({"game.nes", "123"}, 1000);
  EXPECT_EQ(r.out, "Error writing original_guide.txt\n" + romError("Kestrova_123.nes") +
                       "Error writing Kestrova_123.nes.txt\n" +
                       noGuideClosing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir_.list(), names);
  EXPECT_EQ(file("Kestrova_123.nes"), "oldr");
  EXPECT_EQ(file("original_guide.txt"), "oldg");
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
  EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
}

#ifdef _WIN32
// The read-only attribute binds every user, so the tool runs as the test's own user.
TEST_F(CliTest, NamesTheUserMayNotWrite) {
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'}));
  fs::permissions(dir_.file("original_guide.txt"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ASSERT_NE(GetFileAttributesA(dir_.file("original_guide.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
            0u);
  const ToolResult r = run({"game.nes", "123"});
  EXPECT_EQ(r.out, "Error opening original_guide.txt\n" + closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(file("original_guide.txt"), "old");
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes", "original_guide.txt"}));
}

// A file that another program holds open, sharing nothing, cannot be replaced: each output
// fails with its line, the run goes on, and the files stay as they were.
TEST_F(CliTest, OutputsHeldOpenByAnotherProgram) {
  const Names outputs = {"Kestrova_123.nes", "Kestrova_123.nes.txt", "original_guide.txt"};
  std::vector<HANDLE> held;
  for (const std::string& name : outputs) {
    ASSERT_TRUE(writeFileBytes(dir_.file(name), {'o', 'l', 'd'}));
    const HANDLE h = CreateFileA(dir_.file(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    held.push_back(h);
  }
  const ToolResult r = run({"game.nes", "123"});
  // Closed before the checks: an open file can be neither read here nor removed afterwards.
  for (const HANDLE h : held) CloseHandle(h);
  EXPECT_EQ(r.out, "Error writing original_guide.txt\n" + romError("Kestrova_123.nes") +
                       "Error writing Kestrova_123.nes.txt\n" +
                       noGuideClosing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 1);
  for (const std::string& name : outputs) EXPECT_EQ(file(name), "old") << name;
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes", "original_guide.txt"}));
  EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
}
#else
// Permission bits bind only a user without privileges, so as root the tool runs as nobody.
TEST_F(CliTest, NamesTheUserMayNotWrite) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string out;
  };
  const std::string dir = dir_.path();
  const Case cases[] = {
      {"read-only file at the first guide name",
       [&] {
         writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'});
         chmod(dir_.file("original_guide.txt").c_str(), 0444);
       },
       "Error opening original_guide.txt\n" + closing("Kestrova_123.nes.txt")},
      {"read-only directory",
       [&] {
         writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'});
         chmod(dir.c_str(), 0555);
       },
       "Error opening original_guide.txt\n" + romError("Kestrova_123.nes") +
           "Error opening Kestrova_123.nes.txt\n" + noGuideClosing("Kestrova_123.nes.txt")},
  };
  ASSERT_EQ(chmod(dir_.file("game.nes").c_str(), 0644), 0);
  // The build tree may lie where nobody cannot reach; a copy of the tool in a scratch folder can.
  testing::TempDir bin;
  const std::string tool = bin.file("pellucor");
  ASSERT_TRUE(writeFileBytes(tool, readFileBytes(testing::toolExecutable())));
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : dir_.list()) {
      if (name != "game.nes") {
        ASSERT_EQ(std::remove(dir_.file(name).c_str()), 0) << name;
      }
    }
    chmod(dir.c_str(), 0777);  // open to nobody, unless the case closes it
    c.arrange();
    testing::ToolOptions options = seed123Run(testing::Stdin::kNull);
    options.executable = tool;
    options.unprivileged = true;
    const ToolResult r = testing::runTool(options);
    chmod(dir.c_str(), 0700);
    if ((r.exit_status == testing::kChdirFailed || r.exit_status == testing::kExecFailed) &&
        r.out.empty()) {
      GTEST_SKIP() << "an unprivileged user cannot reach " << dir << " or " << tool;
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("original_guide.txt"), "old");
    EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
    for (const std::string& name : dir_.list()) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}
#endif

// The wait ends only with its key: one byte of piped input, the end of that input, or a key on
// the terminal while the messages go elsewhere. Each run then ends normally.
TEST_F(CliTest, WaitEndsWithOneKey) {
  struct Case {
    const char* what;
    testing::Stdin stdin_kind;
    bool stdout_to_pipe;
    std::function<void(testing::ToolProcess&)> press;
  };
  const Case cases[] = {
      {"one byte of piped input", testing::Stdin::kPipe, false,
       [](testing::ToolProcess& tool) { tool.type("x"); }},
      {"the end of piped input", testing::Stdin::kPipe, false,
       [](testing::ToolProcess& tool) { tool.closeInput(); }},
#ifndef _WIN32
      {"a key on the terminal, the messages in a pipe", testing::Stdin::kTerminal, true,
       [](testing::ToolProcess& tool) { tool.type("k"); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : dir_.list()) {
      if (name != "game.nes") fs::remove(dir_.file(name));
    }
    testing::ToolOptions options = seed123Run(c.stdin_kind);
    options.stdout_to_pipe = c.stdout_to_pipe;
    testing::ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)\n", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(tool.running()) << "the tool ended without its key";
    c.press(tool);
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  }
}

// Any key ends the wait, Ctrl-C among them: the run ends normally, the terminal as it was.
TEST_F(CliTest, OnATerminalOneKeyWithoutEnterOrEcho) {
#ifdef _WIN32
  GTEST_SKIP() << "a console cannot be attached to the tool and typed into from a test here";
#else
  for (const std::string key : {"k", "\x03"}) {
    SCOPED_TRACE(key == "k" ? "a letter" : "Ctrl-C");
    testing::ToolProcess tool(seed123Run(testing::Stdin::kTerminal));
    termios before{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(tool.running()) << "the tool ended without a key";
    termios waiting{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &waiting), 0);
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u);

    tool.type(key);  // no Enter
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    const std::string prompt = "(Press any key to quit.)";
    EXPECT_EQ(r.out.substr(r.out.find(prompt) + prompt.size()), "\r\n") << "the key was echoed";
    termios after{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  }
#endif
}

#ifndef _WIN32
// A signal during the key wait ends the tool by that signal, and the terminal is put back.
TEST_F(CliTest, SignalAtTheKeyWaitRestoresTheTerminal) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    testing::ToolProcess tool(seed123Run(testing::Stdin::kTerminal));
    termios before{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(tool.running());
    tool.sendSignal(signal_number);
    const ToolResult r = tool.finish(10);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, signal_number);
    termios after{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    // The outputs were complete before the wait, and stay.
    EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  }
}

// A signal in the middle of the copy: the copy's temporary goes, the earlier file stays, and
// the shell sees the signal.
TEST_F(CliTest, SignalDuringTheCopyLeavesNoTemporary) {
  // Sparse, so it costs no room here, but several GiB to copy: the signal lands mid-copy.
  ASSERT_TRUE(writeFileBytes(dir_.file("big.nes"), image_));
  fs::resize_file(dir_.file("big.nes"), std::uintmax_t{4} << 30);
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), {'o', 'l', 'd'}));
    testing::ToolOptions options = seed123Run(testing::Stdin::kNull);
    options.args = {"big.nes", "123"};
    testing::ToolProcess tool(options);
    bool copying = false;
    for (int i = 0; i < 20000 && !copying && tool.running(); ++i) {
      for (const std::string& name : dir_.list()) {
        copying |= name.rfind(".Kestrova_123.nes.", 0) == 0;
      }
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!copying) {
      GTEST_SKIP() << "the copy ended before it could be seen: this file system copies fast";
    }
    tool.sendSignal(signal_number);
    const ToolResult r = tool.finish(20);
    EXPECT_FALSE(r.exited) << "the copy was over before the signal";
    EXPECT_EQ(r.signal, signal_number);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_.list(),
              (Names{"Kestrova_123.nes", "big.nes", "game.nes", "original_guide.txt"}));
    EXPECT_EQ(file("Kestrova_123.nes"), "old");
  }
}

// Inputs that are not ordinary files hold no image: refused at once, never waited on.
TEST_F(CliTest, InputsThatAreNotOrdinaryFiles) {
  ASSERT_EQ(mkfifo(dir_.file("fifo.nes").c_str(), 0600), 0);  // no writer: an open would wait
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'}));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir_.file("socket.nes");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  // The name stays in the folder once the socket is closed, and it is a socket still.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_GE(listener, 0);
  const int bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(listener);
  ASSERT_EQ(bound, 0);
  const Names before = dir_.list();
  for (const char* path : {"fifo.nes", "socket.nes", "/dev/zero", "/dev/urandom", "/dev/null"}) {
    SCOPED_TRACE(path);
    const ToolResult r = run({path, "123"});
    EXPECT_EQ(r.out, inputError(path));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(dir_.list(), before);
    EXPECT_EQ(file("original_guide.txt"), "old");
  }
}

// An ordinary file whose reads fail: the process's own memory, whose first pages are never
// mapped. Nothing is written and nothing earlier is touched.
TEST_F(CliTest, InputWhoseReadsFail) {
  struct stat st {};
  if (stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode)) {
    GTEST_SKIP() << "no /proc/self/mem here";
  }
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'}));
  const ToolResult r = run({"/proc/self/mem", "123"});
  EXPECT_EQ(r.out, readError("/proc/self/mem"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir_.list(), (Names{"game.nes", "original_guide.txt"}));
  EXPECT_EQ(file("original_guide.txt"), "old");
}

// Nobody reads the messages: the run still writes everything, and says so by its status.
TEST_F(CliTest, ClosedStandardOutput) {
  testing::ToolOptions options = seed123Run(testing::Stdin::kNull);
  options.stdout_closed = true;
  const ToolResult r = testing::runTool(options);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
}

// A short input copies in full, but a block lies past the file-size limit: the write-back fails.
TEST_F(CliTest, BlockPastTheFileSizeLimit) {
  ASSERT_TRUE(writeFileBytes(dir_.file("short.nes"), Bytes(image_.begin(), image_.begin() + 100)));
  const ToolResult r = run({"short.nes", "123"}, 30000);
  EXPECT_EQ(r.out, shortWarning("short.nes", 100) + romError("Kestrova_123.nes") +
                       closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes.txt", "game.nes", "original_guide.txt", "short.nes"}));
}
#endif

}  // namespace
}  // namespace pellucor
