#pragma once
// The chains behind the exports of Tonalis, one function per export with the
// export's name and arguments. Each builds its working objects on its own
// stack, runs its steps one after the other, stops at the first that fails,
// removes its working files and returns the export's result. The exports
// (tonalis_exports.cpp) only add that no exception leaves the library.
#include <cstdint>

class C_CallOutputs;

namespace tonalis {

// Speech resources and chip binaries.
int ConvertWAVToAPM(const char* soundPath, const char* apmPath, const char* binaryPath);
int ConvertWAVToMDM(const char* soundPath, const char* mdmPath, const char* binaryPath);
int ConvertWAVToAPMWithResample(const char* wavPath, const char* apmPath, const char* binaryPath, int rate);
int ConvertWAVToMDMWithResample(const char* wavPath, const char* mdmPath, const char* binaryPath, int rate);
// A rate of 0 keeps the source's rate.
int ConvertWAVToORN(const char* soundPath, const char* ornPath, const char* binaryPath, int rate, int codec,
                    int bitRate, int flag);
int ConvertWAVToTRX(const char* soundPath, const char* trxPath, const char* binaryPath, int rate, int mode);
int ConvertWAVToKLP(const char* soundPath, const char* klpPath, const char* binaryPath, int rate, int mode);

// WAV, resampling and support.
int WAVResample(const char* soundPath, const char* wavPath, int rate);
int ConvertMDMToWAV(const char* resourcePath, const char* wavPath);
int RbfCutToFitSize(const char* rbfPath, const char* destinationPath, int sizeLimit);
int CheckSupportWavFile(const char* path);

// Compressed audio.
int ConvertMP3ToWAV(const char* mp3Path, const char* wavPath);
int ConvertWMAToWAV(const char* wmaPath, const char* wavPath);
int ConvertMP3ToWAVWithResample(const char* mp3Path, const char* wavPath, int rate);
int ConvertWMAToWAVWithResample(const char* wmaPath, const char* wavPath, int rate);
int ConvertMP3ToAPMWithResample(const char* mp3Path, const char* apmPath, const char* binaryPath, int rate);
int ConvertMP3ToMDMWithResample(const char* mp3Path, const char* mdmPath, const char* binaryPath, int rate);

// Melodies and XMF.
int ConvertMIDToIMF(const char* midiPath, const char* imfPath);
int ConvertMIDToIMFByChipItem(int a, int b, int c);
int ConvertMIDToXMF(const char* midiPath, const char* xmfPath);
int ConvertWAVToXMF(const char* soundPath, const char* xmfPath);
int ConvertWAVToXMFWithResample(const char* wavPath, const char* xmfPath, int rate);
int ConvertXMFToMID(const char* xmfPath, const char* midiPath);
int ConvertXMFToWAV(const char* xmfPath, const char* wavPath);
int ConvertXMFToMIDAndDLS(const char* xmfPath, const char* midiPath, const char* dlsPath);
int ConvertXMFToMIDAndDLSForPlay(const char* xmfPath, const char* midiPath, const char* dlsPath,
                                 const char* playMidiPath, const char* playDlsPath);
// -1 when the format converter is missing.
int GetXMFResourceType(const char* xmfPath);

// Steps shared by the chains.

// Notes the outputs of a chain that ends in a chip binary: the resource, the
// binary and the binary's array header. False when one names the input, or
// (with its message) when the resource or the binary is a device or FIFO.
bool AddBinaryOutputs(C_CallOutputs* outputs, const char* input, const char* resource, const char* binary);

// The ORN codec option: the low 16 bits of the codec value, with bit 15 set
// for a nonzero flag, in the upper half; the bit rate / 100 ORed below.
uint32_t OrnCodecOption(int codec, uint32_t bitRate, int flag);
// Opens the sound, resamples it (windowed sinc) when the rate differs from
// its own (0 keeps it), stores the codec option and saves it as the type.
// 1 when saved, else 0.
int SaveWithCodecOption(const char* soundPath, const char* resourcePath, int rate, int resType, uint32_t option);

}  // namespace tonalis
