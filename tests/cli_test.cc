// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "tool_messages.h"

namespace pellucor {
namespace {

using testing::Bytes;
using testing::closing;
using testing::inputError;
using testing::kUsage;
using testing::noGuideClosing;
using testing::readError;
using testing::romError;
using testing::shortWarning;
using testing::signatureWarning;
using testing::unconfirmed;
using testing::readFileBytes;
using testing::ToolResult;
using testing::writeFileBytes;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// What a terminal shows of `text`: its output processing puts a CR before each LF.
std::string throughTerminal(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return shown;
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
      {"one.nes", {'N'}, true, true},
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
// Permission bits bind only a user without privileges, so as root the tool runs as nobody. A
// folder the user may write but not read takes the outputs, but cannot be opened to sync them:
// each is in place, with a warning.
TEST_F(CliTest, NamesTheUserMayNotWrite) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string out;
    bool replaced;  // the earlier first guide by the new one
  };
  const std::string dir = dir_.path();
  const Case cases[] = {
      {"read-only file at the first guide name",
       [&] {
         writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'});
         chmod(dir_.file("original_guide.txt").c_str(), 0444);
       },
       "Error opening original_guide.txt\n" + closing("Kestrova_123.nes.txt"), false},
      {"read-only directory",
       [&] {
         writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'});
         chmod(dir.c_str(), 0555);
       },
       "Error opening original_guide.txt\n" + romError("Kestrova_123.nes") +
           "Error opening Kestrova_123.nes.txt\n" + noGuideClosing("Kestrova_123.nes.txt"),
       false},
      {"directory that may be written but not read",
       [&] {
         writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'});
         chmod(dir_.file("original_guide.txt").c_str(), 0666);
         chmod(dir.c_str(), 0333);
       },
       unconfirmed("original_guide.txt") + unconfirmed("Kestrova_123.nes") +
           unconfirmed("Kestrova_123.nes.txt") + closing("Kestrova_123.nes.txt"),
       true},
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
    EXPECT_EQ(file("original_guide.txt"), c.replaced ? original_guide_ : "old");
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
    bool nonblocking;
    std::function<void(testing::ToolProcess&)> press;
  };
  const auto typeKey = [](testing::ToolProcess& tool) { tool.type("k"); };
  const Case cases[] = {
      {"one byte of piped input", testing::Stdin::kPipe, false, false, typeKey},
      {"the end of piped input", testing::Stdin::kPipe, false, false,
       [](testing::ToolProcess& tool) { tool.closeInput(); }},
#ifndef _WIN32
      {"a key on the terminal, the messages in a pipe", testing::Stdin::kTerminal, true, false,
       typeKey},
      // Non-blocking input has nothing to read yet, and must be waited on all the same.
      {"one byte of a non-blocking pipe", testing::Stdin::kPipe, false, true, typeKey},
      {"the end of a non-blocking pipe", testing::Stdin::kPipe, false, true,
       [](testing::ToolProcess& tool) { tool.closeInput(); }},
      {"a key on a non-blocking terminal", testing::Stdin::kTerminal, false, true, typeKey},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : dir_.list()) {
      if (name != "game.nes") fs::remove(dir_.file(name));
    }
    testing::ToolOptions options = seed123Run(c.stdin_kind);
    options.stdout_to_pipe = c.stdout_to_pipe;
    options.stdin_nonblocking = c.nonblocking;
    testing::ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(tool.running()) << "the tool ended without its key";
    c.press(tool);
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    const bool on_terminal = c.stdin_kind == testing::Stdin::kTerminal && !c.stdout_to_pipe;
    EXPECT_EQ(r.out, on_terminal ? throughTerminal(closing("Kestrova_123.nes.txt"))
                                 : closing("Kestrova_123.nes.txt"));
  }
}

#ifndef _WIN32
// The settings of a terminal, every flag and control character.
bool sameTerminalSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// What is left unread on the terminal `fd` for the next program. Switches it to raw input.
std::string leftOnTerminal(int fd) {
  termios raw{};
  if (tcgetattr(fd, &raw) != 0) return "(no terminal)";
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 1;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return "(no terminal)";
  std::string left;
  char buffer[64];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    left.append(buffer, static_cast<std::size_t>(n));
  }
  return left;
}

// The signals that end a process by default and can be caught, as `kill` sends them.
const int kEndingSignals[] = {SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGRTMIN};
#endif

// Any key ends the wait, Ctrl-C among them, and all of it: the bytes of an arrow key, a function
// key or a letter in UTF-8 are taken together, so nothing is left for the shell. The run ends
// normally, the terminal exactly as it was.
TEST_F(CliTest, OnATerminalOneKeyWithoutEnterOrEcho) {
#ifdef _WIN32
  GTEST_SKIP() << "a console cannot be attached to the tool and typed into from a test here";
#else
  // Each key as the terminal sends it: in one piece, or (over a slow line) in pieces a few
  // hundredths of a second apart.
  const std::pair<const char*, std::vector<std::string>> keys[] = {
      {"a letter", {"k"}},
      {"Ctrl-C", {"\x03"}},
      {"an arrow key", {"\x1b[A"}},
      {"a function key", {"\x1bOP"}},
      {"Delete", {"\x1b[3~"}},
      {"a letter in UTF-8", {"\xc3\xa9"}},
      {"an arrow key over a slow line", {"\x1b", "[", "A"}},
  };
  for (const auto& [what, pieces] : keys) {
    SCOPED_TRACE(what);
    testing::ToolProcess tool(seed123Run(testing::Stdin::kTerminal));
    termios before{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(tool.running()) << "the tool ended without a key";
    termios waiting{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &waiting), 0);
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u);

    for (const std::string& piece : pieces) {  // no Enter
      if (&piece != &pieces.front()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      tool.type(piece);
    }
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    const std::string prompt = "(Press any key to quit.)";
    EXPECT_EQ(r.out.substr(r.out.find(prompt) + prompt.size()), "\r\n") << "the key was echoed";
    termios after{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
    EXPECT_TRUE(sameTerminalSettings(after, before));
    EXPECT_EQ(leftOnTerminal(tool.terminal()), "");
  }
#endif
}

#ifndef _WIN32
// A signal during the key wait ends the tool by that signal, and the terminal is put back.
TEST_F(CliTest, SignalAtTheKeyWaitRestoresTheTerminal) {
  for (const int signal_number : kEndingSignals) {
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
    EXPECT_TRUE(sameTerminalSettings(after, before));
    // The outputs were complete before the wait, and stay.
    EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  }
}

// A signal that was ignored when the tool started (nohup, a job in the background) stays
// ignored: the run goes on to its key as if nothing had come.
TEST_F(CliTest, SignalIgnoredAtTheStartStaysIgnored) {
  for (const int signal_number : {SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(strsignal(signal_number));
    testing::ToolOptions options = seed123Run(testing::Stdin::kPipe);
    options.ignored_signals = {signal_number};
    testing::ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    tool.sendSignal(signal_number);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(tool.running()) << "the signal ended the run";
    tool.type("k");
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  }
}

// A signal in the middle of the copy: the copy's temporary goes, the earlier file stays, the
// shell sees the signal, and a terminal that the run never changed keeps its settings.
TEST_F(CliTest, SignalDuringTheCopyLeavesNoTemporary) {
  // Sparse, so it costs no room here, but several GiB to copy: the signal lands mid-copy.
  ASSERT_TRUE(writeFileBytes(dir_.file("big.nes"), image_));
  fs::resize_file(dir_.file("big.nes"), std::uintmax_t{4} << 30);
  for (const testing::Stdin stdin_kind : {testing::Stdin::kNull, testing::Stdin::kTerminal}) {
    for (const int signal_number : kEndingSignals) {
      SCOPED_TRACE(strsignal(signal_number));
      SCOPED_TRACE(stdin_kind == testing::Stdin::kNull ? "input from /dev/null" : "on a terminal");
      ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), {'o', 'l', 'd'}));
      testing::ToolOptions options = seed123Run(stdin_kind);
      options.args = {"big.nes", "123"};
      options.stdout_to_pipe = true;
      testing::ToolProcess tool(options);
      termios before{};
      if (stdin_kind == testing::Stdin::kTerminal) {
        ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
      }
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
      if (stdin_kind == testing::Stdin::kTerminal) {
        termios after{};
        ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
        EXPECT_TRUE(sameTerminalSettings(after, before));
      }
    }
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

// Standard input closed (`<&-`): the image then gets descriptor 0, which is a descriptor like any
// other; the run is whole, and it does not wait, as there is nothing to read a key from.
TEST_F(CliTest, ClosedStandardInput) {
  const ToolResult r = testing::ToolProcess(seed123Run(testing::Stdin::kClosed)).finish(10);
  EXPECT_TRUE(r.exited) << "the tool did not end by itself";
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
}

// The tool under strace, which makes chosen system calls fail or wait as the kernel would never
// do on demand. Installed by the project's test script.
class TracedCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (access(kStrace, X_OK) != 0) GTEST_SKIP() << kStrace << " is missing";
    // Earlier files at every output name, to see which were replaced.
    for (const char* name : {"original_guide.txt", "Kestrova_123.nes", "Kestrova_123.nes.txt"}) {
      ASSERT_TRUE(writeFileBytes(dir_.file(name), {'o', 'l', 'd'}));
    }
  }

  // `pellucor game.nes 123` under strace with `strace_args`.
  testing::ToolOptions tracedRun(const std::vector<std::string>& strace_args) const {
    testing::ToolOptions options = seed123Run(testing::Stdin::kNull);
    options.executable = kStrace;
    // A sanitized build's leak check cannot work under a tracer; the untraced runs keep it.
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    const std::string earlier = asan_options != nullptr && *asan_options != '\0'
                                    ? std::string(asan_options) + ":"
                                    : std::string();
    options.args = {"-o", "/dev/null", "-qq", "-E", "ASAN_OPTIONS=" + earlier + "detect_leaks=0"};
    options.args.insert(options.args.end(), strace_args.begin(), strace_args.end());
    // strace runs here by itself and starts the tool, under its emulator where it has one.
    options.emulator = {};
    const std::vector<std::string> emulator = testing::toolEmulator();
    options.args.insert(options.args.end(), emulator.begin(), emulator.end());
    options.args.insert(options.args.end(), {testing::toolExecutable(), "game.nes", "123"});
    return options;
  }

  // The count of calls of `syscall` in a run up to and including the first whose line (with
  // descriptors shown as paths) holds `text`; 0 when none does. Runs are alike, so the same call
  // has the same count in the next run.
  int callNumber(const std::string& syscall, const std::string& text) {
    const testing::TempDir scratch;  // not the run's folder, whose names the tests look at
    testing::ToolOptions options = tracedRun({"-y", "-e", "trace=" + syscall});
    options.args[1] = scratch.file("strace.log");
    const ToolResult r = testing::runTool(options);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::istringstream lines(asText(readFileBytes(scratch.file("strace.log"))));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(syscall + "(", 0) != 0) continue;
      ++number;
      if (line.find(text) != std::string::npos) return number;
    }
    return 0;
  }

  void expectNoTemporary() {
    for (const std::string& name : dir_.list()) {
      EXPECT_NE(name[0], '.') << name;
    }
  }

  static constexpr const char* kStrace = "/usr/bin/strace";
};

// A failed sync of a file's data, or a failed close, leaves the earlier file; once the rename is
// done, a folder that cannot be synced or closed leaves the new file in place with a warning,
// and the guide at its name counts as created. Either way the status says that not all is well.
TEST_F(TracedCliTest, SyncOrCloseFails) {
  const std::string dir = dir_.path();
  struct Case {
    const char* what;
    std::function<std::vector<std::string>()> strace_args;
    std::string out;
    std::vector<bool> replaced;  // original_guide.txt, Kestrova_123.nes, Kestrova_123.nes.txt
  };
  const Case cases[] = {
      {"every file's data sync fails",
       [] { return std::vector<std::string>{"-e", "inject=fdatasync:error=EIO"}; },
       "Error writing original_guide.txt\n" + romError("Kestrova_123.nes") +
           "Error writing Kestrova_123.nes.txt\n" + noGuideClosing("Kestrova_123.nes.txt"),
       {false, false, false}},
      {"the close of the patched copy's temporary fails",
       [this] {
         const int number = callNumber("close", "/.Kestrova_123.nes.");
         EXPECT_GT(number, 0);
         return std::vector<std::string>{
             "-e", "inject=close:error=EIO:when=" + std::to_string(number)};
       },
       romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt"),
       {true, false, true}},
      {"every folder sync fails",
       [] { return std::vector<std::string>{"-e", "inject=fsync:error=EIO"}; },
       unconfirmed("original_guide.txt") + unconfirmed("Kestrova_123.nes") +
           unconfirmed("Kestrova_123.nes.txt") + closing("Kestrova_123.nes.txt"),
       {true, true, true}},
      {"the folder's close fails after the second guide's rename",
       [dir] {
         // The folder is closed once per output; the third close is the second guide's.
         return std::vector<std::string>{"-P", dir, "-e", "inject=close:error=EIO:when=3"};
       },
       unconfirmed("Kestrova_123.nes.txt") + closing("Kestrova_123.nes.txt"),
       {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ToolOptions options = tracedRun(c.strace_args());
    for (const char* name : {"original_guide.txt", "Kestrova_123.nes", "Kestrova_123.nes.txt"}) {
      ASSERT_TRUE(writeFileBytes(dir_.file(name), {'o', 'l', 'd'}));
    }
    const ToolResult r = testing::runTool(options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("original_guide.txt"), c.replaced[0] ? original_guide_ : "old");
    EXPECT_TRUE(readFileBytes(dir_.file("Kestrova_123.nes")) ==
                (c.replaced[1] ? patchedImage() : Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(file("Kestrova_123.nes.txt"), c.replaced[2] ? patched_guide_ : "old");
    EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
    expectNoTemporary();
  }
}

// A signal that arrives while a temporary is being created, the file already made but its
// creation not yet returned (held there by strace), still has the temporary removed.
TEST_F(TracedCliTest, SignalWhileATemporaryIsCreated) {
  const struct {
    const char* temporary;
    int signal_number;
  } cases[] = {
      {".original_guide.txt.", SIGINT},
      {".Kestrova_123.nes.", SIGTERM},
      {".Kestrova_123.nes.txt.", SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.temporary);
    const int number = callNumber("openat", "\"" + std::string(c.temporary));
    ASSERT_GT(number, 0);
    testing::ToolProcess tracer(tracedRun(
        {"-e", "inject=openat:delay_exit=500000:when=" + std::to_string(number)}));
    bool created = false;
    for (int i = 0; i < 10000 && !created && tracer.running(); ++i) {
      for (const std::string& name : dir_.list()) created |= name.rfind(c.temporary, 0) == 0;
      if (!created) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(created) << "the temporary never showed";
    // The tool is strace's one child.
    std::ifstream children("/proc/" + std::to_string(tracer.pid()) + "/task/" +
                           std::to_string(tracer.pid()) + "/children");
    int tool_pid = 0;
    ASSERT_TRUE(children >> tool_pid) << "the tool's process cannot be found";
    ASSERT_EQ(kill(tool_pid, c.signal_number), 0);
    const ToolResult r = tracer.finish(20);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, c.signal_number);
    expectNoTemporary();
  }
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
