#pragma once
// The exports' way to the resource converter. Tonalis never links against
// Sonbay: for each binary it loads "Sonbay.dll" (libSonbay.so beside this
// library), takes ConvertResourceToBinary by name, hands it a project record
// of its own for the length of the call and releases the library again.
// Beside every binary it writes the same bytes as an array header.
#include "tonalis/sonbay.h"

class C_ModuleStatInfoMgr;

// The resource converter's procedure as its public header declares it:
// nonzero when the binary was written.
using ConvertResourceToBinaryProc = decltype(&::ConvertResourceToBinary);

class C_ResConverterBridge {
 public:
  C_ResConverterBridge() = default;
  C_ResConverterBridge(const C_ResConverterBridge&) = delete;
  C_ResConverterBridge& operator=(const C_ResConverterBridge&) = delete;
  virtual ~C_ResConverterBridge() = default;

  // Opens the source through format detection and saves it as the type;
  // the save's result, 0 when the source does not open.
  int SaveFileAs(const char* source, const char* destination, int resType);
  // Converts the resource into a binary with a fresh project model on the
  // stack; the converter's result, 0 when it was not called.
  int ConvertToBinary(const char* resourcePath, const char* binaryPath);
  // The same with the caller's project model: the record named by the
  // resource path is found or added in its resource list and outlives the
  // call, so the caller can read the events the converter stored.
  int ConvertToBinary(const char* resourcePath, const char* binaryPath, C_ModuleStatInfoMgr* manager);
  // An APM resource into an XMF file; 1 or 0.
  int ConvertResourceToXMF(const char* resourcePath, const char* xmfPath);
  // ".APM" directly, ".WAV" and ".KIO" through a temporary APM; 1 or 0.
  int ConvertSoundToXMF(const char* soundPath, const char* xmfPath);
  // An RBF resource rendered back to WAV; the save's result, or 0.
  int ConvertRbfToWav(const char* rbfPath, const char* wavPath);
  // "<binary>.h" with the bytes of the binary.
  void WriteArrayHeader(const char* binaryPath);
};
