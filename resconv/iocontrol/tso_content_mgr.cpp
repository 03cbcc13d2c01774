/*
 * Loads a wave file as signed 16-bit mono and keeps it, its curve source and the pin agent ready
 * for conversion. Load takes the sound first, then the pin curves, then, if a module manager is
 * given, the wizard settings for the host. A step that fails releases the sound, so later
 * conversions answer kNoSound. Each conversion hands the sound and the agent to a fresh converter.
 */
#include "resconv/iocontrol/tso_content_mgr.h"

#include <algorithm>

#include "audio/wav_data_extra_chunk_info.h"
#include "formats/wav_file_format.h"
#include "project/i_orvex_info_mgr.h"
#include "resconv/iocontrol/tso_file_converter.h"
#include "resconv/iocontrol/tso_info_file.h"
#include "resconv/iocontrol/tso_wizard_file.h"

C_TSOContentMgr::~C_TSOContentMgr() { ReleaseSound(); }

void C_TSOContentMgr::ReleaseSound() {
  // The curves borrow the sound's samples: they go first.
  m_source.Detach();
  m_agent.Prepare();
  // m_sound was obtained from m_file and gets no release of its own, so both pointers must be
  // cleared together.
  if (m_file) m_file->Release();
  m_file = nullptr;
  m_sound = nullptr;
}

int C_TSOContentMgr::Load(const char* path, int trim, uint32_t first, uint32_t last,
                          I_ModuleStatInfoMgr* moduleMgr) {
  ReleaseSound();
  int result = LoadSound(path, trim, first, last);
  // A trimmed sound gets no curves from its "KIOD" chunk, only the prepared agent; its "TSOW"
  // chunk is still read below.
  if (result == kDone) result = trim ? m_agent.Prepare() : LoadInfo();
  if (result == kDone && moduleMgr) result = LoadWizard(moduleMgr);
  if (result != kDone) ReleaseSound();
  return result;
}

int C_TSOContentMgr::LoadSound(const char* path, int trim, uint32_t first, uint32_t last) {
  if (!path) return kCannotOpen;
  C_WavFileFormat format;
  m_file = format.OpenFile(path, 1, 1);
  if (!m_file) return kCannotOpen;
  m_sound = dynamic_cast<C_WavData*>(m_file->GetWavData());
  if (!m_sound) return kNoSound;
  m_sound->MixToMono();
  const int converted = m_sound->ConvertFormat(16, 16, 1, nullptr);
  // A sound without frames skips the format check and is attached as it is.
  if (m_sound->FrameCount() > 0) {
    // The curves read the samples as signed 16-bit mono; anything else
    // means a step above ran out of memory.
    C_WavInfo* info = m_sound->GetWavInfo();
    if (!converted || info->GetChannels() != 1 || info->GetValidBits() != 16 || info->GetContainerBits() != 16 ||
        !info->IsSigned()) {
      return kNoMemory;
    }
  }
  if (trim) {
    const uint32_t frames = m_sound->FrameCount();
    if (frames > 0) {
      // With 100 frames, first 10 and last 500, last becomes 99 and 90 frames are kept: 180 bytes
      // from byte 20. Unless first is below last after this, the sound stays whole.
      last = std::min(last, frames - 1);
      if (first < last) {
        // The kept samples come from a clone, so that SetData is not given a pointer into the very
        // data it replaces.
        C_WavData* clone = m_sound->Clone();
        if (!clone) return kNoMemory;
        const uint8_t* kept = clone->GetData() + size_t{first} * 2;
        const bool cut = m_sound->SetData(kept, (last - first + 1) * 2) != nullptr;
        clone->Release();
        if (!cut) return kNoMemory;
      }
    }
  }
  return m_source.Attach(m_sound);
}

bool C_TSOContentMgr::FindChunk(const char* id, const uint8_t** bytes, uint32_t* length) {
  void* info = nullptr;
  if (!m_sound || !m_sound->GetChunkInfo(C_WavData::kChunkExtra, &info) || !info) return false;
  I_WavDataExtraChunk* chunk = static_cast<I_WavDataExtraChunkInfo*>(info)->FindChunk(id);
  // A chunk that exists counts as found whatever its length, so its reader has to cope with an
  // empty one.
  if (!chunk) return false;
  *bytes = nullptr;
  *length = chunk->GetData(bytes);
  return true;
}

int C_TSOContentMgr::LoadInfo() {
  const int prepared = m_agent.Prepare();
  if (prepared != kDone) return prepared;
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  // Without info data every pin keeps its default curve.
  if (!FindChunk("KIOD", &bytes, &length)) return kDone;
  C_TSOInfoFile info(&m_agent, &m_source);
  return info.Load(bytes, length);
}

int C_TSOContentMgr::LoadWizard(I_ModuleStatInfoMgr* moduleMgr) {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!FindChunk("TSOW", &bytes, &length)) return kDone;
  C_TSOWizardFile wizard(moduleMgr);
  // The whole chunk is read first: one that cannot be used must not cost
  // the host its pin settings.
  const int read = wizard.Read(bytes, length);
  if (read != kDone) return read;
  void* found = nullptr;
  if (moduleMgr->QueryInfo(kModuleStatTessioPinMapInfo, &found) && found) {
    auto* map = static_cast<I_TessioPinMapInfoMgr*>(found);
    for (uint16_t pin = 0; pin < kTessioPinCount; ++pin) {
      uint16_t outPort = 0;
      uint8_t outPin = 0, pwm = 0, stop = 0, keep = 0;
      const S_TSOPinConvert* convert = map->GetPin(pin, &outPort, &outPin, &pwm, &stop, &keep);
      // Pins without a convert setting have nothing to clear and are not written back.
      if (!convert || convert->convertFlag == 0) continue;
      // The curve settings go; the port settings stay.
      const S_TSOPinConvert cleared{};
      map->SetPin(pin, outPort, outPin, pwm, stop, keep, &cleared);
    }
  }
  // Apply has to follow the loop, which would otherwise clear settings just applied. It also runs
  // when the host has no pin map.
  return wizard.Apply();
}

int C_TSOContentMgr::ConvertToResource(E_ResType target, const char* output, const S_TSOPinConvert* pins,
                                       int flag) {
  if (!m_sound) return kNoSound;
  C_TSOFileConverter converter;
  return converter.ConvertToResource(m_sound, &m_agent, target, output, pins, flag);
}

int C_TSOContentMgr::ConvertToFamilyRbf(const char* output, const S_TSOPinConvert* pins, int flag,
                                        const char* chipName, double unit) {
  if (!m_sound) return kNoSound;
  C_TSOFileConverter converter;
  return converter.ConvertToFamilyRbf(m_sound, &m_agent, output, pins, flag, chipName, unit);
}

// Derives the unit from the system clock; *unit is written only when the answer is kUnitDone.
int C_TSOContentMgr::FamilyRbfUnit(const char* chipName, I_ModuleStatInfoMgr* moduleMgr, double* unit) {
  void* found = nullptr;
  if (!moduleMgr || !moduleMgr->QueryInfo(kModuleStatOrvexInfo, &found) || !found) return kUnitNoClockInfo;
  auto* script = static_cast<I_OrvexInfoMgr*>(found);
  const uint32_t clock = static_cast<uint32_t>(script->GetSystemClockFrequency());
  uint64_t rate = clock;
  // Only the first five characters count, in either case, so longer names of the listed chips
  // match too. Other chips use the clock undivided.
  const C_CUString prefix = C_CUString(chipName ? chipName : "").Left(5);
  for (const char* chip : {"Q740D", "Q740C", "Q740J", "Q750T"}) {
    if (!EqualsNoCase(prefix.c_str(), chip)) continue;
    // Counted in 64 bits: the doubling must not wrap.
    const uint64_t divider = uint64_t{static_cast<uint32_t>(script->GetClockDivider())} + 1;
    // A clock of 8000000 with divider setting 3 gives 8000000 / 4 * 2 = 4000000. A setting of
    // 0xFFFFFFFF makes a divider that would become 0 in 32 bits, so the rate is set to 0 instead
    // of dividing.
    rate = divider > 0xFFFFFFFFu ? 0 : uint64_t{clock / static_cast<uint32_t>(divider)} * 2;
    break;
  }
  // The rate is also 0 when the divider exceeds the clock; leaving here keeps the division below
  // from a zero divisor.
  if (rate == 0) return kUnitZeroRate;
  // The small factor is 1/8192: a rate of 4000000 gives 488.28125, then 1000 / 488.28125 * 4 =
  // 8.192.
  if (unit) *unit = 1000.0 / (static_cast<double>(rate) * 0.0001220703125) * 4.0;
  return kUnitDone;
}
