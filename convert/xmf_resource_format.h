#pragma once
// The resource-format identifiers that mark what the one node of an XMF
// file carries. The XMF readers of the host (and the format converter)
// compare them byte for byte, so they never change. Each is 19 bytes; the
// table keeps them 20 bytes apart, identifier 1 first.
#include <cstddef>

inline constexpr size_t kXmfResourceFormatIdSize = 19;
inline constexpr int kXmfResourceFormatIdCount = 6;

inline constexpr char kXmfResourceFormatIds[kXmfResourceFormatIdCount][kXmfResourceFormatIdSize + 1] = {
    "TNLS-XMF-IMF-MELODY",  // 1: IMF melody
    "TNLS-XMF-CMF-MELODY",  // 2: CMF melody
    "TNLS-XMF-MBN-BUNDLE",  // 3: IMF melody with speech clips
    "TNLS-XMF-CBN-BUNDLE",  // 4: CMF melody with speech clips
    "TNLS-XMF-RBF-SPEECH",  // 5: chip binary of a speech resource
    "TNLS-XMF-IMF-LYRICS",  // 6: IMF melody with lyrics
};
