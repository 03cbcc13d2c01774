#pragma once
// Where one numbered kind of source event (user commands or instruments) is
// declared, and its highest index, as the host set them. Slot order crosses
// to the host.

class I_SrcEventIndexInfo {
 public:
  virtual const char* GetSrcFile() = 0;  // 0: "" when empty
  virtual int GetSrcLineNo() = 0;        // 1
  virtual int GetMaxIndexNo() = 0;       // 2

 protected:
  ~I_SrcEventIndexInfo() = default;
};
