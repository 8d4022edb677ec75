// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// pellucor: reads the game data out of an image, writes a guide to it, applies the fixed enemy
// patch, and writes the patched copy and a guide to the patched data.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <vector>

#include "platform/utf16_windows.h"
#endif

#include "driver/exit_status.h"
#include "files/guide_writer.h"
#include "files/input_image.h"
#include "files/output_rom.h"
#include "guide/unnamed_codes.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "rom/rom_tables.h"
#include "run/output_names.h"
#include "run/seed.h"

namespace {

// Whether the output is at its name and stored: what the exit status counts.
bool stored(pellucor::OutputStatus status) {
  return status == pellucor::OutputStatus::kWritten ||
         status == pellucor::OutputStatus::kAttributesLost;
}

// Prints the warning for an output at its name that the disk has not confirmed, or that lost
// some of the earlier file's access list or attributes; returns whether the output is at its
// name.
bool reportInPlace(pellucor::OutputStatus status, const char* name) {
  if (status == pellucor::OutputStatus::kUnconfirmed) {
    std::printf("Warning: %s is written, but the disk did not confirm that it is stored.\n", name);
  } else if (status == pellucor::OutputStatus::kAttributesLost) {
    std::printf(
        "Warning: %s could not keep the earlier file's access list or attributes; check who may "
        "read and write it.\n",
        name);
  }
  return stored(status) || status == pellucor::OutputStatus::kUnconfirmed;
}

// Prints the error or the warning for a guide that was not written or not confirmed; returns
// whether the guide is at its name.
bool reportGuide(pellucor::OutputStatus status, const char* path) {
  if (status == pellucor::OutputStatus::kOpenFailed) {
    std::printf("Error opening %s\n", path);
  } else if (status == pellucor::OutputStatus::kWriteFailed) {
    std::printf("Error writing %s\n", path);
  }
  return reportInPlace(status, path);
}

void printReadError(const char* input_path) {
  std::printf("Error reading input ROM %s.\n", input_path);
}

// Ends the messages with the prompt and waits for the key.
void waitForPlayer() {
  std::printf("\r\n(Press any key to quit.)\n");
  // The messages must be out before the wait. Should standard output have failed, there is no
  // one to tell, and the exit status still says how the outputs went.
  (void)std::fflush(stdout);
  pellucor::waitForKeyPress();
}

void printFolder() {
  const std::string folder = pellucor::currentFolder();
  if (!folder.empty()) std::printf("The files are in this folder: %s\r\n", folder.c_str());
}

// Prints a warning for each way the image is not what the guides are made for; the run goes on.
void warnAboutImage(const pellucor::ImageCheck& check, const pellucor::UnnamedCodes& codes,
                    const char* input_path) {
  if (!check.has_signature) {
    std::printf(
        "Warning: %s does not begin with the iNES signature; it may not be the game's ROM "
        "image, and the guides show whatever its bytes hold.\n",
        input_path);
  }
  if (!check.holds_game_data) {
    std::printf(
        "Warning: %s holds %lld bytes, fewer than the %lld that the game data needs; the guides "
        "show zeros for what is missing.\n",
        input_path, static_cast<long long>(check.size),
        static_cast<long long>(pellucor::kGameDataEnd));
  }
  static_assert(pellucor::kTreasureCodeCount == 62 && pellucor::kZoneCodeCount == 100,
                "the message names the counts of codes");
  if (codes.mostNameNothing()) {
    std::printf(
        "Warning: %s does not look like the game's data: %d of the 62 treasure codes and %d of "
        "the 100 zone codes that the guides read name no known map, item or enemy, so the guides "
        "may be wrong.\n",
        input_path, codes.treasure, codes.zone);
  }
}

// What the first argument asks for. Only these exact texts are options: any other is the image's
// path, and an image named like an option is given with a folder, as ./--help.
enum class Request : std::uint8_t { kRun, kHelp, kVersion };

Request requestOf(const char* first_argument) {
  if (std::strcmp(first_argument, "--help") == 0) return Request::kHelp;
#ifdef _WIN32
  if (std::strcmp(first_argument, "/?") == 0) return Request::kHelp;
#endif
  if (std::strcmp(first_argument, "--version") == 0) return Request::kVersion;
  return Request::kRun;
}

constexpr char kUsage[] = "Use and Parameters: Pellucor (inputrom.nes) (seed, optional)\r\n";

void printHelp() {
  std::printf(
      "%s\n"
      "Reads the game data out of the ROM image (an iNES .nes file) and writes three files\n"
      "into the current directory: original_guide.txt, a guide to the data as read;\n"
      "Kestrova_<seed>.nes, a copy of the image with one enemy made stronger; and\n"
      "Kestrova_<seed>.nes.txt, the guide to that copy. The image is never written to.\n"
      "The seed only names the files; without one, the current time does.\n"
      "\n",
      kUsage);
#ifdef _WIN32
  std::printf(
      "  pellucor --help     this help (also pellucor /?)\n"
      "  pellucor --version  the version\n"
      "An image named --help or --version is given with its folder: .\\--help\n"
      "\n"
      "More in README.txt, beside pellucor.exe.\n");
#else
  std::printf(
      "  pellucor --help     this help\n"
      "  pellucor --version  the version\n"
      "An image named --help or --version is given with its folder: ./--help\n"
      "\n"
      "More in the manual page (man pellucor) and the README, in /usr/share/doc/pellucor\n"
      "(or share/doc/pellucor in the tar.gz).\n");
#endif
}

int run(int argc, char** argv) {
  using namespace pellucor;
  handleInterruptions();
  useExactStandardOutput();

  // Started from Explorer, the window closes with the tool: what it shows must stay until read.
  const bool own_window = ownsConsoleWindow(consoleFacts());

  const Request request = argc < 2 ? Request::kRun : requestOf(argv[1]);
  if (request != Request::kRun) {
    if (request == Request::kHelp) {
      printHelp();
    } else {
      std::printf("pellucor %s\n", PELLUCOR_VERSION);
    }
    if (own_window) waitForPlayer();
    return kExitSuccess;
  }
  if (argc < 2) {
    std::printf("%s", kUsage);
    if (own_window) {
      std::printf(
          "Drop your ROM image on pellucor.exe, or run \"pellucor game.nes [seed]\" in a command "
          "prompt.\r\n");
      waitForPlayer();
    }
    return kExitUsage;
  }
  const char* input_path = argv[1];
  const std::int32_t seed =
      argc >= 3 ? deriveSeed(argv[2]) : seedFromSeconds(platform::secondsSinceEpoch());

  InputImage input;
  if (!openInputImage(input_path, input)) {
    std::printf(
        "Error opening input ROM %s. Make sure the filename is correct and that the file is not "
        "open in another process.\n",
        input_path);
    if (own_window) waitForPlayer();
    return kExitFailure;
  }

  RomTables tables;
  ImageCheck check;
  if (!loadRomTables(input, tables) || !checkImage(input, check)) {
    // Guides of data that was never read would pass zeros off as the game's.
    printReadError(input_path);
    if (own_window) waitForPlayer();
    return kExitFailure;
  }
  warnAboutImage(check, countUnnamedCodes(tables), input_path);
  const OutputStatus first_status = writeGuide(kOriginalGuideFileName, tables, input.id);
  (void)reportGuide(first_status, kOriginalGuideFileName);
  bool all_written = stored(first_status);

  applyFixedPatch(tables);
  const std::string rom_name = buildOutputName(seed);
  const OutputStatus rom_status = writeOutputRom(input, rom_name.c_str(), tables);
  if (rom_status == OutputStatus::kReadFailed) printReadError(input_path);
  if (rom_status == OutputStatus::kOpenFailed || rom_status == OutputStatus::kWriteFailed) {
    std::printf("Error opening %s for output. Resulting ROM may not be randomized!\n",
                rom_name.c_str());
  }
  (void)reportInPlace(rom_status, rom_name.c_str());
  all_written = all_written && stored(rom_status);

  const std::string guide_name = buildOutputGuideName(rom_name);
  const OutputStatus guide_status = writeGuide(guide_name.c_str(), tables, input.id);
  const bool guide_written = reportGuide(guide_status, guide_name.c_str());
  all_written = all_written && stored(guide_status);

  if (guide_written) {
    std::printf("\n\nA guide has been created for you at %s.\r\n", guide_name.c_str());
  } else {
    std::printf("\n\nNo guide could be created at %s.\r\n", guide_name.c_str());
  }
  // A player who dropped the image on the tool cannot tell which folder it ran in.
  if (own_window) printFolder();
  input.close();
  waitForPlayer();
  return all_written ? kExitSuccess : kExitFailure;
}

}  // namespace

#ifdef _WIN32
// The command line as typed, in UTF-16, held in UTF-8 like on every other system: the narrow
// argv would carry it in the ANSI code page, without the characters that page lacks.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(pellucor::windows::toUtf8(wide_argv[i]));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
