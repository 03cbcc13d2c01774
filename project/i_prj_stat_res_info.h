#pragma once
// The resource record as Sonbay and the host see it. Tonalis passes a pointer
// to this base of its own record to Sonbay's conversion exports, and a host may
// pass a record of its own: the slot order is a calling interface, keep each
// operation in place. Sonbay calls only GetActionEventMgr and GetFormatID.
// Texts returned are never null ("" when empty); null text arguments mean empty.
#include <cstdint>

#include "foundation/cu_list.h"
#include "project/i_src_file_line.h"

class I_ActionEventMgr;

class I_PrjStatResInfo {
 public:
  virtual const char* GetName() = 0;                                    // 0
  virtual I_ActionEventMgr* GetActionEventMgr() = 0;                    // 1
  virtual void AddID(uint32_t id) = 0;                                  // 2
  virtual int GetAttr() = 0;                                            // 3
  virtual void SetAttr(int attr) = 0;                                   // 4
  virtual const char* GetString() = 0;                                  // 5
  virtual void SetString(const char* text) = 0;                         // 6
  virtual I_CUList<I_SrcFileLine>* GetSrcLineList() = 0;                // 7
  virtual void AddSrcReference(const char* file, int line) = 0;         // 8
  virtual I_CUElementList<uint32_t>* GetIDList() = 0;                   // 9
  virtual int GetUID() = 0;                                             // 10
  virtual void SetUID(int uid) = 0;                                     // 11
  virtual int QueryInfo(int type, void** out) = 0;                      // 12
  virtual const char* GetKeyName() = 0;                                 // 13
  // Target resource type into which Sonbay converts a wave source first;
  // 11 marks a silence item. Records made by Tonalis keep 0.
  virtual int GetFormatID() = 0;                                        // 14
  virtual void SetFormatID(int formatID) = 0;                           // 15
  virtual void SetText(const char* text) = 0;                           // 16
  virtual const char* GetText() = 0;                                    // 17
  virtual void ResetText() = 0;                                         // 18
  virtual void ClearEventsAndIDs() = 0;                                 // 19
  virtual int GetID() = 0;                                              // 20
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 21
  virtual int DropAllReferences() = 0;                                  // 22
  virtual int GetSrcFileCount() = 0;                                    // 23
  virtual void SetExtraValue(int value) = 0;                            // 24
  virtual int GetExtraValue() = 0;                                      // 25

 protected:
  ~I_PrjStatResInfo() = default;
};
