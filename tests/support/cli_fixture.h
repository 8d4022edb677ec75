// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The end-to-end tests' fixture: the built tool, run in a scratch directory on the sample image,
// and the files it should write there.
#ifndef PELLUCOR_TESTS_SUPPORT_CLI_FIXTURE_H_
#define PELLUCOR_TESTS_SUPPORT_CLI_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/exit_status.h"
#include "guide/guide_text.h"
#include "platform/platform.h"
#include "rom/rom_tables.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "test_image.h"
#include "tool_messages.h"

namespace pellucor::test {

using Names = std::vector<std::string>;

// What a terminal shows of `text`: its output processing puts a CR before each LF.
inline std::string throughTerminal(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return shown;
}

inline std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A guide file's text: the guide with the platform's line ends.
inline std::string textFile(const std::string& text) {
  std::string file;
  for (const char c : text) {
    if (c == '\n') {
      file += platform::kTextFileLineEnd;
    } else {
      file += c;
    }
  }
  return file;
}

// What lies at the name itself, a link there not followed.
inline std::filesystem::file_status statusAt(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec);
}

// A symbolic link `at` to `target`. False where this system or user may not make one (on
// Windows that takes a privilege).
inline bool makeSymlink(const std::string& target, const std::string& at) {
  std::error_code ec;
  std::filesystem::create_symlink(target, at, ec);
  return !ec;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileBytes(dir_.file("game.nes"), image_));
    RomTables tables;
    ASSERT_TRUE(loadFromBytes(image_, tables));
    original_guide_ = textFile(guideFor(tables));
    applyFixedPatch(tables);
    patched_guide_ = textFile(guideFor(tables));
  }

  static std::string guideFor(const RomTables& tables) { return guideText(tables, "\n"); }

  ToolResult run(const std::vector<std::string>& args, long file_size_limit = -1) {
    ToolResult result = runTool(dir_.path(), args, file_size_limit);
    EXPECT_TRUE(result.exited) << "the tool did not end by itself";
    EXPECT_EQ(result.err, "") << "nothing belongs on standard error";
    return result;
  }

  // `pellucor game.nes 123` in the test's directory.
  ToolOptions seed123Run(Stdin stdin_kind) const {
    ToolOptions options;
    options.cwd = dir_.path();
    options.args = {"game.nes", "123"};
    options.stdin_kind = stdin_kind;
    return options;
  }

  std::string file(const std::string& name) const { return asText(readFileBytes(dir_.file(name))); }

  // The patched image: the input with enemy record 24's first eight bytes replaced.
  Bytes patchedImage() const { return withPatch(image_); }

  // A way to end the key wait, and where the tool's input and output go meanwhile.
  struct KeyWait {
    const char* what;
    Stdin stdin_kind;
    bool stdout_to_pipe;
    bool nonblocking;
    std::function<void(ToolProcess&)> press;
    std::function<void(ToolProcess&)> check_after = nullptr;  // once the tool has ended
  };

  // Runs `pellucor game.nes 123` to its key wait, checks that it waits, ends the wait as `wait`
  // says, and checks that the run then ends normally with its closing message.
  void expectWaitEndsWithTheKey(const KeyWait& wait) {
    SCOPED_TRACE(wait.what);
    for (const std::string& name : dir_.list()) {
      if (name != "game.nes") std::filesystem::remove(dir_.file(name));
    }
    ToolOptions options = seed123Run(wait.stdin_kind);
    options.stdout_to_pipe = wait.stdout_to_pipe;
    options.stdin_nonblocking = wait.nonblocking;
    ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(tool.running()) << "the tool ended without its key";
    wait.press(tool);
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, kExitSuccess);
    const bool on_terminal = wait.stdin_kind == Stdin::kTerminal && !wait.stdout_to_pipe;
    EXPECT_EQ(r.out, on_terminal ? throughTerminal(closing("Kestrova_123.nes.txt"))
                                 : closing("Kestrova_123.nes.txt"));
    if (wait.check_after) wait.check_after(tool);
  }

  static void typeKey(ToolProcess& tool) { tool.type("k"); }
  static void closeInput(ToolProcess& tool) { tool.closeInput(); }

  TempDir dir_;
  const Bytes image_ = sampleImage();
  std::string original_guide_, patched_guide_;  // as the guide files hold them
};

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_CLI_FIXTURE_H_
