#pragma once
// The codec libraries of the vocoder formats, loaded by file name for each
// encode, decode or frame-size call and released after it. The procedure
// types below are what the calls rely on; the libraries' stand-ins check
// their exports against them.
//
//   TRXCodec.dll / ZUKCodec.dll (TRX_ / ZUK_ prefix)
//     GetFrameSize(mode, frame bytes*, frame samples*): nonzero when known
//     Encode(samples, count, mode, coded path): 0 = failure
//     Decode(coded path, mode, samples, capacity): samples written, 0 = failure
//     The coded file: u16 frame bytes, u16 samples per frame, then frames,
//     2 bytes longer when the low nibble of the first byte is 5.
//   Lintcodec.dll
//     GetFrameSize(0, long frame bytes*, short frame bytes*, frame samples*)
//     Encode(samples, count, mode, coded path, option byte): 0 = failure
//     Decode(coded path, mode, samples, capacity): samples written, 0 = failure
//     The coded file: a 7-byte header (u16 long-frame bytes at 1, u16
//     short-frame bytes at 3, u16 samples per frame at 5), then frames: short
//     ones when bit 3 of their byte 4 is set, else long.
//   Halcodec.dll (1024 samples per frame)
//     EncodeByBitRate(WAV path, coded path, bit rate, 13, flag): < 0 = failure;
//       writes the frame lengths (u16, in 16-bit words) to coded path + ".fpt"
//     Decode(coded path, WAV path, 0): < 0 = failure
//     The coded file: a 20-byte header, then the frames.
//   ORNCodec.dll (128 samples per frame)
//     ORN_Encode(WAV path, coded path, side path, bit rate, parameter, flag):
//       < 0 = failure; the side file: one byte, then one u8 frame length
//       (16-bit words) per frame
//     ORN_Decode(coded path, WAV path, 0): < 0 = failure
//     The coded file: a 44-byte header, then the frames.
// The WAV files are mono, 16-bit signed.
#include <cstdint>

extern "C" {
using TrxGetFrameSizeProc = int (*)(int mode, int* frameBytes, int* frameSamples);
using TrxEncodeProc = int (*)(const int16_t* samples, int count, int mode, const char* codedPath);
using TrxDecodeProc = int (*)(const char* codedPath, int mode, int16_t* samples, int capacity);
using LintGetFrameSizeProc = int (*)(int reserved, int* longFrameBytes, int* shortFrameBytes, int* frameSamples);
using LintEncodeProc = int (*)(const int16_t* samples, int count, int mode, const char* codedPath, uint8_t option);
using LintDecodeProc = int (*)(const char* codedPath, int mode, int16_t* samples, int capacity);
using HalEncodeProc = int (*)(const char* wavPath, const char* codedPath, int bitRate, int complexity, int flag);
using HalDecodeProc = int (*)(const char* codedPath, const char* wavPath, int reserved);
using OrnEncodeProc = int (*)(const char* wavPath, const char* codedPath, const char* sidePath, int bitRate,
                              float parameter, float flag);
using OrnDecodeProc = int (*)(const char* codedPath, const char* wavPath, int reserved);
}
