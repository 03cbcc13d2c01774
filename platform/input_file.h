#pragma once
// Opening inputs. An input is a regular file: a FIFO, device or socket
// under its name is refused, and the open itself never waits (a FIFO that
// nobody writes to would hold an ordinary open for ever).
#include <sys/stat.h>

#include <cstdio>

namespace tn {

// A descriptor open for reading on the regular file at path, or -1 with
// errno (EINVAL for a file that is not regular, EISDIR for a folder). The
// file's status goes to info when it is given.
int OpenInputFile(const char* path, struct stat* info = nullptr);

// The same as a binary stream; null with errno.
std::FILE* OpenInputStream(const char* path);

// "a FIFO", "a character device", "a block device", "a socket", "a folder"
// or "a symbolic link" for a file of that kind; null for a regular file.
const char* NonRegularKind(mode_t mode);

}  // namespace tn
