// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The documents name every message as the tool prints it: the fixed text of each message in
// tool_messages.h appears in the README, the man page and the Windows README.txt, so that a
// changed message cannot leave a document behind.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_messages.h"

namespace pellucor::test {
namespace {

// What varies in a message, in place of a file name and of a number.
constexpr char kName[] = "\x01";
constexpr int kNumber = 987654321;

// The fixed pieces of every message: each cut at what varies and at its line ends, without the
// spaces around it; pieces without a letter (a lone full stop) are left out.
std::vector<std::string> fixedTexts() {
  const std::string messages[] = {
      kUsage,
      kPrompt,
      inputError(kName),
      readError(kName),
      romError(kName),
      signatureWarning(kName),
      shortWarning(kName, kNumber),
      dataWarning(kName, kNumber, kNumber),
      unconfirmed(kName),
      closing(kName),
      noGuideClosing(kName),
  };
  std::vector<std::string> pieces;
  for (std::string message : messages) {
    for (std::size_t at; (at = message.find(std::to_string(kNumber))) != std::string::npos;) {
      message.replace(at, std::to_string(kNumber).size(), kName);
    }
    std::string piece;
    const auto take = [&pieces, &piece] {
      const std::size_t first = piece.find_first_not_of(' ');
      const std::size_t last = piece.find_last_not_of(' ');
      const std::string trimmed =
          first == std::string::npos ? "" : piece.substr(first, last - first + 1);
      for (const char c : trimmed) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
          pieces.push_back(trimmed);
          break;
        }
      }
      piece.clear();
    };
    for (const char c : message) {
      if (c == kName[0] || c == '\r' || c == '\n') {
        take();
      } else {
        piece += c;
      }
    }
    take();
  }
  return pieces;
}

std::string readDocument(const std::string& name) {
  std::ifstream in(std::string(PELLUCOR_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// The man page's text as a reader sees it, for what its messages say: lines joined where a
// backslash ends them, and the escapes its messages use written out.
std::string manPageText(std::string page) {
  replaceAll(page, "\\\n", "");
  replaceAll(page, "\\(dq", "\"");
  replaceAll(page, "\\&", "");
  replaceAll(page, "\\-", "-");
  replaceAll(page, "\\e", "\\");
  return page;
}

// Every run of white space as one space, as a message wrapped over lines reads.
std::string oneSpaced(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

TEST(DocumentsTest, EveryMessageIsInEachDocument) {
  const std::vector<std::string> pieces = fixedTexts();
  for (const char* name : {"README.md", "doc/pellucor.1", "packaging/windows/README.txt"}) {
    SCOPED_TRACE(name);
    std::string text = readDocument(name);
    ASSERT_FALSE(text.empty()) << "cannot read " << name;
    if (std::string(name) == "doc/pellucor.1") text = manPageText(text);
    text = oneSpaced(text);
    for (const std::string& piece : pieces) {
      EXPECT_NE(text.find(piece), std::string::npos) << name << " lacks \"" << piece << "\"";
    }
  }
}

}  // namespace
}  // namespace pellucor::test
