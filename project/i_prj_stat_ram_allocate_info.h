#pragma once
// The RAM-allocation record as the host sees it; slot order crosses to the host.

class I_PrjStatRamAllocateInfo {
 public:
  virtual int QueryInfo(int type, void** out) = 0;                      // 0
  virtual const char* GetKeyName() = 0;                                 // 1
  virtual void AddSrcReference(const char* file, int line) = 0;         // 2
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 3
  virtual int DropAllReferences() = 0;                                  // 4
  virtual const char* GetName() = 0;                                    // 5
  virtual void GetAddress(int* first, int* last) = 0;                   // 6

 protected:
  ~I_PrjStatRamAllocateInfo() = default;
};
