// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace pellucor::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A new name each try; create_directory says whether it was new, so no two tests share one.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    (void)std::snprintf(name, sizeof name, "pellucor-test-%016llx",
                        static_cast<unsigned long long>(random()));
    std::error_code ec;
    if (fs::create_directory(base / name, ec) && !ec) {
      path_ = (base / name).string();
      fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, ec);  // private
      return;
    }
  }
  throw std::runtime_error("no new directory in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken write permission away; give it back so everything can go (on
  // Windows a read-only file cannot be removed either).
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pellucor::test
