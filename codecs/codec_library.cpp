#include "codecs/codec_library.h"

// The boxes have no owner: the file's owner tag is a 32-bit number, not a
// window the message sink could use.
C_CodecLibrary::C_CodecLibrary(const char* fileName, int showBox) : m_showBox(showBox) {
  m_holder.SetHandle(LoadLibraryWithMessage(fileName, kCaption, nullptr, showBox));
}

void* C_CodecLibrary::Lookup(const char* name) {
  return GetProcAddressWithMessage(m_holder.GetHandle(), name, kCaption, nullptr, m_showBox);
}
