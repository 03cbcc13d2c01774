#pragma once
// The section record as the host sees it; slot order crosses to the host.

class I_PrjStatSectionInfo {
 public:
  virtual int QueryInfo(int type, void** out) = 0;                      // 0
  virtual const char* GetKeyName() = 0;                                 // 1
  virtual void AddSrcReference(const char* file, int line) = 0;         // 2
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 3
  virtual int DropAllReferences() = 0;                                  // 4
  virtual const char* GetName() = 0;                                    // 5

 protected:
  ~I_PrjStatSectionInfo() = default;
};
