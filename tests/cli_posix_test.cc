// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The built tool on POSIX systems: file modes and permissions, file-size limits, terminals,
// signals, inputs that are not ordinary files, closed standard streams, and calls made to fail
// under strace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "guide/unnamed_codes.h"
#include "rom/patched_image.h"
#include "run_tool.h"
#include "temp_dir.h"
#include "test_image.h"
#include "tool_messages.h"

namespace pellucor::test {
namespace {

namespace fs = std::filesystem;

// Outputs are ordinary new files, made with the user's umask, not private like the temporaries.
TEST_F(CliTest, OutputsAreOrdinaryNewFiles) {
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{027, 0640}, {0, 0666}}) {
    SCOPED_TRACE(mask);
    for (const std::string& name : dir_.list()) {
      if (name != "game.nes") fs::remove(dir_.file(name));
    }
    const mode_t saved_umask = umask(mask);
    const ToolResult r = run({"game.nes", "123"});
    umask(saved_umask);
    EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
    EXPECT_EQ(r.exit_status, kExitSuccess);
    for (const char* name : {"Kestrova_123.nes", "Kestrova_123.nes.txt", "original_guide.txt"}) {
      struct stat st {};
      ASSERT_EQ(stat(dir_.file(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode) << name;
    }
  }
}

// An output that replaces a file keeps that file's mode, whatever the umask: a private guide
// stays private, one for the group stays readable to it. Run by root, the file also stays its
// owner's (here nobody's), and a read-only file, which only root may replace, stays read-only.
TEST_F(CliTest, ReplacedFilesKeepTheirModeAndOwner) {
  const bool root = geteuid() == 0;
  const std::pair<const char*, mode_t> earlier[] = {
      {"original_guide.txt", 0600},
      {"Kestrova_123.nes", root ? 0444 : 0640},
      {"Kestrova_123.nes.txt", 0640},
  };
  for (const auto& [name, mode] : earlier) {
    ASSERT_TRUE(writeFileBytes(dir_.file(name), {'o', 'l', 'd'}));
    if (root) {
      ASSERT_EQ(chown(dir_.file(name).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(dir_.file(name).c_str(), mode), 0);
  }
  const mode_t saved_umask = umask(077);
  const ToolResult r = run({"game.nes", "123"});
  umask(saved_umask);
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  for (const auto& [name, mode] : earlier) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(stat(dir_.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, root ? 65534u : geteuid());
    EXPECT_EQ(st.st_gid, root ? 65534u : getegid());
  }
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
}

TEST_F(CliTest, FailedWritesLeaveNothingBehind) {
  // Earlier files at the names must survive a run that cannot replace them.
  ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), {'o', 'l', 'd', 'r'}));
  ASSERT_TRUE(writeFileBytes(dir_.file("original_guide.txt"), {'o', 'l', 'd', 'g'}));
  const Names names = {"Kestrova_123.nes", "Kestrova_123.nes.txt", "game.nes",
                       "original_guide.txt"};

  // Room for the guides but not for the image copy.
  ToolResult r = run({"game.nes", "123"}, 70000);
  EXPECT_EQ(r.out, romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitFailure);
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
  EXPECT_EQ(r.exit_status, kExitFailure);
  EXPECT_EQ(dir_.list(), names);
  EXPECT_EQ(file("Kestrova_123.nes"), "oldr");
  EXPECT_EQ(file("original_guide.txt"), "oldg");
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
  EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
}

// A copy of the built tool in a folder of its own that any user may reach, as the build tree may
// lie where nobody cannot; the folder goes with the value.
class ToolForAnyUser {
 public:
  ToolForAnyUser() {
    EXPECT_TRUE(writeFileBytes(path(), readFileBytes(toolExecutable())));
    EXPECT_EQ(chmod(path().c_str(), 0755), 0);
    EXPECT_EQ(chmod(bin_.path().c_str(), 0755), 0);
  }
  std::string path() const { return bin_.file("pellucor"); }

  // True when the run did not start, because nobody may not reach the folder or the tool.
  static bool unreachable(const ToolResult& r) {
    return (r.exit_status == kChdirFailed || r.exit_status == kExecFailed) &&
           r.out.empty();
  }

 private:
  TempDir bin_;
};

// An earlier output of a run as nobody: "old", with this owner, group and mode.
struct EarlierFile {
  const char* name;
  uid_t owner;
  gid_t group;
  mode_t mode;
};

// Runs the tool with `options` as nobody in `dir`, open to it for this run, over the earlier
// `files` (the mode set after the owner, whose change clears set-ID bits). Needs root.
ToolResult runAsNobodyOver(const TempDir& dir, ToolOptions options,
                           const std::vector<EarlierFile>& files) {
  for (const EarlierFile& f : files) {
    EXPECT_TRUE(writeFileBytes(dir.file(f.name), {'o', 'l', 'd'}));
    EXPECT_EQ(chown(dir.file(f.name).c_str(), f.owner, f.group), 0);
    EXPECT_EQ(chmod(dir.file(f.name).c_str(), f.mode), 0);
  }
  EXPECT_EQ(chmod(dir.file("game.nes").c_str(), 0644), 0);
  EXPECT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const ToolForAnyUser tool;
  options.executable = tool.path();
  options.unprivileged = true;
  ToolResult r = runTool(options);
  EXPECT_EQ(chmod(dir.path().c_str(), 0700), 0);
  return r;
}

// Permission bits bind only a user without privileges, so as root the tool runs as nobody. A
// folder the user may write but not read takes the outputs, but cannot be opened to sync them:
// each is in place, with a warning. In a folder with the sticky bit, another user's files may
// be written but not replaced: they are refused before anything is written.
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
      {"another user's files that anyone may write, in a folder with the sticky bit",
       [&] {
         for (const char* name : {"original_guide.txt", "Kestrova_123.nes"}) {
           writeFileBytes(dir_.file(name), {'o', 'l', 'd'});
           EXPECT_EQ(chown(dir_.file(name).c_str(), 1234, 1234), 0) << name;
           chmod(dir_.file(name).c_str(), 0666);
         }
         chmod(dir.c_str(), 01777);
       },
       "Error opening original_guide.txt\n" + romError("Kestrova_123.nes") +
           closing("Kestrova_123.nes.txt"),
       false},
  };
  ASSERT_EQ(chmod(dir_.file("game.nes").c_str(), 0644), 0);
  const ToolForAnyUser tool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : dir_.list()) {
      if (name != "game.nes") {
        ASSERT_EQ(std::remove(dir_.file(name).c_str()), 0) << name;
      }
    }
    chmod(dir.c_str(), 0777);  // open to nobody, unless the case closes it
    c.arrange();
    ToolOptions options = seed123Run(Stdin::kNull);
    options.executable = tool.path();
    options.unprivileged = true;
    const ToolResult r = runTool(options);
    chmod(dir.c_str(), 0700);
    if (ToolForAnyUser::unreachable(r)) {
      GTEST_SKIP() << "an unprivileged user cannot reach " << dir << " or " << tool.path();
    }
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.exit_status, kExitFailure);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("original_guide.txt"), c.replaced ? original_guide_ : "old");
    EXPECT_EQ(readFileBytes(dir_.file("game.nes")), image_);
    for (const std::string& name : dir_.list()) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}

// A user's own file that runs with its group's rights keeps that bit, which the kernel clears
// when a user without the privilege to keep it writes the file: the mode is set after the last
// write. Run as nobody, in nobody's group.
TEST_F(CliTest, ReplacedFilesKeepSetGroupIdForAUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as nobody";
  const std::vector<EarlierFile> files = {{"original_guide.txt", 65534, 65534, 02750},
                                          {"Kestrova_123.nes", 65534, 65534, 02755},
                                          {"Kestrova_123.nes.txt", 65534, 65534, 02770}};
  const ToolResult r = runAsNobodyOver(dir_, seed123Run(Stdin::kNull), files);
  if (ToolForAnyUser::unreachable(r)) GTEST_SKIP() << "nobody cannot reach the tool";
  EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  for (const EarlierFile& f : files) {
    SCOPED_TRACE(f.name);
    struct stat st {};
    ASSERT_EQ(stat(dir_.file(f.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, f.mode);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
}

// A user's new file gets the user's own group, which must not gain what the earlier file gave
// another: nobody, not in group root, replaces its files of group root. The new guide and copy
// give their group nothing, the earlier set-group-ID neither, and each output says so.
TEST_F(CliTest, ReplacedFilesOfAnotherGroupGiveTheUsersNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as nobody";
  const std::vector<EarlierFile> files = {{"original_guide.txt", 65534, 0, 0660},
                                          {"Kestrova_123.nes", 65534, 0, 02660}};
  const ToolResult r = runAsNobodyOver(dir_, seed123Run(Stdin::kNull), files);
  if (ToolForAnyUser::unreachable(r)) GTEST_SKIP() << "nobody cannot reach the tool";
  EXPECT_EQ(r.out, attributesLost("original_guide.txt") + attributesLost("Kestrova_123.nes") +
                       closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitSuccess);
  for (const EarlierFile& f : files) {
    SCOPED_TRACE(f.name);
    struct stat st {};
    ASSERT_EQ(stat(dir_.file(f.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
}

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

// The wait ends only with its key also on a terminal whose messages go elsewhere, and on input
// that does not block, which has nothing to read yet and must be waited on all the same.
TEST_F(CliTest, WaitEndsWithOneKeyOfATerminalOrNonBlockingInput) {
  // The key is taken, not only waited for: nothing is left for the shell.
  const auto nothing_left = [](const ToolProcess& tool) {
    EXPECT_EQ(leftOnTerminal(tool.terminal()), "");
  };
  const KeyWait waits[] = {
      {"a key on the terminal, the messages in a pipe", Stdin::kTerminal, true, false, typeKey,
       nothing_left},
      {"one byte of a non-blocking pipe", Stdin::kPipe, false, true, typeKey},
      {"the end of a non-blocking pipe", Stdin::kPipe, false, true, closeInput},
      {"a key on a non-blocking terminal", Stdin::kTerminal, false, true, typeKey, nothing_left},
  };
  for (const KeyWait& wait : waits) expectWaitEndsWithTheKey(wait);
}

// The signals that end a process by default and can be caught, as `kill` sends them. Under
// qemu-user, which keeps the host's last real-time signal for itself and passes none on as the
// tool's SIGRTMAX, without that one.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGPWR,  SIGSYS,  SIGRTMIN};
  if (toolEmulator().empty()) signals.push_back(SIGRTMAX);
  return signals;
}

// Any key ends the wait, Ctrl-C among them, and all of it: the bytes of an arrow key, a function
// key or a letter in UTF-8 are taken together, so nothing is left for the shell. The run ends
// normally, the terminal exactly as it was.
TEST_F(CliTest, OnATerminalOneKeyWithoutEnterOrEcho) {
  // Each key as the terminal sends it: in one piece, or over a slow line (SSH, a serial
  // console) in pieces far apart, up to a second, also after its Escape; an Escape that nothing
  // follows for a second is a key of its own.
  struct Key {
    const char* what;
    std::vector<std::string> pieces;
    int gap_ms;             // between two pieces
    std::string left = {};  // what is not the key's, for the shell
  };
  const Key keys[] = {
      {"a letter", {"k"}, 0},
      {"Ctrl-C", {"\x03"}, 0},
      {"Ctrl-Z", {"\x1a"}, 0},
      {"Escape", {"\x1b"}, 0},
      {"an arrow key", {"\x1b[A"}, 0},
      {"a function key", {"\x1bOP"}, 0},
      {"Delete", {"\x1b[3~"}, 0},
      {"Alt and a letter", {"\x1bx"}, 0},
      {"Alt and an arrow key", {"\x1b\x1b[A"}, 0},
      {"a letter in UTF-8", {"\xc3\xa9"}, 0},
      {"an arrow key in pieces", {"\x1b", "[", "A"}, 30},
      {"an arrow key byte by byte over a slow line", {"\x1b", "[", "A"}, 300},
      {"F5 byte by byte over a slow line", {"\x1b", "[", "1", "5", "~"}, 300},
      {"Alt and a letter over a slow line", {"\x1b", "x"}, 300},
      {"an arrow key, its bytes almost a second apart", {"\x1b", "[", "A"}, 850},
      {"an arrow key over a slow line", {"\x1b[", "A"}, 250},
      {"F5 over a slow line", {"\x1b[", "1", "5", "~"}, 250},
      {"a keypad key over a slow line", {"\x1bO", "P"}, 250},
      {"\u00e9 over a slow line", {"\xc3", "\xa9"}, 250},
      {"an emoji over a slow line", {"\xf0", "\x9f", "\x98", "\x80"}, 250},
      {"Ctrl and an arrow key", {"\x1b[1;5A"}, 0},
      {"a letter of three bytes", {"\xe2\x82\xac"}, 0},
      {"a letter of two bytes after the lowest lead", {"\xc2\xa3"}, 0},
      // What comes after the key is the next key's, and stays.
      {"a letter, and a byte of the next key soon after", {"k", "\x80"}, 250, "\x80"},
      {"a byte that leads no letter", {"\xf5", "\x80"}, 250, "\x80"},
      {"0xC1, which leads no letter", {"\xc1", "k"}, 250, "k"},
      // A control sequence runs over its parameter and intermediate bytes (0x20 to 0x3F) to the
      // first byte past them, '@' (0x40) or a control character.
      {"a control sequence with an intermediate byte", {"\x1b[1 @", "k"}, 250, "k"},
      {"a control sequence ended by a control character", {"\x1b[1\x1f", "k"}, 250, "k"},
      // Each lead at the edge of its length: its letter is taken whole, and no more.
      {"the highest lead of two bytes", {"\xdf\xbf", "k"}, 250, "k"},
      {"the lowest lead of three bytes", {"\xe0\xa0\x80", "k"}, 250, "k"},
      {"the highest lead of three bytes", {"\xef\xbf\xbd", "k"}, 250, "k"},
      {"the highest lead of four bytes", {"\xf4\x8f\xbf\xbf", "k"}, 250, "k"},
      {"Alt and a letter, and a letter soon after",
       {"\x1b"
        "a",
        "b"},
       250,
       "b"},
      {"a letter cut short by another key", {"\xe2k", "x"}, 250, "x"},
      {"an arrow key, and a letter soon after", {"\x1b[A", "k"}, 250, "k"},
      {"Escape, and a letter after its second", {"\x1b", "k"}, 1300, "k"},
  };
  for (const Key& key : keys) {
    SCOPED_TRACE(key.what);
    ToolProcess tool(seed123Run(Stdin::kTerminal));
    termios before{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(tool.running()) << "the tool ended without a key";
    termios waiting{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &waiting), 0);
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u);

    for (const std::string& piece : key.pieces) {  // no Enter
      if (&piece != &key.pieces.front())
        std::this_thread::sleep_for(std::chrono::milliseconds(key.gap_ms));
      tool.type(piece);
    }
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(r.err, "");
    const std::string prompt = "(Press any key to quit.)";
    // What came after the key may arrive once the terminal is set back, and is echoed then.
    const std::string shown = r.out.substr(r.out.find(prompt) + prompt.size());
    EXPECT_EQ(key.left.empty() ? shown : shown.substr(0, 2), "\r\n") << "the key was echoed";
    termios after{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
    EXPECT_TRUE(sameTerminalSettings(after, before));
    EXPECT_EQ(leftOnTerminal(tool.terminal()), key.left);
  }
}

// The state letter of process `pid` as /proc tells it ('T' when stopped); 0 when it is gone.
char processState(int pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat_line;
  std::getline(stat_file, stat_line);
  const std::size_t name_end = stat_line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat_line.size()
             ? '\0'
             : stat_line[name_end + 2];
}

// Waits up to `seconds` for `done`; true when it came.
bool waitFor(const std::function<bool()>& done, double seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Stopped at the key wait (by SIGSTOP, or by SIGTSTP from another terminal, as Ctrl-Z typed there
// is a key), the job's terminal is put back by the shell as it keeps it; continued, the wait
// takes its own settings again, so one key ends it, unechoed, with nothing left for the shell.
TEST_F(CliTest, StoppedKeyWaitTakesItsSettingsAgain) {
  struct Stop {
    int signal_number;
    std::string before, after;  // typed before the stop, and after the job goes on
  };
  const Stop stops[] = {
      {SIGSTOP, "", "k"},
      {SIGTSTP, "", "k"},
      // In the middle of a key: its rest is still waited for.
      {SIGSTOP, "\x1b[", "A"},
      // Escape alone, after the wait's read was interrupted: its second still ends the wait.
      {SIGSTOP, "", "\x1b"},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(strsignal(stop.signal_number) +
                 (" after " + ::testing::PrintToString(stop.before)));
    ToolOptions options = seed123Run(Stdin::kTerminal);
    options.job_control = true;
    ToolProcess tool(options);
    termios before{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    const auto waiting = [&tool] {
      termios now{};
      return tcgetattr(tool.terminal(), &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
    };
    ASSERT_TRUE(waitFor(waiting, 5)) << "the wait never set the terminal up";
    if (!stop.before.empty()) {
      tool.type(stop.before);
      // Stopped while it waits for the rest, well within the time the rest is given.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    tool.sendSignal(stop.signal_number);
    ASSERT_TRUE(waitFor([&tool] { return processState(tool.pid()) == 'T'; }, 5)) << "not stopped";
    ASSERT_EQ(tcsetattr(tool.terminal(), TCSANOW, &before), 0);
    tool.sendSignal(SIGCONT);
    EXPECT_TRUE(waitFor(waiting, 5)) << "the wait did not take its settings again";
    tool.type(stop.after);
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, kExitSuccess);
    const std::string prompt = "(Press any key to quit.)";
    EXPECT_EQ(r.out.substr(r.out.find(prompt) + prompt.size()), "\r\n") << "the key was echoed";
    termios after{};
    ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
    EXPECT_TRUE(sameTerminalSettings(after, before));
    EXPECT_EQ(leftOnTerminal(tool.terminal()), "");
  }
}

// A terminal that hangs up (its window closed, its line lost) ends the wait, also in the middle
// of a key: a tool told to ignore the hangup, as nohup does, does not wait on for bytes that
// cannot come.
TEST_F(CliTest, KeyWaitEndsWhenTheTerminalHangsUp) {
  for (const std::string typed : {"", "\x1b", "\x1b[", "\x1bO", "\xe2"}) {
    SCOPED_TRACE(::testing::PrintToString(typed));
    ToolOptions options = seed123Run(Stdin::kTerminal);
    options.ignored_signals = {SIGHUP};
    ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tool.type(typed);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(tool.running()) << "the wait ended before the hangup";
    tool.hangUp();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&tool] { return !tool.running(); }, 5)) << "the wait went on";
    // At most the second a key's next byte is given.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_TRUE(tool.finish(1).exited);
  }
}

// Started in the background (`pellucor game.nes 123 &`), the tool stops as it sets the terminal
// up for the key wait, as any program does; brought to the foreground, it sets it up then, so one
// key ends the wait, and the terminal is put back as it was.
TEST_F(CliTest, KeyWaitOfAJobBroughtToTheForeground) {
  ToolOptions options = seed123Run(Stdin::kTerminal);
  options.job_control = true;
  options.in_background = true;
  ToolProcess tool(options);
  termios before{};
  ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
  ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
  ASSERT_TRUE(waitFor([&tool] { return processState(tool.pid()) == 'T'; }, 5))
      << "not stopped in the background";
  tool.toForeground();
  const auto waiting = [&tool] {
    termios now{};
    return tcgetattr(tool.terminal(), &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
  };
  ASSERT_TRUE(waitFor(waiting, 5)) << "the wait never set the terminal up";
  tool.type("k");
  const ToolResult r = tool.finish(10);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, kExitSuccess);
  termios after{};
  ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
  EXPECT_TRUE(sameTerminalSettings(after, before)) << "the terminal was left as the wait set it";
  EXPECT_EQ(leftOnTerminal(tool.terminal()), "");
}

// A terminal set so that a read returns at once when nothing is typed (`stty min 0`) still
// waits for one key, and is put back so afterwards.
TEST_F(CliTest, KeyWaitOnATerminalThatDoesNotWaitForInput) {
  test::ToolOptions options = seed123Run(test::Stdin::kTerminal);
  options.terminal_min_zero = true;
  test::ToolProcess tool(options);
  termios before{};
  ASSERT_EQ(tcgetattr(tool.terminal(), &before), 0);
  ASSERT_EQ(before.c_cc[VMIN], 0);
  ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(tool.running()) << "the tool ended without a key";
  tool.type("k");
  const ToolResult r = tool.finish(10);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, 0);
  termios after{};
  ASSERT_EQ(tcgetattr(tool.terminal(), &after), 0);
  EXPECT_TRUE(sameTerminalSettings(after, before));
  EXPECT_EQ(leftOnTerminal(tool.terminal()), "");
}

// The image is closed before the key wait: nothing holds it while the tool waits, which may be
// long.
TEST_F(CliTest, ImageIsClosedDuringTheKeyWait) {
  ToolProcess tool(seed123Run(Stdin::kPipe));
  ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
  const std::string fds = "/proc/" + std::to_string(tool.pid()) + "/fd";
  if (!fs::exists(fds)) GTEST_SKIP() << "no /proc here";
  Names open_files;
  for (const fs::directory_entry& entry : fs::directory_iterator(fds)) {
    std::error_code ec;
    open_files.push_back(fs::read_symlink(entry.path(), ec).string());
  }
  tool.type("k");
  EXPECT_EQ(tool.finish(10).exit_status, kExitSuccess);
  EXPECT_FALSE(open_files.empty());
  for (const std::string& open_file : open_files) {
    EXPECT_EQ(open_file.find("game.nes"), std::string::npos) << open_file;
  }
}

// A signal during the key wait ends the tool by that signal, and the terminal is put back.
TEST_F(CliTest, SignalAtTheKeyWaitRestoresTheTerminal) {
  for (const int signal_number : endingSignals()) {
    SCOPED_TRACE(strsignal(signal_number));
    ToolProcess tool(seed123Run(Stdin::kTerminal));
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
    ToolOptions options = seed123Run(Stdin::kPipe);
    options.ignored_signals = {signal_number};
    ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    tool.sendSignal(signal_number);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(tool.running()) << "the signal ended the run";
    tool.type("k");
    const ToolResult r = tool.finish(10);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
  }
}

// A signal in the middle of the copy: the copy's temporary goes, the earlier file stays, the
// shell sees the signal, and a terminal that the run never changed keeps its settings.
TEST_F(CliTest, SignalDuringTheCopyLeavesNoTemporary) {
  // Sparse, so it costs no room here, but several GiB to copy: the signal lands mid-copy.
  ASSERT_TRUE(writeFileBytes(dir_.file("big.nes"), image_));
  fs::resize_file(dir_.file("big.nes"), std::uintmax_t{4} << 30);
  for (const Stdin stdin_kind : {Stdin::kNull, Stdin::kTerminal}) {
    for (const int signal_number : endingSignals()) {
      SCOPED_TRACE(strsignal(signal_number));
      SCOPED_TRACE(stdin_kind == Stdin::kNull ? "input from /dev/null" : "on a terminal");
      ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), {'o', 'l', 'd'}));
      ToolOptions options = seed123Run(stdin_kind);
      options.args = {"big.nes", "123"};
      options.stdout_to_pipe = true;
      ToolProcess tool(options);
      termios before{};
      if (stdin_kind == Stdin::kTerminal) {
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
      if (stdin_kind == Stdin::kTerminal) {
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
    EXPECT_EQ(r.exit_status, kExitFailure);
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
  EXPECT_EQ(r.exit_status, kExitFailure);
  EXPECT_EQ(dir_.list(), (Names{"game.nes", "original_guide.txt"}));
  EXPECT_EQ(file("original_guide.txt"), "old");
}

// Files of the system whose length at open is 0 but which hold bytes: the warning gives the
// length that was read, and the guides and the copy are made of those bytes.
TEST_F(CliTest, SystemFilesOfLengthZeroAtOpen) {
  int tried = 0;
  for (const char* path : {"/proc/version", "/proc/self/mountinfo"}) {
    SCOPED_TRACE(path);
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) continue;
    ++tried;
    // The tool's own mountinfo is the test's: one mount namespace.
    const Bytes held = readFileBytes(path);
    ASSERT_GT(held.size(), 0u);
    ASSERT_LT(held.size(), kDataEnd);
    RomTables tables;
    loadRomTables(held.data(), held.size(), tables);
    const UnnamedCodes codes = countUnnamedCodes(tables);
    const std::string original = textFile(guideFor(tables));
    applyFixedPatch(tables);

    const ToolResult r = run({path, "7"});
    std::string expected = signatureWarning(path) + shortWarning(path, held.size());
    if (codes.mostNameNothing()) expected += dataWarning(path, codes.treasure, codes.zone);
    EXPECT_EQ(r.out, expected + closing("Kestrova_7.nes.txt"));
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(file("original_guide.txt"), original);
    EXPECT_EQ(readFileBytes(dir_.file("Kestrova_7.nes")),
              pellucor::patchedImage(held.data(), held.size(), tables));
  }
  if (tried == 0) GTEST_SKIP() << "no file of length 0 under /proc here";
}

// Nobody reads the messages: the run still writes everything, and says so by its status.
TEST_F(CliTest, ClosedStandardOutput) {
  ToolOptions options = seed123Run(Stdin::kNull);
  options.stdout_closed = true;
  const ToolResult r = runTool(options);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exit_status, kExitSuccess);
  EXPECT_EQ(readFileBytes(dir_.file("Kestrova_123.nes")), patchedImage());
  EXPECT_EQ(file("original_guide.txt"), original_guide_);
  EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
}

// Standard input closed (`<&-`): the image then gets descriptor 0, which is a descriptor like any
// other; the run is whole, and it does not wait, as there is nothing to read a key from.
TEST_F(CliTest, ClosedStandardInput) {
  const ToolResult r = ToolProcess(seed123Run(Stdin::kClosed)).finish(10);
  EXPECT_TRUE(r.exited) << "the tool did not end by itself";
  EXPECT_EQ(r.exit_status, kExitSuccess);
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

  // `pellucor INPUT 123` under strace with `strace_args`.
  ToolOptions tracedRun(const std::vector<std::string>& strace_args,
                        const std::string& input = "game.nes") const {
    ToolOptions options = seed123Run(Stdin::kNull);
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
    const std::vector<std::string> emulator = toolEmulator();
    options.args.insert(options.args.end(), emulator.begin(), emulator.end());
    options.args.insert(options.args.end(), {toolExecutable(), input, "123"});
    return options;
  }

  // The count of calls of `syscall` in a run up to and including the first whose line (with
  // descriptors shown as paths) holds `text`; 0 when none does. Runs are alike, so the same call
  // has the same count in the next run.
  int callNumber(const std::string& syscall, const std::string& text,
                 const std::string& input = "game.nes") {
    const TempDir scratch;  // not the run's folder, whose names the tests look at
    ToolOptions options = tracedRun({"-y", "-e", "trace=" + syscall}, input);
    options.args[1] = scratch.file("strace.log");
    const ToolResult r = runTool(options);
    EXPECT_EQ(r.exit_status, kExitSuccess) << r.err;
    std::istringstream lines(asText(readFileBytes(scratch.file("strace.log"))));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(syscall + "(", 0) != 0) continue;
      ++number;
      if (line.find(text) != std::string::npos) return number;
    }
    return 0;
  }

  // strace's arguments that make the call of `syscall` whose line holds `text` fail with EIO.
  std::vector<std::string> failingCall(const std::string& syscall, const std::string& text) {
    const int number = callNumber(syscall, text);
    EXPECT_GT(number, 0) << syscall << " " << text;
    return {"-e", "inject=" + syscall + ":error=EIO:when=" + std::to_string(number)};
  }

  void expectNoTemporary() {
    for (const std::string& name : dir_.list()) {
      EXPECT_NE(name[0], '.') << name;
    }
  }

  static constexpr const char* kStrace = "/usr/bin/strace";
};

// A failed sync of a file's data, a failed close, or a failed read of the image while it is
// copied (with the read's own line) leaves the earlier file; once the rename is done, a folder
// that cannot be synced or closed leaves the new file in place with a warning, and the guide at
// its name counts as created. Either way the status says that not all is well.
TEST_F(TracedCliTest, SyncCloseOrReadFails) {
  const std::string dir = dir_.path();
  struct Case {
    const char* what;
    std::function<std::vector<std::string>()> strace_args;
    std::string out;
    std::vector<bool> replaced;  // original_guide.txt, Kestrova_123.nes, Kestrova_123.nes.txt
  };
  const Case cases[] = {
      {"every file's data sync fails",
       [] {
         return std::vector<std::string>{"-e", "inject=fdatasync:error=EIO"};
       },
       "Error writing original_guide.txt\n" + romError("Kestrova_123.nes") +
           "Error writing Kestrova_123.nes.txt\n" + noGuideClosing("Kestrova_123.nes.txt"),
       {false, false, false}},
      {"the close of the patched copy's temporary fails",
       [this] { return failingCall("close", "/.Kestrova_123.nes."); },
       romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt"),
       {true, false, true}},
      {"the close of the first guide's temporary fails",
       [this] { return failingCall("close", "/.original_guide.txt."); },
       "Error writing original_guide.txt\n" + closing("Kestrova_123.nes.txt"),
       {false, true, true}},
      {"the read that confirms the end of the copy fails",
       [this] {
         return failingCall("pread64", ", 65536, " + std::to_string(kGameImageSize) + ")");
       },
       readError("game.nes") + closing("Kestrova_123.nes.txt"),
       {true, false, true}},
      {"every folder sync fails",
       [] {
         return std::vector<std::string>{"-e", "inject=fsync:error=EIO"};
       },
       unconfirmed("original_guide.txt") + unconfirmed("Kestrova_123.nes") +
           unconfirmed("Kestrova_123.nes.txt") + closing("Kestrova_123.nes.txt"),
       {true, true, true}},
      {"the folder's close fails after the second guide's rename",
       [dir] {
         // The folder is closed twice per output, after looking for dead temporaries in it and
         // after its sync; the sixth close is the second guide's sync.
         return std::vector<std::string>{"-P", dir, "-e", "inject=close:error=EIO:when=6"};
       },
       unconfirmed("Kestrova_123.nes.txt") + closing("Kestrova_123.nes.txt"),
       {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolOptions options = tracedRun(c.strace_args());
    for (const char* name : {"original_guide.txt", "Kestrova_123.nes", "Kestrova_123.nes.txt"}) {
      ASSERT_TRUE(writeFileBytes(dir_.file(name), {'o', 'l', 'd'}));
    }
    const ToolResult r = runTool(options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, kExitFailure);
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

// An earlier file that cannot be looked at (every stat of it fails, as on a failing disk) is not
// replaced, with its output's line; an access list that cannot be set on the new file leaves it
// in place with a warning, no more open than the earlier one, and the run counts as written.
TEST_F(TracedCliTest, EarlierFileThatCannotBeLookedAtOrKept) {
  {
    SCOPED_TRACE("the look at the first guide and the patched copy fails");
    // The names as the tool gives them, relative: strace matches the path of a call as written,
    // and says on standard error what it resolved each into.
    const ToolResult r = runTool(tracedRun(
        {"-P", "original_guide.txt", "-P", "Kestrova_123.nes", "-e", "inject=%%stat:error=EIO"}));
    EXPECT_EQ(r.exit_status, kExitFailure);
    EXPECT_EQ(r.out, "Error opening original_guide.txt\n" + romError("Kestrova_123.nes") +
                         closing("Kestrova_123.nes.txt"));
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) {
      EXPECT_EQ(line.find(": Requested path \""), line.find(':')) << line;
    }
    EXPECT_EQ(file("original_guide.txt"), "old");
    EXPECT_TRUE(file("Kestrova_123.nes") == "old");
    EXPECT_EQ(file("Kestrova_123.nes.txt"), patched_guide_);
    expectNoTemporary();
  }
  {
    SCOPED_TRACE("the first guide's access list cannot be set");
    ASSERT_EQ(chmod(dir_.file("original_guide.txt").c_str(), 0640), 0);
    if (!hostProgramSucceeds("/usr/bin/setfacl",
                                   {"-m", "u:nobody:rw-", dir_.file("original_guide.txt")})) {
      GTEST_SKIP() << "setfacl is missing, or this file system keeps no access lists";
    }
    const ToolResult r =
        runTool(tracedRun({"-e", "inject=fsetxattr:error=EOPNOTSUPP"}));
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(r.out, attributesLost("original_guide.txt") +
                         closing("Kestrova_123.nes.txt"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("original_guide.txt"), original_guide_);
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("original_guide.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the group gained what only the mask allowed";
    expectNoTemporary();
  }
}

// The kernel's copy reports its end early, at its first call or at its second (some file
// systems, special files): the copy goes on from there all the same and is whole.
TEST_F(TracedCliTest, EarlyEndOfTheKernelCopy) {
  // Three steps of the kernel's copy, so that there is a second call before the end.
  Bytes big = patternImage((std::size_t{9} << 20) + 1234);
  std::copy(image_.begin(), image_.end(), big.begin());
  ASSERT_TRUE(writeFileBytes(dir_.file("big.nes"), big));
  for (const char* when : {"1", "2"}) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(writeFileBytes(dir_.file("Kestrova_123.nes"), {'o', 'l', 'd'}));
    const ToolResult r = runTool(
        tracedRun({"-e", std::string("inject=copy_file_range:retval=0:when=") + when}, "big.nes"));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, kExitSuccess);
    EXPECT_EQ(r.out, closing("Kestrova_123.nes.txt"));
    EXPECT_TRUE(readFileBytes(dir_.file("Kestrova_123.nes")) == withPatch(big));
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
    ToolProcess tracer(
        tracedRun({"-e", "inject=openat:delay_exit=500000:when=" + std::to_string(number)}));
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

// A terminal that refuses the key wait's settings (strace makes the first switch fail): the wait
// reads as the terminal is set, a line; stopped and continued meanwhile, it does not take its own
// settings then either, and the terminal stays as it was.
TEST_F(TracedCliTest, TerminalThatRefusesTheKeyWaitStaysAsItWas) {
  // The count of the switch (TCSETS) among the tool's ioctls, in a run where it is made.
  int number = 0;
  {
    const TempDir scratch;
    ToolOptions options = tracedRun({"-e", "trace=ioctl"});
    options.args[1] = scratch.file("strace.log");
    options.stdin_kind = Stdin::kTerminal;
    ToolProcess tool(options);
    ASSERT_TRUE(tool.waitForOutput("(Press any key to quit.)", 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tool.type("k");
    EXPECT_EQ(tool.finish(20).exit_status, kExitSuccess);
    std::istringstream lines(asText(readFileBytes(scratch.file("strace.log"))));
    int calls = 0;
    for (std::string line; number == 0 && std::getline(lines, line);) {
      if (line.rfind("ioctl(", 0) != 0) continue;
      ++calls;
      if (line.find("TCSETS") != std::string::npos) number = calls;
    }
  }
  ASSERT_GT(number, 0) << "the wait never set the terminal up";
  ToolOptions options = tracedRun({"-e", "inject=ioctl:error=EIO:when=" + std::to_string(number)});
  options.stdin_kind = Stdin::kTerminal;
  ToolProcess tracer(options);
  termios before{};
  ASSERT_EQ(tcgetattr(tracer.terminal(), &before), 0);
  ASSERT_TRUE(tracer.waitForOutput("(Press any key to quit.)", 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(tracer.running());
  // The tool is strace's one child.
  std::ifstream children("/proc/" + std::to_string(tracer.pid()) + "/task/" +
                         std::to_string(tracer.pid()) + "/children");
  int tool_pid = 0;
  ASSERT_TRUE(children >> tool_pid) << "the tool's process cannot be found";
  ASSERT_EQ(kill(tool_pid, SIGSTOP), 0);
  ASSERT_TRUE(waitFor([tool_pid] { return std::tolower(processState(tool_pid)) == 't'; }, 5))
      << "not stopped";
  ASSERT_EQ(kill(tool_pid, SIGCONT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  termios waiting{};
  ASSERT_EQ(tcgetattr(tracer.terminal(), &waiting), 0);
  EXPECT_TRUE(sameTerminalSettings(waiting, before)) << "the wait took its settings after all";
  // Changed meanwhile from elsewhere (`stty` on another terminal): a terminal the tool never
  // set, it leaves as it finds it.
  termios changed = before;
  changed.c_cc[VKILL] = 0x0B;
  ASSERT_EQ(tcsetattr(tracer.terminal(), TCSANOW, &changed), 0);
  tracer.type("k\n");
  const ToolResult r = tracer.finish(20);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_status, kExitSuccess);
  termios after{};
  ASSERT_EQ(tcgetattr(tracer.terminal(), &after), 0);
  EXPECT_TRUE(sameTerminalSettings(after, changed)) << "the tool set a terminal it never changed";
}

// A short input copies in full, but a block lies past the file-size limit: the write-back fails.
TEST_F(CliTest, BlockPastTheFileSizeLimit) {
  ASSERT_TRUE(writeFileBytes(dir_.file("short.nes"), Bytes(image_.begin(), image_.begin() + 100)));
  const ToolResult r = run({"short.nes", "123"}, 30000);
  EXPECT_EQ(r.out, shortWarning("short.nes", 100) + dataWarning("short.nes", 62, 0) +
                       romError("Kestrova_123.nes") + closing("Kestrova_123.nes.txt"));
  EXPECT_EQ(r.exit_status, kExitFailure);
  EXPECT_EQ(dir_.list(),
            (Names{"Kestrova_123.nes.txt", "game.nes", "original_guide.txt", "short.nes"}));
}

}  // namespace
}  // namespace pellucor::test
