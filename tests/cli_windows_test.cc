// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The built tool on Windows, where names reach it in UTF-16: inputs and working directories named
// in any script, paths longer than MAX_PATH, devices given as the input, and seed texts that name
// the same files as on Linux; in a console, of its own or shared, where its window must stay
// until read and names show as typed; and files that are read-only or held open by another
// program. The name tests write their files through wide paths themselves.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "console_run_windows.h"
#include "files/output_rom.h"
#include "platform/console.h"
#include "platform/utf16_windows.h"
#include "rom/rom_tables.h"
#include "run/output_names.h"
#include "run/seed.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "test_image.h"
#include "tool_messages.h"

namespace pellucor::test {
namespace {

using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// File access by std::filesystem paths, which reach the wide calls: the narrow helpers of the
// image builder go through the ANSI code page.
bool writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `dir`, in UTF-8, sorted.
Names namesIn(const fs::path& dir) {
  Names names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RomTables tables;
    ASSERT_TRUE(loadFromBytes(image_, tables));
    applyFixedPatch(tables);
    patched_ = patchedImage(image_.data(), image_.size(), tables);
  }

  // `relative` (UTF-8, '/' between its parts) within the test's directory.
  fs::path at(const std::string& relative) const {
    return fs::u8path(dir_.path()) / fs::u8path(relative);
  }

  ToolResult run(const fs::path& cwd, const std::vector<std::string>& args) const {
    ToolResult r = runTool(cwd.u8string(), args);
    EXPECT_TRUE(r.exited) << "the tool did not end by itself";
    EXPECT_EQ(r.err, "");
    return r;
  }

  // A whole run in `cwd` that reads the image in `input` and names its outputs by `rom_name`.
  void expectFullRun(const fs::path& cwd, const std::vector<std::string>& args,
                     const fs::path& input, const std::string& rom_name) const {
    const ToolResult r = run(cwd, args);
    EXPECT_EQ(r.out, closing(rom_name + ".txt"));
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(readBytes(cwd / rom_name), patched_);
    EXPECT_EQ(readBytes(input), image_);
    EXPECT_TRUE(fs::is_regular_file(cwd / "original_guide.txt"));
    EXPECT_TRUE(fs::is_regular_file(cwd / (rom_name + ".txt")));
  }

  TempDir dir_;
  const Bytes image_ = sampleImage();
  Bytes patched_;
};

TEST_F(WindowsNamesTest, InputNamedInAnyScript) {
  const char* const names[] = {
      u8"дракон ×.nes",              // Cyrillic, and a sign beyond ASCII
      u8"ドラゴン冒険.nes",          // Japanese
      u8"😀 rom.nes",                 // beyond the basic plane: a surrogate pair in UTF-16
      u8"Jörg/Загрузки/ゲーム.nes",  // in folders so named, as a path
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    fs::create_directories(at(name).parent_path());
    ASSERT_TRUE(writeBytes(at(name), image_));
    expectFullRun(at(""), {name, "7"}, at(name), "Kestrova_7.nes");
  }
}

TEST_F(WindowsNamesTest, WorkingDirectoryWithAnyName) {
  const fs::path cwd = at(u8"Jörg дракон ドラゴン 😀");
  ASSERT_TRUE(fs::create_directory(cwd));
  ASSERT_TRUE(writeBytes(cwd / "game.nes", image_));
  expectFullRun(cwd, {"game.nes", "7"}, cwd / "game.nes", "Kestrova_7.nes");
  EXPECT_EQ(namesIn(cwd),
            (Names{"Kestrova_7.nes", "Kestrova_7.nes.txt", "game.nes", "original_guide.txt"}));
}

TEST_F(WindowsNamesTest, InputPathLongerThanMaxPath) {
  // Six folders of 50 characters: longer than MAX_PATH even without the working directory.
  std::string relative;
  for (char c = 'a'; c < 'g'; ++c) relative += std::string(50, c) + "/";
  relative += "game.nes";
  ASSERT_GT(relative.size(), 260u);
  fs::create_directories(at(relative).parent_path());
  ASSERT_TRUE(writeBytes(at(relative), image_));

  std::string absolute = at(relative).u8string();
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  for (const std::string& path : {relative, absolute}) {
    SCOPED_TRACE(path);
    expectFullRun(at(""), {path, "7"}, at(relative), "Kestrova_7.nes");
  }
}

// The seed text is its UTF-8 bytes, so a text names the same files here as on Linux.
TEST_F(WindowsNamesTest, SeedTextInUtf8NamesTheLinuxOutputs) {
  struct Case {
    const char* text;
    const char* rom_name;  // the sum of the UTF-8 bytes read as signed, worked out by hand
  };
  const Case cases[] = {
      {u8"дракон", "Kestrova_-774.nes"},  // D0 B4 D1 80 D0 B0 D0 BA D0 BE D0 BD
      {u8"😀", "Kestrova_-345.nes"},       // F0 9F 98 80
  };
  ASSERT_TRUE(writeBytes(at("game.nes"), image_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(buildOutputName(deriveSeed(c.text)), c.rom_name);
    expectFullRun(at(""), {"game.nes", c.text}, at("game.nes"), c.rom_name);
  }
}

TEST_F(WindowsNamesTest, MissingInputIsNamedInUtf8) {
  const std::string name = u8"нет файла 😀.nes";
  const ToolResult r = run(at(""), {name, "7"});
  EXPECT_EQ(r.out, inputError(name));
  EXPECT_EQ(r.exit_status, kExitFailure);
  EXPECT_EQ(namesIn(at("")), Names{});
}

// Devices are no images: refused like a missing file, with nothing read or written.
TEST_F(WindowsNamesTest, DeviceAsInputIsRefused) {
  for (const char* device : {"NUL", "CON", "\\\\.\\NUL"}) {
    SCOPED_TRACE(device);
    const ToolResult r = run(at(""), {device, "7"});
    EXPECT_EQ(r.out, inputError(device));
    EXPECT_EQ(r.exit_status, kExitFailure);
    EXPECT_EQ(namesIn(at("")), Names{});
  }
}

// The console wraps long rows and pads short ones: the screen shows `text` when both hold the
// same characters apart from blanks and line ends.
std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

// The absolute form of `path` as Windows writes it, in UTF-8.
std::string absoluteWindowsPath(const fs::path& path) {
  std::wstring full(32768, L'\0');
  full.resize(GetFullPathNameW(path.wstring().c_str(), static_cast<DWORD>(full.size()), full.data(),
                               nullptr));
  return windows::toUtf8(full);
}

class WindowsConsoleTest : public WindowsNamesTest {};

// What Explorer starts: a window of its own that closes with the tool. Every message stays until
// a key, and the player learns how to use the tool and where its files went.
TEST_F(WindowsConsoleTest, OwnWindowStaysUntilAKeyAfterEveryMessage) {
  const std::string how =
      "Drop your ROM image on pellucor.exe, or run \"pellucor game.nes [seed]\" in a command "
      "prompt.\r\n";
  const fs::path cwd = at(u8"Игры ゲーム 😀");
  ASSERT_TRUE(fs::create_directory(cwd));
  ASSERT_TRUE(writeBytes(cwd / "game.nes", image_));
  const std::string folder = "The files are in this folder: " + absoluteWindowsPath(cwd) + "\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string screen;
    int exit_status;
  };
  const Case cases[] = {
      {{}, kUsage + how + kPrompt, kExitUsage},
      {{"/?"}, std::string(kHelp) + kPrompt, kExitSuccess},
      {{"--version"}, std::string(kVersion) + kPrompt, kExitSuccess},
      {{"missing.nes", "7"}, inputError("missing.nes") + kPrompt, kExitFailure},
      {{"game.nes", "7"},
       "\n\nA guide has been created for you at Kestrova_7.nes.txt.\r\n" + folder + kPrompt,
       kExitSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    const ConsoleRun r = runInConsole(ConsoleKind::kOwn, cwd.u8string(), c.args);
    EXPECT_TRUE(r.waited_for_key) << r.screen;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(withoutBlanks(r.screen), withoutBlanks(c.screen)) << r.screen;
  }
  EXPECT_EQ(readBytes(cwd / "Kestrova_7.nes"), patched_);
}

// A command prompt's console outlives the tool: the messages are today's, and only a whole run
// waits, as it always did.
TEST_F(WindowsConsoleTest, SharedConsoleShowsTheMessagesAsBefore) {
  ASSERT_TRUE(writeBytes(at("game.nes"), image_));
  struct Case {
    std::vector<std::string> args;
    std::string screen;
    int exit_status;
    bool waits;
  };
  const Case cases[] = {
      {{}, kUsage, kExitUsage, false},
      {{"/?"}, kHelp, kExitSuccess, false},
      {{"missing.nes", "7"}, inputError("missing.nes"), kExitFailure, false},
      {{"game.nes", "7"}, closing("Kestrova_7.nes.txt"), kExitSuccess, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
    const ConsoleRun r = runInConsole(ConsoleKind::kShared, at("").u8string(), c.args);
    EXPECT_EQ(r.waited_for_key, c.waits) << r.screen;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(withoutBlanks(r.screen), withoutBlanks(c.screen)) << r.screen;
  }
}

// Each message reaches the console whole, so a name shows as typed, not as one replacement
// character for each of its bytes.
TEST_F(WindowsConsoleTest, NamesShowInTheConsoleAsTyped) {
  for (const ConsoleKind kind : {ConsoleKind::kOwn, ConsoleKind::kShared}) {
    for (const char* name : {u8"дракон.nes", u8"ドラゴン冒険.nes", u8"😀 rom.nes"}) {
      SCOPED_TRACE(name);
      const ConsoleRun r = runInConsole(kind, at("").u8string(), {name, "7"});
      EXPECT_NE(r.screen.find(name), std::string::npos) << r.screen;
      EXPECT_EQ(r.screen.find(u8"\uFFFD"), std::string::npos) << r.screen;
      EXPECT_EQ(r.exit_status, kExitFailure);
    }
  }
}

// Ctrl-C while the tool copies, in a window of its own: the copy's temporary goes, the earlier
// file stays, and the run ends as the system ends a program on Ctrl-C. (Ctrl-Break and the
// window's closing take the same way in the tool; Wine sends neither to a whole console.)
TEST_F(WindowsConsoleTest, InterruptedRunLeavesNoTemporary) {
  // Sparse on the disk, but long enough to copy that the event lands in the middle of the copy.
  ASSERT_TRUE(writeBytes(at("big.nes"), image_));
  fs::resize_file(at("big.nes"), std::uintmax_t{256} << 20);
  ASSERT_TRUE(writeBytes(at("Kestrova_7.nes"), {'o', 'l', 'd'}));
  const InterruptedRun r =
      interruptInConsole(at("").u8string(), {"big.nes", "7"}, ".Kestrova_7.nes.");
  ASSERT_TRUE(r.interrupted) << "the copy was over before Ctrl-C";
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0xC000013Au);
  EXPECT_EQ(namesIn(at("")), (Names{"Kestrova_7.nes", "big.nes", "original_guide.txt"}));
  EXPECT_EQ(readBytes(at("Kestrova_7.nes")), (Bytes{'o', 'l', 'd'}));
}

// Wine takes long paths without it, so what Windows reads is checked in the executable itself.
TEST(WindowsExecutableTest, ManifestDeclaresLongPathAwareness) {
  std::wstring tool;
  ASSERT_TRUE(windows::toUtf16(toolExecutable(), tool));
  const HMODULE module = LoadLibraryExW(tool.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(resource, nullptr) << "no application manifest";
  const HGLOBAL loaded = LoadResource(module, resource);
  ASSERT_NE(loaded, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(loaded)),
                             SizeofResource(module, resource));
  FreeLibrary(module);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
}

TEST(Utf16Test, UnpairedSurrogatesBecomeACharacterNoFileNameHolds) {
  EXPECT_EQ(windows::toUtf8(L"\xD83D\xDE00 a\xD800"
                            L"b\xDC00"),
            u8"😀 a?b?");
  std::wstring wide;
  EXPECT_FALSE(windows::toUtf16("a\xFF.nes", wide)) << "not UTF-8";
  ASSERT_TRUE(windows::toUtf16(u8"😀 дракон", wide));
  EXPECT_EQ(windows::toUtf8(wide), u8"😀 дракон");
}

TEST(Utf16Test, LongPathsTakeTheFormWithoutLimits) {
  const std::string long_part(300, 'x');
  std::wstring wide_part, full(32768, L'\0');
  ASSERT_TRUE(windows::toUtf16(long_part, wide_part));
  full.resize(
      GetFullPathNameW(wide_part.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  ASSERT_EQ(full.substr(1, 2), L":\\");
  struct Case {
    std::string path;
    std::wstring wide;
  };
  const Case cases[] = {
      {"game.nes", L"game.nes"},
      {"NUL", L"NUL"},
      {"C:/short/game.nes", L"C:/short/game.nes"},
      {long_part, L"\\\\?\\" + full},
      {"C:/" + long_part + "/../" + long_part, L"\\\\?\\C:\\" + wide_part},
      {"//server/share/" + long_part, L"\\\\?\\UNC\\server\\share\\" + wide_part},
      {"\\\\?\\C:\\" + long_part, L"\\\\?\\C:\\" + wide_part},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    std::wstring wide;
    ASSERT_TRUE(windows::widePath(c.path.c_str(), wide));
    EXPECT_TRUE(wide == c.wide);
  }
}

// The image is closed before the key wait, so that it can be moved or removed while the tool
// waits, which may be long.
TEST_F(CliTest, ImageIsNotHeldDuringTheKeyWait) {
  ToolProcess tool(seed123Run(Stdin::kPipe));
  ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
  const bool moved =
      MoveFileW(fs::u8path(dir_.file("game.nes")).wstring().c_str(),
                fs::u8path(dir_.file("moved.nes")).wstring().c_str()) != 0;
  tool.type("k");
  EXPECT_EQ(tool.finish(10).exit_status, kExitSuccess);
  EXPECT_TRUE(moved) << "the image is still open";
}

// Outputs are ordinary files: not read-only, not hidden like the temporaries.
TEST_F(CliTest, OutputsAreOrdinaryFiles) {
  const ToolResult r = run({"game.nes", "123"});
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  for (const char* name : {"Kestrova_123.nes", "Kestrova_123.nes.txt", "original_guide.txt"}) {
    const DWORD attributes = GetFileAttributesA(dir_.file(name).c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u) << name;
  }
}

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
  EXPECT_EQ(r.exit_status, kExitFailure);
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
  EXPECT_EQ(r.exit_status, kExitFailure);
  for (const std::string& name : outputs) EXPECT_EQ(file(name), "old") << name;
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes", "original_guide.txt"}));
  EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
}

}  // namespace
}  // namespace pellucor::test
