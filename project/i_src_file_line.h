#pragma once
// One (source file, line) position that refers to a project item. The slot
// order crosses to the host through the records' line lists.

class I_SrcFileLine {
 public:
  virtual const char* GetFileName() = 0;  // 0: "" when empty, never null
  virtual int GetLineNo() = 0;            // 1
  virtual ~I_SrcFileLine() = default;     // 2
};
