/*
 * Turns speech, silence and action events into one stream of 16-bit words. Save makes sure that
 * silence is marked and resets the stream state before it hands over to the base class;
 * EncodeWithCommands writes stretches of speech and WriteFrameMarker writes silence, both using
 * WriteEvent for events. m_currentMode links them: it holds the mode last written, so that speech
 * gets a mode word only on a change, and 255 means that no mode has been written yet.
 */
#include "formats/q720_mpm_file.h"

#include <new>
#include <vector>

#include "codecs/kv_mdpcm_codec_free_frame_size.h"
#include "codecs/mdpcm_codec_free_frame_size.h"

namespace {

// Nibble pairs a, b in order of a + b, then of a.
const uint8_t kCodeWords[36] = {0x00, 0x01, 0x10, 0x02, 0x11, 0x20, 0x03, 0x12, 0x21, 0x30, 0x04, 0x13,
                                0x22, 0x31, 0x40, 0x05, 0x14, 0x23, 0x32, 0x41, 0x50, 0x06, 0x15, 0x24,
                                0x33, 0x42, 0x51, 0x60, 0x07, 0x16, 0x25, 0x34, 0x43, 0x52, 0x61, 0x70};

}  // namespace

C_Q720MpmFile::C_Q720MpmFile(const char* mainTag, const char* resourceTag)
    : C_MpmFile(mainTag, resourceTag, 0, 43) {
  m_startLevel = 2048;
  m_longestSilenceRun = 2048;
  // A word holds two samples, so speech goes in pairs.
  m_speechAlignment = 2;
#if TN_RESCONV_BUILD
  m_codec.reset(new (std::nothrow) C_MdpcmCodecFreeFrameSize);
#else
  m_codec.reset(new (std::nothrow) C_KVMdpcmCodecFreeFrameSize);
#endif
}

C_Q720MpmFile::~C_Q720MpmFile() = default;

bool C_Q720MpmFile::GetCodeWord(int type, uint16_t* word) {
  uint16_t w = 0;
  if (type >= 0 && type < 36) {
    w = kCodeWords[type];
  } else if (type == 254) {
    w = 0x0300;
  } else if (type == 255) {
    w = 0x0100;
  } else if (type >= 218 && type <= 253) {
    // Counted down from 253: type 253 takes entry 0 and gives 0x0200, type 218 takes entry 35 and
    // gives 0x0270.
    w = static_cast<uint16_t>(kCodeWords[253 - type] | 0x0200);
  } else {
    return false;
  }
  if (word) *word = w;
  return true;
}

void C_Q720MpmFile::ResetStream() {
  m_currentMode = 255;
  m_lastWord = 0;
}

int C_Q720MpmFile::Save(const char* path) {
  if (!m_data) return 0;
  uint32_t threshold = 1, minLength = 64;
  I_WriteWavParam* param = m_data->GetWriteWavParam();
  if (param && param->HasSilenceParams()) param->GetSilenceParams(&minLength, &threshold);
  if (m_data->GetSilenceList()->GetCount() == 0) m_data->DetectSilence(threshold, minLength, 0);
  // Needed before each save, since a mode left from an earlier one would suppress the first mode
  // word.
  ResetStream();
  return C_MpmFile::Save(path);
}

bool C_Q720MpmFile::WriteEvent(const S_Command& command) {
  uint16_t code = 0;
  if (!GetCodeWord(command.type, &code)) return false;
  PutU16(kEventWord);
  PutU16(command.value);
  PutU16(code);
  return true;
}

int C_Q720MpmFile::EncodeWithCommands(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  if (!m_codec) return 0;
  const uint64_t e = uint64_t{first} + count - 1;
  const std::vector<const S_Command*> commands = TakeCommands(e);

  // One (table entry, code) pair per sample; the entry is the mode.
  const uint32_t capacity = C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(count);
  std::vector<uint8_t> pairs(capacity);
  const uint32_t bytes = m_codec->Encode(count, SamplesAt(first), pairs.data(), capacity, m_state[0], 1, nullptr);
  if (bytes == 0 || bytes > capacity) return 0;
  std::vector<uint16_t> decoded(bytes / 2);
  const uint32_t samples =
      m_codec->Decode(pairs.data(), bytes, decoded.data(), static_cast<uint32_t>(decoded.size()), m_state[0], nullptr);
  // Words hold two samples of one mode.
  if (samples != decoded.size() || (samples & 1)) return 0;
  for (uint32_t k = 0; k < samples; ++k) PutPreview(decoded[k]);
  m_emitted += samples;

  auto mode = [&](uint64_t i) { return pairs[2 * i]; };
  auto writePairs = [&](uint64_t from, uint64_t to) -> bool {
    // Reached when the last event fell at the very end of the samples; the quiet pair then follows
    // that event.
    if (from >= to) {
      PutU16(0x0000);
      return true;
    }
    for (uint64_t i = from; i + 1 < to; i += 2) {
      const uint8_t m = mode(i);
      // One mode word governs both halves of a word, so a pair with differing modes cannot be
      // written.
      if (mode(i + 1) != m) return false;
      if (m != m_currentMode) {
        // Mode 0 gives 0x0212, and mode 14 wraps to 0x0210.
        PutU16(static_cast<uint16_t>(kModeWord | ((m + 2) & 0x0F)));
        m_currentMode = m;
      }
      const int a = static_cast<int8_t>(pairs[2 * i + 1]);
      const int b = static_cast<int8_t>(pairs[2 * i + 3]);
      // Each code keeps its low five bits in two's complement: a = -1 and b = 3 give 0x007F.
      PutU16(static_cast<uint16_t>((a & 0x1F) | (b & 0x1F) << 5));
    }
    return true;
  };

  const int64_t length = count;
  uint64_t p = 0;
  std::vector<const S_Command*> after;
  for (const S_Command* command : commands) {
    if (!IsSpeechEvent(command->type)) continue;
    // Signed, so that a position before first comes out negative instead of wrapping.
    const int64_t q = static_cast<int64_t>(command->position) - static_cast<int64_t>(first);
    // Events at the segment's last sample follow its last pair.
    if (q > length - 2 || p >= samples) {
      after.push_back(command);
      continue;
    }
    int64_t x = q;
    // Keeps x an even distance from p so that writePairs gets whole words: with p = 0, q = 5 moves
    // to 6.
    if ((x - static_cast<int64_t>(p)) & 1) ++x;
    // At least one word of speech goes before each event handled here: with p = 6, q = 6 moves to
    // 8.
    if (x <= static_cast<int64_t>(p)) x = static_cast<int64_t>(p) + 2;
    // Never between two pairs of different modes.
    while (x < length - 2 && x < static_cast<int64_t>(samples) && mode(static_cast<uint64_t>(x - 1)) != mode(static_cast<uint64_t>(x)))
      x += 2;
    if (x > static_cast<int64_t>(samples)) x = samples;
    if (!writePairs(p, static_cast<uint64_t>(x)) || !WriteEvent(*command)) return 0;
    p = static_cast<uint64_t>(x);
  }
  if (!writePairs(p, samples)) return 0;
  for (const S_Command* command : after) {
    if (!WriteEvent(*command)) return 0;
  }
  return m_failed ? 0 : 1;
}

uint32_t C_Q720MpmFile::WriteFrameMarker(int kind, uint32_t length, const S_Command* command) {
  const bool event = kind == kKindSilenceCommand && command;
  uint32_t played = 0;
  uint32_t L = length;
  auto silence = [&](uint32_t n) {
    if (n > 2) {
      // The closing quiet pair counts too, and an odd length rounds up: 10 gives 4 pairs plus 1,
      // so 10 samples; 7 gives 3 plus 1, so 8 samples.
      const uint32_t pairCount = (n - 1) / 2;
      PutU16(kSilenceWord);
      PutU16(static_cast<uint16_t>(pairCount));
      played += 2 * pairCount;
    }
    PutU16(0x0000);
    played += 2;
  };
  auto eventWords = [&]() {
    // A type without a code word is left out.
    if (event) WriteEvent(*command);
  };
#if TN_RESCONV_BUILD
  silence(L);
  eventWords();
#else
  if (m_currentMode == 255) {
    // The stream opens with mode 0 and one quiet pair.
    PutU16(static_cast<uint16_t>(kModeWord | 2));
    PutU16(0x0000);
    m_currentMode = 0;
    played += 2;
    L = L > 2 ? L - 2 : 0;
  }
  bool run = true;
  if (event) {
    if (L > 2) {
      // Holds back the pair written after the event: a length of 10 becomes a run of 8, the event
      // and 2 more samples.
      L -= 2;
    } else {
      run = false;
    }
  }
  if (run && L > 0) silence(L);
  if (event) {
    eventWords();
    PutU16(0x0000);
    played += 2;
  }
#endif
  return played;
}

void C_Q720MpmFile::WriteEndMark() {
  PutU16(0x0000);
  PutU16(kEndWord);
}
