// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The platform layer where the system's calls fail or are interrupted, made to happen through
// its table of system calls; and the modes of the files it makes.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/input_image.h"
#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

using platform::system_calls;

// What cannot be an image is closed again: no descriptor stays open for it.
TEST(InputImageTest, RefusedInputLeavesNoDescriptorOpen) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.nes"));
  const int next = nextDescriptor(dir);
  ASSERT_GE(next, 0);
  for (const char* name : {"folder.nes", "missing.nes"}) {
    InputImage image;
    EXPECT_FALSE(openInputImage(dir.file(name).c_str(), image)) << name;
    EXPECT_EQ(nextDescriptor(dir), next) << name;
  }
}

// A closed image is closed once: the descriptor it had may already be another's when the value
// goes.
TEST(InputImageTest, ClosedImageLeavesItsDescriptorNumberAlone) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("game.nes"), sampleImage()));
  ASSERT_TRUE(writeFileBytes(dir.file("other.nes"), {'o'}));
  int other = -1;
  {
    InputImage image;
    ASSERT_TRUE(openInputImage(dir.file("game.nes").c_str(), image));
    const int number = image.fd;
    image.close();
    other = platform::openForReading(dir.file("other.nes").c_str());
    ASSERT_EQ(other, number) << "the number was not free again";
  }
  unsigned char byte = 0;
  EXPECT_EQ(platform::readAt(other, &byte, 1, 0), 1) << "the other file was closed";
  EXPECT_EQ(byte, 'o');
  (void)platform::closeFile(other);
}

struct FolderCase {
  const char* path;
  std::size_t folder;  // the length of its folder's part
};

// A path's folder is all of it up to its last separator: a file at the top of the tree has the
// root for its folder, a bare name the current one. The temporary lies there, and the folder
// synced after the rename is that one.
void expectFolders(const std::vector<FolderCase>& cases) {
  for (const FolderCase& c : cases) {
    EXPECT_EQ(platform::folderLength(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::folderPrefix(c.path), std::string(c.path, c.folder)) << c.path;
  }
}

TEST(PathTest, FolderIsUpToTheLastSeparator) {
  expectFolders({{"out.txt", 0}, {"", 0}, {"/out.txt", 1}, {"sub/out.txt", 4},
                 {"a/b/out.txt", 4}, {"sub/", 4}});
}

}  // namespace
}  // namespace pellucor::test
