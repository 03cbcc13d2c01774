/*
 * Abstract calling surface for one label-call record: it is identified, linked to source
 * positions, and read for its call details, which have no setters here.
 */
#pragma once
// The label-call record as the host sees it; slot order crosses to the host.

class I_PrjStatLabelCallInfo {
 public:
  // Slot 0 here but slot 3 in the audio-equation record, so never reinterpret one kind as another;
  // ask with type 4 or the common type 3.
  virtual int QueryInfo(int type, void** out) = 0;                      // 0
  virtual const char* GetKeyName() = 0;                                 // 1
  virtual void AddSrcReference(const char* file, int line) = 0;         // 2
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 3
  virtual int DropAllReferences() = 0;                                  // 4
  virtual const char* GetName() = 0;                                    // 5
  virtual const char* GetTableIndexName() = 0;                          // 6
  virtual int GetCallCode() = 0;                                        // 7
  virtual int GetKindFlag() = 0;                                        // 8

 protected:
  ~I_PrjStatLabelCallInfo() = default;
};
