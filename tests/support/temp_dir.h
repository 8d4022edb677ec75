// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// A fresh directory for one test, removed with everything in it when the test ends.
#ifndef PELLUCOR_TESTS_SUPPORT_TEMP_DIR_H_
#define PELLUCOR_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

namespace pellucor::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted, without "." and "..".
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_TEMP_DIR_H_
