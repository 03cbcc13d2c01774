#pragma once
// Loading a codec library of the vocoder formats for one call
// (codecs/codec_library_procs.h has the procedures and what they do).
#include "codecs/codec_library_procs.h"
#include "foundation/library_loader.h"

// One codec library for one call. A library or procedure that is missing
// shows the loader's box (caption "Sonkit") unless showBox is 0, and gives
// null.
class C_CodecLibrary {
 public:
  static constexpr const char* kCaption = "Sonkit";

  explicit C_CodecLibrary(const char* fileName, int showBox = 1);
  C_CodecLibrary(const C_CodecLibrary&) = delete;
  C_CodecLibrary& operator=(const C_CodecLibrary&) = delete;

  bool Loaded() const { return m_holder.GetHandle() != nullptr; }

  template <class T_Proc>
  T_Proc Proc(const char* name) {
    return reinterpret_cast<T_Proc>(Lookup(name));
  }

 private:
  void* Lookup(const char* name);

  C_ModuleHandleHolder m_holder;
  int m_showBox;
};
