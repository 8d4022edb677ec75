// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The tool's messages as the end-to-end tests expect them, byte for byte: written out here, not
// taken from the tool, so that a changed message fails the tests.
#ifndef PELLUCOR_TESTS_SUPPORT_TOOL_MESSAGES_H_
#define PELLUCOR_TESTS_SUPPORT_TOOL_MESSAGES_H_

#include <cstddef>
#include <string>

namespace pellucor::test {

// Holds the expected output as fixed texts and as small functions that put a name, size or count
// into a fixed sentence. Names go in unchanged and unquoted, and no function checks whether its
// message is due; the caller decides that. Line ends are part of the comparison: the usage line
// and the closing texts contain \r\n, while the warnings and errors end in a plain \n. The usage
// line is spelled out again at the head of kHelp, so a change to it has to be made in both.
inline constexpr char kUsage[] = "Use and Parameters: Pellucor (inputrom.nes) (seed, optional)\r\n";
// pellucor --help.
inline constexpr char kHelp[] =
    "Use and Parameters: Pellucor (inputrom.nes) (seed, optional)\r\n"
    "\n"
    "Reads the game data out of the ROM image (an iNES .nes file) and writes three files\n"
    "into the current directory: original_guide.txt, a guide to the data as read;\n"
    "Kestrova_<seed>.nes, a copy of the image with one enemy made stronger; and\n"
    "Kestrova_<seed>.nes.txt, the guide to that copy. The image is never written to.\n"
    "The seed only names the files; without one, the current time does.\n"
    "\n"
#ifdef _WIN32
    "  pellucor --help     this help (also pellucor /?)\n"
    "  pellucor --version  the version\n"
    "An image named --help or --version is given with its folder: .\\--help\n"
    "\n"
    "More in README.txt, beside pellucor.exe.\n";
#else
    "  pellucor --help     this help\n"
    "  pellucor --version  the version\n"
    "An image named --help or --version is given with its folder: ./--help\n"
    "\n"
    "More in the manual page (man pellucor) and the README, in /usr/share/doc/pellucor\n"
    "(or share/doc/pellucor in the tar.gz).\n";
#endif
// pellucor --version: the project's version, which the build passes to the tests as to the tool.
inline constexpr char kVersion[] = "pellucor " PELLUCOR_VERSION "\n";
// What ends every message that waits for a key.
inline constexpr char kPrompt[] = "\r\n(Press any key to quit.)\n";

// The full stop follows the path directly: "a.nes" gives "Error opening input ROM a.nes. Make
// sure".
inline std::string inputError(const std::string& path) {
  return "Error opening input ROM " + path +
         ". Make sure the filename is correct and that the file is not open in another process.\n";
}
inline std::string readError(const std::string& path) {
  return "Error reading input ROM " + path + ".\n";
}
inline std::string romError(const std::string& name) {
  return "Error opening " + name + " for output. Resulting ROM may not be randomized!\n";
}
inline std::string signatureWarning(const std::string& path) {
  return "Warning: " + path +
         " does not begin with the iNES signature; it may not be the game's ROM image, and the "
         "guides show whatever its bytes hold.\n";
}
// The size is printed in plain decimal. The 62915 equals kDataEnd in test_image.h but is typed out
// here, so the two have to be changed together.
inline std::string shortWarning(const std::string& path, std::size_t size) {
  return "Warning: " + path + " holds " + std::to_string(size) +
         " bytes, fewer than the 62915 that the game data needs; the guides show zeros for what "
         "is missing.\n";
}
// Both counts are ints, so swapped arguments would still compile: treasures come first. With 41
// and 0 the text reads "41 of the 62 treasure codes and 0 of the 100 zone codes". The totals are
// the ones unnamed_codes_test.cc expects of kTreasureCodeCount and kZoneCodeCount.
inline std::string dataWarning(const std::string& path, int treasure_codes, int zone_codes) {
  return "Warning: " + path + " does not look like the game's data: " +
         std::to_string(treasure_codes) + " of the 62 treasure codes and " +
         std::to_string(zone_codes) +
         " of the 100 zone codes that the guides read name no known map, item or enemy, so the "
         "guides may be wrong.\n";
}
inline std::string unconfirmed(const std::string& name) {
  return "Warning: " + name + " is written, but the disk did not confirm that it is stored.\n";
}
inline std::string attributesLost(const std::string& name) {
  return "Warning: " + name +
         " could not keep the earlier file's access list or attributes; check who may read and "
         "write it.\n";
}
// kPrompt brings its own leading \r\n, so a blank line stands between the sentence and the prompt.
inline std::string closing(const std::string& guide) {
  return "\n\nA guide has been created for you at " + guide + ".\r\n" + kPrompt;
}
// Differs from closing only in its sentence; the blank lines before it and the prompt after it are
// the same.
inline std::string noGuideClosing(const std::string& guide) {
  return "\n\nNo guide could be created at " + guide + ".\r\n" + kPrompt;
}

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_TOOL_MESSAGES_H_
