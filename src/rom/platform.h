// The operating system's file calls that the input and the outputs need, behind one interface
// with one implementation per platform (platform_posix.cc, platform_windows.cc). Descriptors
// are the C runtime's; on Windows they are open in binary mode.
#ifndef PELLUCOR_ROM_PLATFORM_H_
#define PELLUCOR_ROM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

#include "rom/input_image.h"

namespace pellucor::platform {

// The characters that separate a path's directory from its file name.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\:";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

// The identity of the open file `fd`, and whether it is a directory. False when it cannot be
// told.
bool describeOpenFile(int fd, FileId& id, bool& is_directory);

// What lies at a name, the name itself: a symbolic link there is not followed.
enum class NameUse {
  kFree,         // nothing, or nothing that can be told
  kDirectory,    // a directory
  kUnwritable,   // a file the user may not write
  kReplaceable,  // anything else: a file, a link
};
NameUse nameUse(const char* name);

// Creates `path` new and empty, open for reading and writing, with the permissions of an
// ordinary new file, never reusing anything already there. -1 on failure; `exists` then tells
// whether something held the name.
int createNewFile(const char* path, bool& exists);

bool closeFile(int fd);

// Puts the file `from` in the place of `to` in one step, replacing whatever file is at `to`.
bool replaceFile(const char* from, const char* to);

void removeFile(const char* path);

unsigned long processId();

// Reads up to `size` bytes at `offset`: the count read, 0 at the end, -1 on failure.
long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// Writes up to `size` bytes at the descriptor's position, or at `*offset` when given (which may
// move the position): the count written, -1 on failure.
long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset);

// Has the kernel copy `from`, from `*offset` to its end, to `to` at its position, file to file,
// advancing `*offset` as it goes. kUnsupported, with `*offset` where the kernel stopped, when
// it cannot copy between these files; the rest must then be copied some other way.
enum class KernelCopy { kDone, kFailed, kUnsupported };
KernelCopy copyInKernel(int from, int to, std::uint64_t* offset);

}  // namespace pellucor::platform

#endif  // PELLUCOR_ROM_PLATFORM_H_
