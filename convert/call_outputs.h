#pragma once
// The output files of one export call. A call that fails leaves none of the
// files it created (a resource whose binary could not be made, a binary
// without its header); a file that was there before the call is never
// deleted. A call also refuses to write over one of its inputs.
#include <string>
#include <vector>

class C_CallOutputs {
 public:
  C_CallOutputs() = default;
  C_CallOutputs(const C_CallOutputs&) = delete;
  C_CallOutputs& operator=(const C_CallOutputs&) = delete;
  // Removes the outputs created by the call unless Keep was called.
  ~C_CallOutputs();

  // Notes an output path (null is ignored) and whether it exists now.
  void Add(const char* path);
  // The same for an output the call reads back, or writes an array header
  // beside: it must be a regular file or not be there yet. A device or FIFO
  // there is refused (false) with a message saying why: only outputs that
  // are written once are written into such a file.
  bool AddRegular(const char* path, const char* why);
  // True when an output names the same file as the input.
  bool Overlaps(const char* input) const;
  // The call succeeded: its outputs stay.
  void Keep() { m_keep = true; }
  // Removes the outputs the call created so far.
  void RemoveCreated();

 private:
  struct S_Output {
    std::string path;
    bool existed;
  };
  std::vector<S_Output> m_outputs;
  bool m_keep = false;
};
