#pragma once
// Writing a file whole or not at all: the bytes go to a new file with a
// unique name beside the target, which replaces the target only on Commit.
// Without Commit the new file is removed again, so a failed write never
// leaves a half-written file under the target's name, and never touches a
// file the caller did not ask for.
#include <cstdio>
#include <string>

namespace tn {

class C_SiblingFile {
 public:
  C_SiblingFile() = default;
  C_SiblingFile(const C_SiblingFile&) = delete;
  C_SiblingFile& operator=(const C_SiblingFile&) = delete;
  ~C_SiblingFile();

  // Creates "<target>.<unique>" (mode 0666 less the umask) for binary writing.
  bool Create(const std::string& target);
  FILE* Stream() const { return m_stream; }
  const std::string& TempPath() const { return m_temp; }
  // Flushes and closes the stream, then renames the new file over the target.
  bool Commit();
  // Closes and removes the new file.
  void Discard();

 private:
  FILE* m_stream = nullptr;
  std::string m_temp;
  std::string m_target;
};

}  // namespace tn
