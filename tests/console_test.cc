// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What the tool's console layer decides in its own process: whether the console window is the
// tool's own.
#include "platform/console.h"

#include <gtest/gtest.h>

namespace pellucor::test {
namespace {

TEST(ConsoleOwnershipTest, OnlyAConsoleOfItsOwnForInputAndOutput) {
  struct Case {
    const char* started;
    ConsoleFacts facts;
    bool owns;
  };
  const Case cases[] = {
      {"by Explorer: a double-click or a drop", {1, true, true}, true},
      {"in a command prompt, or by a script in one", {2, true, true}, false},
      {"by a program that shares its console with it", {3, true, true}, false},
      {"input redirected in a console of its own", {1, false, true}, false},
      {"output redirected in a console of its own", {1, true, false}, false},
      {"with pipes and no console at all", {0, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    EXPECT_EQ(ownsConsoleWindow(c.facts), c.owns);
  }
}

}  // namespace
}  // namespace pellucor::test
