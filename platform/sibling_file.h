#pragma once
// Writing an output whole or not at all, and never through a name someone
// else could have planted.
//
// A regular file at the target (or nothing there yet): the bytes go to a
// new file beside it, "<target>.tn<pid>-<ten random letters>", created
// exclusively (a link planted under that name is never followed) and
// written through the descriptor that created it. Commit renames it over
// the target; without Commit it is removed again, so a failed write never
// leaves a half-written file under the target's name. An existing target's
// permission bits stay, and its owner and group where the process may set
// them. The process id in the name lets whoever runs the process find what
// it left when it was killed (IsSiblingWorkName).
//
// A character device or FIFO at the target is never replaced: it is opened
// at once (a FIFO that no process reads is refused with ENXIO rather than
// waited on), the bytes gather in an unnamed file in the temporary folder,
// and Commit writes them into it in one pass. Anything else there (a folder,
// a block device, a socket) is refused.
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace tn {

class C_SiblingFile {
 public:
  C_SiblingFile() = default;
  C_SiblingFile(const C_SiblingFile&) = delete;
  C_SiblingFile& operator=(const C_SiblingFile&) = delete;
  ~C_SiblingFile();

  // Opens the working file for binary reading and writing; false with errno.
  bool Create(const std::string& target);
  FILE* Stream() const { return m_stream; }
  // The working file's descriptor (-1 when none is open); the stream's
  // buffer must be empty when it is written through directly.
  int Descriptor() const;
  // Flushes and closes the working file, checking each step, and leaves the
  // target as it is; lets a caller finish several files before it commits.
  bool Finish();
  // Finish, then the new file replaces the target (or its bytes go into the
  // device or FIFO). On failure the working file is removed.
  bool Commit();
  // Closes and removes the working file.
  void Discard();

 private:
  bool CreateBeside(const std::string& target, const struct stat* existing);
  bool CreateInto(const std::string& target, int into);
  bool CopyInto();

  FILE* m_stream = nullptr;
  std::string m_temp;  // empty for the unnamed file of a device or FIFO
  std::string m_target;
  int m_into = -1;  // the device or FIFO written on Commit
  bool m_finished = false;
};

// True when name (a file name without folder) is a working name made by
// process pid.
bool IsSiblingWorkName(const std::string& name, long pid);

}  // namespace tn
