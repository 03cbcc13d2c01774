#pragma once
// Frame-by-frame MPEG audio layer III decoder (MPEG-1, MPEG-2 and MPEG-2.5)
// in integer arithmetic, producing interleaved 16-bit PCM. One context per
// stream; the reservoir, the IMDCT overlap and the synthesis history carry
// from frame to frame.
#include <cstddef>
#include <cstdint>

struct S_Mp3HeaderBlock;
struct S_Mp3SideInfoBlock;
struct S_Mp3ScaleFactorBlock;
struct S_Mp3SpectrumBlock;
struct S_Mp3StereoBlock;
struct S_Mp3ImdctBlock;
struct S_Mp3SynthBlock;

// Room for the 511 bytes a frame may reach back plus the main data of the
// largest legal frame: 640 kbit/s free format at 8 kHz (MPEG-2.5, mono,
// no CRC: 5761 - 4 - 9 bytes). The tail keeps the bit reader's look-ahead
// inside the buffer.
constexpr int kMp3MaxFrameBytes = 5761;
constexpr int kMp3MaxMainDataBegin = 511;
constexpr int kMp3ReservoirBytes = kMp3MaxMainDataBegin + kMp3MaxFrameBytes - 4 - 9;
constexpr int kMp3ReservoirTail = 16;
// Most values one frame produces: 2 granules x 576 samples x 2 channels.
constexpr int kMp3MaxFrameValues = 2 * 576 * 2;

struct S_Mp3Decoder {
  S_Mp3HeaderBlock* header;
  S_Mp3SideInfoBlock* sideInfo;
  S_Mp3ScaleFactorBlock* scaleFactors;
  S_Mp3SpectrumBlock* spectrum;
  S_Mp3StereoBlock* stereo;
  S_Mp3ImdctBlock* imdct;
  S_Mp3SynthBlock* synth;

  uint8_t reservoir[kMp3ReservoirBytes + kMp3ReservoirTail];
  int freeFormat;      // set once a free-format frame size has been measured
  int freeFormatSize;  // main-data bytes of an unpadded free-format frame
  int bitRate;
  int channels;
  int sampleRate;
  int granules;
  int samplesPerGranule;
  int mainDataBytes;
  int layer;
  int version;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int mainDataBegin;
  int reservoirFill;
  int haveFrame;  // a layer III header has been decoded
};

struct S_Mp3FrameInfo {
  int32_t bitRate;
  int32_t channels;
  int32_t sampleRate;
  int32_t bitsPerSample;
  int32_t outputValues;  // samples per frame x channels
  int32_t layer;
  int32_t version;
};

// Result codes of DecodeMp3Frame.
enum : int {
  kMp3Ok = 0,
  kMp3ErrInputShort = -1,      // the frame runs past the bytes given
  kMp3ErrReservoir = -2,       // main data reaches before what the reservoir holds
  kMp3ErrFreeFormat = -3,      // free-format size cannot be measured yet
  kMp3ErrNoContext = -5,
  kMp3ErrHeader = -6,          // refused at its header; nothing consumed
  kMp3ErrSideInfo = -7,
  kMp3ErrScaleFactors = -8,
  kMp3ErrHuffman = -9,
  kMp3ErrDequant = -10,
  kMp3ErrImdct = -11,
  kMp3ErrSynth = -12,
};

S_Mp3Decoder* CreateMp3Decoder();
void FreeMp3Decoder(S_Mp3Decoder* decoder);

// Offset of the first 0xFF followed by a byte with its top three bits set,
// or -1.
int FindMp3FrameSync(const uint8_t* bytes, int length);

// Length in bytes of the layer III frame whose header is at bytes (padding
// included), or 0 for free format or an invalid header.
int GetMp3FrameBytes(const uint8_t* bytes, int length);

// Length in bytes of the free-format layer III frame whose header is at
// bytes, without its padding, measured as DecodeMp3Frame measures it (to
// the next header that repeats its fixed bits); 0 for other headers or when
// no such header is within reach.
int MeasureMp3FreeFormat(const uint8_t* bytes, int length);

void GetMp3FrameInfo(const S_Mp3Decoder* decoder, S_Mp3FrameInfo* info);

// Decodes the frame whose header is at *input. Advances *input and
// *bytesLeft past what it consumed: nothing on -1, -3, -5 and -6 (the frame
// is incomplete or refused), the whole frame on every other result. The
// output receives granules x 576 x channels values; every error except -5
// and -6 leaves zeros there.
// useSize: the bytes after the header and side information are exactly this
// frame's main data.
int DecodeMp3Frame(S_Mp3Decoder* decoder, const uint8_t** input, int* bytesLeft, int16_t* output, int useSize);
