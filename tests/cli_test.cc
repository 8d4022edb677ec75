// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The built tool, run in a scratch directory as a player runs it: what every system does alike.
// The tests of one system are in cli_posix_test.cc and cli_windows_test.cc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cli_fixture.h"
#include "guide/guide_change.h"
#include "guide/unnamed_codes.h"
#include "rom/patched_image.h"
#include "run/output_names.h"
#include "run/seed.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "test_image.h"
#include "tool_messages.h"

namespace pellucor::test {
namespace {

namespace fs = std::filesystem;

TEST_F(CliTest, NoArgumentsPrintsUsage) {
  const ToolResult r = run({});
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.exit_status, kExitUsage);
  EXPECT_EQ(dir_.list(), Names{"game.nes"});
}

// --help and --version as the first argument, whatever follows: their text, status 0, and no
// file opened or written, even where a file of that name lies beside the image.
TEST_F(CliTest, HelpAndVersion) {
  ASSERT_TRUE(writeFileBytes(dir_.file("--help"), image_));
  ASSERT_TRUE(writeFileBytes(dir_.file("--version"), image_));
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  const std::vector<Case> cases = {
      {{"--help"}, kHelp},
      {{"--help", "123"}, kHelp},
      {{"--help", "--version"}, kHelp},
      {{"--version"}, kVersion},
      {{"--version", "game.nes", "123"}, kVersion},
#ifdef _WIN32
      {{"/?"}, kHelp},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const ToolResult r = run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(dir_.list(), (Names{"--help", "--version", "game.nes"}));
  }
}

// Only the exact texts are options. An image named like one is given with its folder, a seed
// text like one is a seed, and anything near one is an image's path.
TEST_F(CliTest, ArgumentsThatOnlyLookLikeOptions) {
  ASSERT_TRUE(writeFileBytes(dir_.file("--help"), image_));
  ToolResult r = run({"./--help", "123"});
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());

  const std::string seeded = buildOutputName(deriveSeed("--version"));
  r = run({"game.nes", "--version"});
  EXPECT_EQ(r.out, closing(seeded + ".txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  EXPECT_EQ(readFileBytes(dir_.file(seeded)), patchedImage());

  // Gone, as Windows would open it for --HELP.
  ASSERT_TRUE(fs::remove(dir_.file("--help")));
  std::vector<std::string> near_misses = {"-help", "--HELP", "--help=1", "--versions", "-h", "-v"};
#ifndef _WIN32
  near_misses.push_back("/?");
#endif
  for (const std::string& path : near_misses) {
    SCOPED_TRACE(path);
    r = run({path, "123"});
    EXPECT_EQ(r.out, inputError(path));
    EXPECT_EQ(r.exit_status, kExitFailure);
  }
}

TEST_F(CliTest, InputThatCannotBeOpened) {
  ASSERT_TRUE(fs::create_directory(dir_.file("folder.nes")));
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd'}));
  for (const char* path : {"missing.nes", "folder.nes"}) {
    SCOPED_TRACE(path);
    const ToolResult r = run({path, "123"});
    EXPECT_EQ(r.out, inputError(path));
    EXPECT_EQ(r.exit_status, kExitFailure);
    EXPECT_EQ(dir_.list(), (Names{"folder.nes", "game.nes", "original_guide.txt"}));
    EXPECT_EQ(file("original_guide.txt"), "old");
  }
}

TEST_F(CliTest, FullRunWritesThePatchedCopyAndBothGuides) {
  const ToolResult r = run({"game.nes", "123"});
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes", "original_guide.txt"}));
  EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
}

TEST_F(CliTest, GuidesDifferOnlyInEnemy24) {
  run({"game.nes", "123"});
  RomTables tables;
  ASSERT_TRUE(loadFromBytes(image_, tables));
  const std::vector<GuideSection> before = guideSections(tables);
  applyFixedPatch(tables);
  const std::vector<GuideSection> after = guideSections(tables);
  const auto linesOf = [](const std::string& text) {
    Names lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  // What getline leaves of a line end: nothing, or the CR of a CR LF.
  const std::string line_end = textFile("\n");
  const std::string rest = line_end.substr(0, line_end.size() - 1);
  // The second guide is the first with the lines of the rows the patch changed put in.
  Names expected = linesOf(file("original_guide.txt"));
  Names changed;
  const std::vector<std::vector<RowChange>> changes = guideChanges(before, after);
  for (std::size_t s = 0; s < changes.size(); ++s) {
    for (const RowChange& change : changes[s]) {
      const std::string& line = before[s].rows[change.row].line;
      const auto at = std::find(expected.begin(), expected.end(), line + rest);
      ASSERT_NE(at, expected.end()) << line;
      *at = after[s].rows[change.row].line + rest;
      changed.push_back(*at);
    }
  }
  EXPECT_EQ(changed, Names{"           Golem: 210 110  70 255 255" + rest});
  EXPECT_EQ(linesOf(file("Kestrova_123.nes.txt")), expected);
}

// An image that is not the game's is still worked on as it is, with a warning before the guides:
// the files are the ones any image gets, the status as for any complete run.
TEST_F(CliTest, WarnsAboutImagesThatAreNotTheGame) {
  Bytes random(kGameImageSize);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : random) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  random[0] = 'X';  // whatever the generator gives, not the signature
  Bytes random_with_header = random;
  std::copy(image_.begin(), image_.begin() + 16, random_with_header.begin());
  Bytes truncated = image_;
  truncated.resize(30000);
  struct Case {
    const char* name;
    Bytes image;
    bool signature_warning;
    bool short_warning;
    bool data_warning;  // with the counts of countUnnamedCodes
  };
  const Case cases[] = {
      {"empty.nes", {}, true, true, true},
      {"one.nes", {'N'}, true, true, true},
      {"short.nes", truncated, false, true, false},
      {"random.bin", random, true, false, true},
      {"random.nes", random_with_header, false, false, true},
      {"game.nes", image_, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(dir_.file(c.name), c.image));
    RomTables tables;
    ASSERT_TRUE(loadFromBytes(c.image, tables));
    const UnnamedCodes codes = countUnnamedCodes(tables);
    const std::string original = textFile(guideFor(tables));
    applyFixedPatch(tables);
    const Bytes copy = pellucor::patchedImage(c.image.data(), c.image.size(), tables);

    const ToolResult r = run({c.name, "123"});
    std::string expected;
    if (c.signature_warning) expected += signatureWarning(c.name);
    if (c.short_warning) expected += shortWarning(c.name, c.image.size());
    if (c.data_warning) expected += dataWarning(c.name, codes.treasure, codes.zone);
    EXPECT_EQ(r.out, expected + closing("Kestrova_123.nes.txt"));
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(readFileBytes(dir_.file(c.name)), c.image);
    EXPECT_EQ(file("original_guide.txt"), original);
    EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), copy);
    EXPECT_EQ(file("Kestrova_123.nes.txt"), textFile(guideFor(tables)));
  }
}

// The data warning's counts, for images whose codes all name nothing: a full image of another
// program, and a short text file that also gets the other two warnings, in their order.
TEST_F(CliTest, DataWarningCountsTheCodesThatNameNothing) {
  Bytes foreign = image_;
  std::fill(foreign.begin() + kTreasuresAt, foreign.begin() + kTreasuresAt + 124, 0xFF);
  std::fill(foreign.begin() + kZonesAt, foreign.begin() + kZonesAt + 100, 0x80);
  const std::string line = "notes" + std::string(3000, ' ');
  Bytes text(30000);
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<std::uint8_t>(line[i % line.size()]);
  }
  struct Case {
    const char* name;
    Bytes image;
    std::string out;
  };
  const Case cases[] = {
      {"other.nes", foreign,
       "Warning: other.nes does not look like the game's data: 62 of the 62 treasure codes and "
       "100 of the 100 zone codes that the guides read name no known map, item or enemy, so the "
       "guides may be wrong.\n"},
      // Spaces in the treasures, zeros past the end in the zones: enemy 0, a name.
      {"notes.txt", text,
       signatureWarning("notes.txt") + shortWarning("notes.txt", 30000) +
           "Warning: notes.txt does not look like the game's data: 62 of the 62 treasure codes "
           "and 0 of the 100 zone codes that the guides read name no known map, item or enemy, "
           "so the guides may be wrong.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeFileBytes(dir_.file(c.name), c.image));
    RomTables tables;
    ASSERT_TRUE(loadFromBytes(c.image, tables));
    applyFixedPatch(tables);
    const ToolResult r = run({c.name, "5"});
    EXPECT_EQ(r.out, c.out + closing("Kestrova_5.nes.txt"));
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(readFileBytes(dir_.file(c.name)), c.image);
    EXPECT_EQ(readFileBytes(dir_.file("Kestrova_5.nes")),
              pellucor::patchedImage(c.image.data(), c.image.size(), tables));
  }
}

TEST_F(CliTest, ExtraArgumentsChangeNothing) {
  const ToolResult r = run({"game.nes", "-7", "more", "and more"});
  EXPECT_EQ(r.out, closing("Kestrova_-7.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_-7.nes")), patchedImage());
}

TEST_F(CliTest, WithoutSeedTextTheClockNamesTheOutputs) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const ToolResult r = run({"game.nes"});
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_EQ(r.exit_status, kExitSuccess);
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
  EXPECT_EQ(r.exit_status, kExitSuccess);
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
  EXPECT_EQ(r.exit_status, kExitSuccess);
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
    TempDir dir;
    ASSERT_TRUE(writeFileBytes(dir.file("game.nes"), image_));
    ASSERT_TRUE(fs::create_directory(dir.file(c.name)));
    const ToolResult r = runTool(dir.path(), {"game.nes", "123"});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, kExitFailure);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.list(), (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes",
                                 "original_guide.txt"}));
    EXPECT_TRUE(fs::is_directory(statusAt(dir.file(c.name))));
    EXPECT_EQ(readFileBytes(dir.file("game.nes")), image_);
  }
}

// An image over 4 GiB (sparse, so it costs no room) is read as any other, on a 32-bit system
// too: its length is not cut to 32 bits (which would make it look short) nor refused. The copy's
// name is held by a directory, so that nothing copies the gigabytes.
TEST_F(CliTest, ImageOver4GiB) {
  ASSERT_TRUE(writeFileBytes(dir_.file("big.nes"), image_));
  fs::resize_file(dir_.file("big.nes"), (std::uintmax_t{4} << 30) + 100);
  ASSERT_TRUE(fs::create_directory(dir_.file("Kestrova_123.nes")));
  const ToolResult r = run({"big.nes", "123"});
  EXPECT_EQ(r.out, romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitFailure);
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
  EXPECT_EQ(fs::file_size(dir_.file("big.nes")), (std::uintmax_t{4} << 30) + 100);
}

// The input image is reachable under an output name: that output is skipped with its line, the
// input stays as it was, and the run goes on.
struct InputAtOutputCase {
  const char* what;
  std::function<bool(const TempDir&)> arrange;  // false: cannot be arranged here
  std::vector<std::string> args;
  std::string input;  // where the input image lies
  std::string out;
};

std::ostream& operator<<(std::ostream& os, const InputAtOutputCase& c) { return os << c.what; }

class InputAtOutputTest : public CliTest,
                          public ::testing::WithParamInterface<InputAtOutputCase> {};

TEST_P(InputAtOutputTest, OutputNameThatIsTheInputIsNeverWritten) {
  const InputAtOutputCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file(c.input), image_));
  if (!c.arrange(dir)) GTEST_SKIP() << c.what << " cannot be arranged here";
  const ToolResult r = runTool(dir.path(), c.args);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.exit_status, kExitFailure);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFileBytes(dir.file(c.input)), image_);
  // The other outputs are written; the second guide still shows the patched data.
  if (c.out.find("Kestrova_5.nes.txt\n") == std::string::npos) {
    EXPECT_EQ(asText(readFileBytes(dir.file("Kestrova_5.nes.txt"))), patched_guide_);
  }
  for (const std::string& name : dir.list())
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, InputAtOutputTest,
    ::testing::Values(
        InputAtOutputCase{"input named like the output ROM",
                          [](const TempDir&) { return true; },
                          {"Kestrova_5.nes", "5"},
                          "Kestrova_5.nes",
                          romError("Kestrova_5.nes") + closing("Kestrova_5.nes.txt")},
        InputAtOutputCase{"input given by another path text",
                          [](const TempDir&) { return true; },
                          {"./Kestrova_5.nes", "5"},
                          "Kestrova_5.nes",
                          romError("Kestrova_5.nes") + closing("Kestrova_5.nes.txt")},
        InputAtOutputCase{
            "output ROM name a symbolic link to the input",
            [](const TempDir& d) { return makeSymlink("game.nes", d.file("Kestrova_5.nes")); },
            {"game.nes", "5"},
            "game.nes",
            romError("Kestrova_5.nes") + closing("Kestrova_5.nes.txt")},
        InputAtOutputCase{"first guide name a hard link to the input",
                          [](const TempDir& d) {
                            std::error_code ec;
                            fs::create_hard_link(d.file("game.nes"), d.file("original_guide.txt"),
                                                 ec);
                            return !ec;
                          },
                          {"game.nes", "5"},
                          "game.nes",
                          "Error opening original_guide.txt\n" + closing("Kestrova_5.nes.txt")},
        InputAtOutputCase{
            "output guide name a symbolic link to the input",
            [](const TempDir& d) { return makeSymlink("game.nes", d.file("Kestrova_5.nes.txt")); },
            {"game.nes", "5"},
            "game.nes",
            "Error opening Kestrova_5.nes.txt\n" + noGuideClosing("Kestrova_5.nes.txt")}));

// The exit statuses as the documents give them, written out: the other tests name them.
TEST_F(CliTest, ExitStatusesAreTheDocumentedNumbers) {
  EXPECT_EQ(run({}).exit_status, 2);
  EXPECT_EQ(run({"missing.nes"}).exit_status, 1);
  EXPECT_EQ(run({"game.nes", "5"}).exit_status, 0);
}

// The wait ends only with its key: one byte of piped input, or the end of that input. Each run
// then ends normally.
TEST_F(CliTest, WaitEndsWithOneKey) {
  expectWaitEndsWithTheKey({"one byte of piped input", Stdin::kPipe, false, false, typeKey});
  expectWaitEndsWithTheKey({"the end of piped input", Stdin::kPipe, false, false, closeInput});
}

// From a file, the key is one byte: the rest stays for whatever reads the input next, as in
// `(pellucor game.nes; cat) < answers.txt`.
TEST_F(CliTest, KeyFromAFileIsOneByte) {
  ASSERT_TRUE(writeFileBytes(dir_.file("keys.txt"), {'a', 'b', '\n'}));
  ToolOptions options = seed123Run(Stdin::kFile);
  options.stdin_file = dir_.file("keys.txt");
  const ToolResult r = runTool(options);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, kExitSuccess);
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.stdin_offset, 1);
}

}  // namespace
}  // namespace pellucor::test
