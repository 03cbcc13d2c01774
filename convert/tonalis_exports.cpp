// The exported functions of Tonalis. Each runs its chain and lets no
// exception out of the library: anything thrown below ends the call with
// the export's failure value.
#include "convert/conversion_chains.h"
#include "platform/export.h"
#include "tonalis/tonalis.h"

namespace {

// The chain comes in as a template parameter, so each lambda is called directly with no
// std::function in between. The catch-all has to stay: noexcept turns whatever slips past it into
// std::terminate, which ends the calling process. It stops C++ exceptions only; a crash on a bad
// pointer raises a signal and is not caught here.
template <class F>
int Guarded(int failure, F&& chain) noexcept {
  try {
    // Whatever int the chain returns passes through unchanged; only a throw is replaced, so the
    // chain's own failure codes reach the caller as they are.
    return chain();
  } catch (...) {
    // Unwinding has destroyed the chain's locals by now, so cleanup done in destructors has
    // already run. The exception itself is dropped: the caller cannot tell running out of memory
    // from a chain that returned the failure value on its own.
    return failure;
  }
}

}  // namespace

TN_EXPORT int ConvertWAVToAPM(const char* soundPath, const char* apmPath, const char* binaryPath) {
  // The tonalis:: prefix is essential: without it the name would find this export, which has the
  // same parameters, and the call would recurse without end. Capturing by reference works because
  // Guarded runs the lambda before the parameters go out of scope.
  return Guarded(0, [&] { return tonalis::ConvertWAVToAPM(soundPath, apmPath, binaryPath); });
}

TN_EXPORT int ConvertWAVToMDM(const char* soundPath, const char* mdmPath, const char* binaryPath) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToMDM(soundPath, mdmPath, binaryPath); });
}

TN_EXPORT int ConvertWAVToAPMWithResample(const char* wavPath, const char* apmPath, const char* binaryPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToAPMWithResample(wavPath, apmPath, binaryPath, rate); });
}

TN_EXPORT int ConvertWAVToMDMWithResample(const char* wavPath, const char* mdmPath, const char* binaryPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToMDMWithResample(wavPath, mdmPath, binaryPath, rate); });
}

// Four ints in a row follow the paths. Swapping two of them still compiles, so their order must be
// checked by hand against the chain's declaration.
TN_EXPORT int ConvertWAVToORN(const char* soundPath, const char* ornPath, const char* binaryPath, int rate, int codec,
                              int bitRate, int flag) {
  return Guarded(0,
                 [&] { return tonalis::ConvertWAVToORN(soundPath, ornPath, binaryPath, rate, codec, bitRate, flag); });
}

TN_EXPORT int ConvertWAVToTRX(const char* soundPath, const char* trxPath, const char* binaryPath, int rate, int mode) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToTRX(soundPath, trxPath, binaryPath, rate, mode); });
}

// Takes the same parameter types as ConvertWAVToTRX, so forwarding to the wrong one of the two
// chains would compile unnoticed.
TN_EXPORT int ConvertWAVToKLP(const char* soundPath, const char* klpPath, const char* binaryPath, int rate, int mode) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToKLP(soundPath, klpPath, binaryPath, rate, mode); });
}

TN_EXPORT int WAVResample(const char* soundPath, const char* wavPath, int rate) {
  return Guarded(0, [&] { return tonalis::WAVResample(soundPath, wavPath, rate); });
}

TN_EXPORT int ConvertMDMToWAV(const char* resourcePath, const char* wavPath) {
  return Guarded(0, [&] { return tonalis::ConvertMDMToWAV(resourcePath, wavPath); });
}

TN_EXPORT int RbfCutToFitSize(const char* rbfPath, const char* destinationPath, int sizeLimit) {
  return Guarded(0, [&] { return tonalis::RbfCutToFitSize(rbfPath, destinationPath, sizeLimit); });
}

// A result of 0 covers two cases: a chain that answered 0 and one that threw while checking the
// file.
TN_EXPORT int CheckSupportWavFile(const char* path) {
  return Guarded(0, [&] { return tonalis::CheckSupportWavFile(path); });
}

TN_EXPORT int ConvertMP3ToWAV(const char* mp3Path, const char* wavPath) {
  return Guarded(0, [&] { return tonalis::ConvertMP3ToWAV(mp3Path, wavPath); });
}

TN_EXPORT int ConvertWMAToWAV(const char* wmaPath, const char* wavPath) {
  return Guarded(0, [&] { return tonalis::ConvertWMAToWAV(wmaPath, wavPath); });
}

TN_EXPORT int ConvertMP3ToWAVWithResample(const char* mp3Path, const char* wavPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertMP3ToWAVWithResample(mp3Path, wavPath, rate); });
}

TN_EXPORT int ConvertWMAToWAVWithResample(const char* wmaPath, const char* wavPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertWMAToWAVWithResample(wmaPath, wavPath, rate); });
}

TN_EXPORT int ConvertMP3ToAPMWithResample(const char* mp3Path, const char* apmPath, const char* binaryPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertMP3ToAPMWithResample(mp3Path, apmPath, binaryPath, rate); });
}

TN_EXPORT int ConvertMP3ToMDMWithResample(const char* mp3Path, const char* mdmPath, const char* binaryPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertMP3ToMDMWithResample(mp3Path, mdmPath, binaryPath, rate); });
}

TN_EXPORT int ConvertMIDToIMF(const char* midiPath, const char* imfPath) {
  return Guarded(0, [&] { return tonalis::ConvertMIDToIMF(midiPath, imfPath); });
}

// The one export here without a path; its three ints go to the chain in declared order, unchecked.
TN_EXPORT int ConvertMIDToIMFByChipItem(int a, int b, int c) {
  return Guarded(0, [&] { return tonalis::ConvertMIDToIMFByChipItem(a, b, c); });
}

TN_EXPORT int ConvertMIDToXMF(const char* midiPath, const char* xmfPath) {
  return Guarded(0, [&] { return tonalis::ConvertMIDToXMF(midiPath, xmfPath); });
}

TN_EXPORT int ConvertWAVToXMF(const char* soundPath, const char* xmfPath) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToXMF(soundPath, xmfPath); });
}

TN_EXPORT int ConvertWAVToXMFWithResample(const char* wavPath, const char* xmfPath, int rate) {
  return Guarded(0, [&] { return tonalis::ConvertWAVToXMFWithResample(wavPath, xmfPath, rate); });
}

TN_EXPORT int ConvertXMFToMID(const char* xmfPath, const char* midiPath) {
  return Guarded(0, [&] { return tonalis::ConvertXMFToMID(xmfPath, midiPath); });
}

TN_EXPORT int ConvertXMFToWAV(const char* xmfPath, const char* wavPath) {
  return Guarded(0, [&] { return tonalis::ConvertXMFToWAV(xmfPath, wavPath); });
}

TN_EXPORT int ConvertXMFToMIDAndDLS(const char* xmfPath, const char* midiPath, const char* dlsPath) {
  return Guarded(0, [&] { return tonalis::ConvertXMFToMIDAndDLS(xmfPath, midiPath, dlsPath); });
}

// All five parameters share one type, so only their position tells the play paths from the first
// MIDI and DLS paths.
TN_EXPORT int ConvertXMFToMIDAndDLSForPlay(const char* xmfPath, const char* midiPath, const char* dlsPath,
                                           const char* playMidiPath, const char* playDlsPath) {
  return Guarded(
      0, [&] { return tonalis::ConvertXMFToMIDAndDLSForPlay(xmfPath, midiPath, dlsPath, playMidiPath, playDlsPath); });
}

TN_EXPORT int GetXMFResourceType(const char* xmfPath) {
  // Fails with -1 where the other exports use 0, so a chain result of 0 stays distinct from a
  // throw.
  return Guarded(-1, [&] { return tonalis::GetXMFResourceType(xmfPath); });
}
