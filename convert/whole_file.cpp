/*
 * Moves whole files between disk and memory. Reading sizes the caller's vector once from the size
 * reported at opening, then fills it in a loop. Writing goes to a sibling file that counts only
 * once committed.
 */
#include "convert/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "platform/input_file.h"
#include "platform/sibling_file.h"

E_WholeRead ReadWholeFile(const char* path, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!path || !*path) return E_WholeRead::kCannotOpen;
  struct stat st {};
  const int fd = tn::OpenInputFile(path, &st);
  if (fd < 0) return E_WholeRead::kCannotOpen;
  // The sign is tested before the cast, which would turn a negative size into a huge one. A size
  // equal to the limit passes.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    return E_WholeRead::kTooLarge;
  }
  try {
    bytes->resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    close(fd);
    return E_WholeRead::kNoMemory;
  }
  size_t done = 0;
  // An empty file skips the loop and ends as kOk with no bytes.
  while (done < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // A file that shrank while it was read is taken as far as it went; one
  // that could not be read at all is an error.
  if (done < bytes->size()) {
    bytes->resize(done);
    if (done == 0) return E_WholeRead::kReadError;
  }
  return E_WholeRead::kOk;
}

bool WriteWholeFile(const char* path, const uint8_t* bytes, size_t count) {
  if (!path || !*path) return false;
  tn::C_SiblingFile out;
  if (!out.Create(path)) return false;
  // A count of 0 skips fwrite, so an empty vector's possibly null data pointer is never passed to
  // it.
  if (count > 0 && std::fwrite(bytes, 1, count, out.Stream()) != count) return false;
  return out.Commit();
}

int64_t RegularFileSize(const char* path) {
  struct stat st {};
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}
