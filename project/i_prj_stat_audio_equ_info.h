/*
 * Abstract calling surface for one audio-equation record: its name, second key, text and the
 * source positions that refer to it. Calls are made by table position, so a method inserted in the
 * middle shifts each later slot and breaks callers compiled against this layout.
 */
#pragma once
// The audio-equation record as the host sees it; slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_src_file_line.h"

class I_PrjStatAudioEquInfo {
 public:
  virtual const char* GetName() = 0;                                    // 0
  virtual I_CUList<I_SrcFileLine>* GetSrcLineList() = 0;                // 1
  virtual void AddSrcReference(const char* file, int line) = 0;         // 2
  // By the record query types this kind answers 2, its own, and 3, the common one. The result
  // comes back untyped through out, so cast it to the interface matching the requested type.
  virtual int QueryInfo(int type, void** out) = 0;                      // 3
  virtual const char* GetString() = 0;                                  // 4: the second key
  virtual void SetString(const char* text) = 0;                         // 5
  virtual const char* GetKeyName() = 0;                                 // 6
  virtual void SetText(const char* text) = 0;                           // 7
  virtual const char* GetText() = 0;                                    // 8
  virtual void ResetText() = 0;                                         // 9
  virtual int GetID() = 0;                                              // 10
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 11
  virtual int DropAllReferences() = 0;                                  // 12
  virtual void SetName(const char* name) = 0;                           // 13
  virtual int GetSrcFileCount() = 0;                                    // 14
  virtual void SetExtraValue(int value) = 0;                            // 15
  virtual int GetExtraValue() = 0;                                      // 16

 protected:
  ~I_PrjStatAudioEquInfo() = default;
};
