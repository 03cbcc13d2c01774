/*
 * Holds the OrvexInfo settings and moves them between memory and a profile store. The helpers in
 * the unnamed namespace handle lists stored as a count key ending in "Num" plus entries numbered
 * from 1. Save and Load use the same key names, so a key renamed on one side must be renamed on
 * the other or the setting is lost. The list setters replace whole lists with what the host
 * passes. The SIM and chip-select settings are not kept here but forwarded to m_synthConfig, which
 * is also saved and loaded as the last step.
 */
#include "project/orvex_info_mgr.h"

#include <new>
#include <vector>

#include "foundation/cu_path.h"
#include "platform/profile_file.h"
#include "project/profile_store_util.h"
#include "project/synth_lib_config_info_mgr.h"

namespace {

// Used for the keys written and read here, except "QVSVersion", which goes to the "Project"
// section. The keys of m_synthConfig are its own affair.
constexpr const char* kSection = "OrvexInfo";

// The version of the development system, from "Kide.cfg" in the folder of
// the library that holds this code; the empty text when there is none.
C_CUString ReadQVSVersion() {
  // The file name is appended directly, so this relies on the directory text ending with a
  // separator.
  const C_CUString path = GetModuleDirectory(1) + "Kide.cfg";
  char version[128];
  tn::ReadProfileString(path.c_str(), "IDESystem", "QVSVersion", "", version, sizeof version);
  return C_CUString(version);
}

void SaveValueName(C_ProfileWriter& w, const C_CUString& prefix, const C_OrvexInfoMgr::C_ValueName& element) {
  w.String(prefix + "_Name", element.m_name.c_str()).Int(prefix + "_Value", element.m_value);
}

// Two entries under "ADCConversionRate" become "ADCConversionRateNum" = 2, then
// "ADCConversionRate1_Name", "ADCConversionRate1_Value", and the same pair for 2. The count goes
// first because LoadValueNames needs it to know how many keys to ask for.
void SaveValueNames(C_ProfileWriter& w, const char* name, C_OrvexInfoMgr::C_ValueNameList& list) {
  w.Int(ProfileKey("%sNum", name), list.GetCount());
  // Keys count from 1 and the list from 0, hence n - 1. Testing w.ok() ends the loop at the first
  // failed write instead of trying the remaining keys.
  for (int n = 1; n <= list.GetCount() && w.ok(); ++n) SaveValueName(w, ProfileKey("%s%d", name, n), *list.GetAt(n - 1));
}

// Same layout as SaveValueNames, but with three numbers per entry:
// "UserDefinedModePinInfo1_KeyOrder", "UserDefinedModePinInfo1_PortIndex" and
// "UserDefinedModePinInfo1_PinIndex" for the first mode pin.
void SaveUserPins(C_ProfileWriter& w, const char* name, C_OrvexInfoMgr::C_UserDefinedPinInfoList& list) {
  w.Int(ProfileKey("%sNum", name), list.GetCount());
  for (int n = 1; n <= list.GetCount() && w.ok(); ++n) {
    const C_OrvexInfoMgr::C_UserDefinedPinInfo& pin = *list.GetAt(n - 1);
    const C_CUString prefix = ProfileKey("%s%d", name, n);
    w.Int(prefix + "_KeyOrder", pin.m_keyOrder).Int(prefix + "_PortIndex", pin.m_portIndex).Int(prefix + "_PinIndex", pin.m_pinIndex);
  }
}

// Reads a "%sNum" count; false (and 0 elements to read) when it lies outside
// what a store can sensibly hold.
bool ReadCount(I_ProfileStore* store, const char* name, int* count) {
  *count = StoreReadInt(store, kSection, ProfileKey("%sNum", name).c_str(), 0);
  // A damaged count is turned into 0 below, so the caller's loop doesn't run, and the false result
  // later makes Load return 0.
  if (IsStoredCountValid(*count)) return true;
  *count = 0;
  return false;
}

// Reads the key pair that SaveValueName writes. A missing value key gives 0.
void LoadValueName(I_ProfileStore* store, const C_CUString& prefix, C_OrvexInfoMgr::C_ValueName* element) {
  element->m_name = StoreReadString(store, kSection, (prefix + "_Name").c_str());
  element->m_value = StoreReadInt(store, kSection, (prefix + "_Value").c_str(), 0);
}

// The list becomes what the store holds: appending to what an earlier load
// left would give every pin a second, stale entry.
bool LoadValueNames(I_ProfileStore* store, const char* name, C_OrvexInfoMgr::C_ValueNameList& list) {
  list.RemoveAll();
  int count = 0;
  const bool valid = ReadCount(store, name, &count);
  for (int n = 1; n <= count; ++n) {
    auto* element = new (std::nothrow) C_OrvexInfoMgr::C_ValueName();
    if (!element) continue;
    LoadValueName(store, ProfileKey("%s%d", name, n), element);
    list.Add(element);
  }
  // Tells only whether the count was acceptable. Missing keys of single entries take their
  // defaults and don't count as a failure.
  return valid;
}

// Counterpart of SaveUserPins. The old pins are removed before the count is read, so a damaged
// count leaves the list empty rather than stale.
bool LoadUserPins(I_ProfileStore* store, const char* name, C_OrvexInfoMgr::C_UserDefinedPinInfoList& list) {
  list.RemoveAll();
  int count = 0;
  const bool valid = ReadCount(store, name, &count);
  for (int n = 1; n <= count; ++n) {
    auto* pin = new (std::nothrow) C_OrvexInfoMgr::C_UserDefinedPinInfo();
    if (!pin) continue;
    const C_CUString prefix = ProfileKey("%s%d", name, n);
    pin->m_keyOrder = StoreReadInt(store, kSection, (prefix + "_KeyOrder").c_str(), 0);
    pin->m_portIndex = StoreReadInt(store, kSection, (prefix + "_PortIndex").c_str(), 0);
    pin->m_pinIndex = StoreReadInt(store, kSection, (prefix + "_PinIndex").c_str(), 0);
    list.Add(pin);
  }
  return valid;
}

void LoadNames(I_ProfileStore* store, const char* key, C_CUStringList& list) {
  list.RemoveAll();
  // A store without the list leaves it empty, as for any missing key.
  if (I_CUStringList* stored = StoreReadStringList(store, kSection, key)) {
    // The stored list can be read in place here, because no other store call happens before the
    // loop ends.
    for (int i = 0; i < stored->GetCount(); ++i) {
      if (const char* text = stored->GetAt(i)) list.Add(text);
    }
  }
}

}  // namespace

// Either output may be null. For an index without a range both are left as they were, so the
// caller must look at the result before using them.
int C_OrvexInfoMgr::GetRandomRange(int index, int* lower, int* upper) {
  const C_RandomRange* range = m_randomRanges.GetAt(index);
  if (!range) return 0;
  if (lower) *lower = range->m_lowerBound;
  if (upper) *upper = range->m_upperBound;
  return 1;
}

// The bounds are stored as given, and the result is the one the list's Add returns.
int C_OrvexInfoMgr::AddRandomRange(int lower, int upper) {
  auto* range = new (std::nothrow) C_RandomRange();
  if (!range) return 0;
  range->m_lowerBound = lower;
  range->m_upperBound = upper;
  return m_randomRanges.Add(range);
}

// Null names is a way to empty the list; null texts inside names are left out, so later names move
// up.
void C_OrvexInfoMgr::ReplaceNames(C_CUStringList& own, I_CUStringList* names) {
  // Copied first: the host may hand back the very list it got from us.
  std::vector<C_CUString> texts;
  if (names) {
    for (int i = 0; i < names->GetCount(); ++i) {
      if (const char* text = names->GetAt(i)) texts.emplace_back(text);
    }
  }
  // Must stay behind the copy loop: if names is this very list, clearing it earlier would lose the
  // texts.
  own.RemoveAll();
  for (const C_CUString& text : texts) own.Add(text.c_str());
}

// Unlike GetRandomRange, this writes value even for an index without an element, setting it to 0.
// The null return is what tells that case from a stored 0. The name belongs to the element and
// ends with it when the list is replaced or reloaded.
const char* C_OrvexInfoMgr::GetValueName(C_ValueNameList& list, int index, int* value) {
  const C_ValueName* element = list.GetAt(index);
  if (value) *value = element ? element->m_value : 0;
  return element ? element->m_name.c_str() : nullptr;
}

// Pairs names and values by position and stops at the shorter list: three names with two values
// give two elements. The old contents go first, so a null argument leaves the list empty.
void C_OrvexInfoMgr::SetValueNames(C_ValueNameList& list, I_CUStringList* names, I_CUElementList<int>* values) {
  list.RemoveAll();
  if (!names || !values) return;
  for (int i = 0; i < names->GetCount(); ++i) {
    int value = 0;
    if (!values->GetAt(i, &value, nullptr)) break;
    auto* element = new (std::nothrow) C_ValueName();
    if (!element) break;
    element->m_name = names->GetAt(i);
    element->m_value = value;
    list.Add(element);
  }
}

// Builds one pin per position from parallel lists. Port and pin lists are required; without them
// the list just ends up empty. Key orders are optional, and without them each pin gets key order
// 0.
void C_OrvexInfoMgr::SetUserPins(C_UserDefinedPinInfoList& list, I_CUElementList<int>* keyOrders,
                                 I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) {
  list.RemoveAll();
  if (!portIndexes || !pinIndexes) return;
  // Has no count to test: the loop ends when one of the lists has no element at i. Four key
  // orders, four ports and three pins therefore give three elements.
  for (int i = 0;; ++i) {
    int keyOrder = 0;
    int port = 0;
    int pin = 0;
    if (keyOrders && !keyOrders->GetAt(i, &keyOrder, nullptr)) break;
    if (!portIndexes->GetAt(i, &port, nullptr) || !pinIndexes->GetAt(i, &pin, nullptr)) break;
    auto* element = new (std::nothrow) C_UserDefinedPinInfo();
    if (!element) break;
    element->m_keyOrder = keyOrder;
    element->m_portIndex = port;
    element->m_pinIndex = pin;
    list.Add(element);
  }
}

// Each output may be null, and none is written when the index has no pin.
int C_OrvexInfoMgr::GetUserPin(C_UserDefinedPinInfoList& list, int index, int* keyOrder, int* portIndex,
                               int* pinIndex) {
  const C_UserDefinedPinInfo* element = list.GetAt(index);
  if (!element) return 0;
  if (keyOrder) *keyOrder = element->m_keyOrder;
  if (portIndex) *portIndex = element->m_portIndex;
  if (pinIndex) *pinIndex = element->m_pinIndex;
  return 1;
}

// Returns 0 both for a stored level of 0 and for an index without one.
uint32_t C_OrvexInfoMgr::GetVolumeLevel(int index) {
  uint32_t level = 0;
  return m_volumeLevels.GetAt(index, &level, nullptr) ? level : 0;
}

// Copies the levels before clearing, like ReplaceNames, so a caller may pass in the list that is
// about to be replaced. Null empties the list.
void C_OrvexInfoMgr::SetVolumeLevels(I_CUElementList<uint32_t>* levels) {
  std::vector<uint32_t> values;
  if (levels) {
    for (int i = 0; i < levels->GetCount(); ++i) {
      uint32_t value = 0;
      if (levels->GetAt(i, &value, nullptr)) values.push_back(value);
    }
  }
  m_volumeLevels.RemoveAll();
  for (uint32_t value : values) m_volumeLevels.Add(value, nullptr);
}

// The value lives in m_synthConfig, so code that uses the configuration directly sees the same
// setting. Without a configuration the call does nothing, and the getter returns 0.
void C_OrvexInfoMgr::SetEnableSIM(int value) {
  if (m_synthConfig) m_synthConfig->SetEnableSIM(value);
}

int C_OrvexInfoMgr::GetEnableSIM() { return m_synthConfig ? m_synthConfig->GetEnableSIM() : 0; }

void C_OrvexInfoMgr::SetExtMemoryChipSelectPinNum(uint16_t value) {
  if (m_synthConfig) m_synthConfig->SetExtMemoryChipSelectPinNum(value);
}

uint16_t C_OrvexInfoMgr::GetExtMemoryChipSelectPinNum() {
  return m_synthConfig ? m_synthConfig->GetExtMemoryChipSelectPinNum() : 0;
}

// Writes the version, then this object's settings, then those of m_synthConfig. Nothing is rolled
// back: after a result of 0 the store may hold part of the new settings.
int C_OrvexInfoMgr::Save(I_ProfileStore* store) {
  if (!store) return 0;
  // Taken afresh from "Kide.cfg" at each save and not kept in a member, so Load has no need to
  // read it.
  if (!StoreWriteString(store, "Project", "QVSVersion", ReadQVSVersion().c_str())) return 0;
  // Failed writes are collected in the writer, so the chained calls below go unchecked. The loops
  // look at w.ok() to stop early, and the test near the end turns a failure into the result.
  C_ProfileWriter w(store, kSection);
  w.Int("KeyMatrixInputPinNum", m_keyMatrixInputPinNum)
      .Int("KeyMatrixOutputPinNum", m_keyMatrixOutputPinNum)
      .Int("ADCPinNum", m_adcPinNum)
      .Int("ModePinNum", m_modePinNum)
      .Int("DirectTriggerNum", m_directTriggerNum)
      .Int("OutputPinNum", m_outputPinNum)
      .Int("EventNum", m_eventNum)
      .Int("InstrumentNum", m_instrumentNum)
      .Int("DefaultSampleRate", m_defaultSampleRate)
      .Int("DefaultLeftVolume", m_defaultLeftVolume)
      .Int("DefaultRightVolume", m_defaultRightVolume)
      .Int("SystemClockFrequency", m_systemClockFrequency)
      .Int("SpeakerTypeValue", m_speakerTypeValue)
      .Int("ExtIndirectJumpTableSize", m_extIndirectJumpTableSize)
      .Int("OptionalFunctionFlag", m_optionalFunctionFlag);

  w.Int("RandomRangeNum", m_randomRanges.GetCount());
  // Keys are "RandomRange1_LowerBound", "RandomRange1_UpperBound" and so on, matching the loop in
  // Load that starts at 1 too.
  for (int n = 1; n <= m_randomRanges.GetCount() && w.ok(); ++n) {
    const C_RandomRange& range = *m_randomRanges.GetAt(n - 1);
    w.Int(ProfileKey("RandomRange%d_LowerBound", n), range.m_lowerBound)
        .Int(ProfileKey("RandomRange%d_UpperBound", n), range.m_upperBound);
  }
  w.List("KeyMatrixName", &m_keyMatrixNames)
      .List("DirectTriggerName", &m_directTriggerNames)
      .List("OutputPinName", &m_outputPinNames);
  SaveValueNames(w, "KeyMatrix_DebounceTime", m_keyMatrixDebounceTimes);
  SaveValueNames(w, "DirectTrigger_DebounceTime", m_directTriggerDebounceTimes);
  SaveValueName(w, "ModePin_DebounceTime", m_modePinDebounceTime);
  w.String("SynthesisLibrary", m_synthesisLibrary.c_str());
  SaveValueNames(w, "ADCConversionRate", m_adcConversionRates);

  w.Int("VolumeMeterPinNum", m_volumeMeterPinNum).Int("VolumeMeterLEDOnValue", m_volumeMeterLEDOnValue);
  // Levels have no count key of their own: "VolumeMeterPinNum" serves as one when loading. With 4
  // pins and 6 levels only the first 4 are written; with 6 pins and 4 levels, 4 are written and
  // Load asks for 6.
  for (int n = 1; n <= m_volumeMeterPinNum && n <= m_volumeLevels.GetCount() && w.ok(); ++n) {
    uint32_t level = 0;
    m_volumeLevels.GetAt(n - 1, &level, nullptr);
    // The store interface takes int, so the level is cast here and cast back in Load. A level of
    // 0xFFFFFFFF goes through as -1 and returns unchanged.
    w.Int(ProfileKey("VolumeMeterVolumeLevel%d", n), static_cast<int>(level));
  }

  // "UserTimerType" is checked like every other key: a setting that did not
  // reach the store is a failed save.
  w.Int("UserFunctionCallLevel", m_userFunctionCallLevel)
      .Int("UserTimerType", m_userTimerType)
      .Int("UserDefinedPinInfo", m_userDefinedPinInfo);
  SaveUserPins(w, "UserDefinedKeyMatrixInfo", m_userKeyMatrixPins);
  SaveUserPins(w, "UserDefinedDirectTriggerInfo", m_userDirectTriggerPins);
  SaveUserPins(w, "UserDefinedModePinInfo", m_userModePins);
  SaveUserPins(w, "UserDefinedOutputPinInfo", m_userOutputPins);
  SaveUserPins(w, "UserDefinedADCPinInfo", m_userADCPins);
  // The configuration is saved only when the writes above succeeded. Without a configuration the
  // result is 0 even though this object's settings reached the store.
  if (!w.ok() || !m_synthConfig) return 0;
  return m_synthConfig->Save(store) ? 1 : 0;
}

// Reads on after damaged data instead of stopping: a bad count empties its own list and clears ok,
// and the remaining settings are still loaded. The result of 0 thus means an incomplete load, not
// an unchanged object. Only a null store leaves things as they were.
int C_OrvexInfoMgr::Load(I_ProfileStore* store) {
  if (!store) return 0;
  // Missing keys read as 0 unless the call names another default, which replaces the member's
  // previous value too.
  auto read = [store](const char* key, int defaultValue = 0) { return StoreReadInt(store, kSection, key, defaultValue); };
  bool ok = true;
  m_keyMatrixInputPinNum = read("KeyMatrixInputPinNum");
  m_keyMatrixOutputPinNum = read("KeyMatrixOutputPinNum");
  m_adcPinNum = read("ADCPinNum");
  m_modePinNum = read("ModePinNum");
  m_directTriggerNum = read("DirectTriggerNum");
  m_outputPinNum = read("OutputPinNum");
  m_eventNum = read("EventNum");
  m_instrumentNum = read("InstrumentNum");
  m_defaultSampleRate = read("DefaultSampleRate");
  m_defaultLeftVolume = read("DefaultLeftVolume");
  m_defaultRightVolume = read("DefaultRightVolume");
  m_systemClockFrequency = read("SystemClockFrequency");
  m_speakerTypeValue = read("SpeakerTypeValue");
  m_extIndirectJumpTableSize = read("ExtIndirectJumpTableSize");
  m_optionalFunctionFlag = read("OptionalFunctionFlag");

  // Every list becomes what the store holds (see LoadValueNames).
  m_randomRanges.RemoveAll();
  int ranges = 0;
  // The &= operator always evaluates its right side, so this and the later reads run even when ok
  // is already false. Writing ok = ok && ... would skip them and leave old lists in place.
  ok &= ReadCount(store, "RandomRange", &ranges);
  for (int n = 1; n <= ranges; ++n) {
    auto* range = new (std::nothrow) C_RandomRange();
    if (!range) continue;
    range->m_lowerBound = read(ProfileKey("RandomRange%d_LowerBound", n).c_str());
    range->m_upperBound = read(ProfileKey("RandomRange%d_UpperBound", n).c_str());
    m_randomRanges.Add(range);
  }
  LoadNames(store, "KeyMatrixName", m_keyMatrixNames);
  LoadNames(store, "DirectTriggerName", m_directTriggerNames);
  LoadNames(store, "OutputPinName", m_outputPinNames);
  ok &= LoadValueNames(store, "KeyMatrix_DebounceTime", m_keyMatrixDebounceTimes);
  ok &= LoadValueNames(store, "DirectTrigger_DebounceTime", m_directTriggerDebounceTimes);
  LoadValueName(store, "ModePin_DebounceTime", &m_modePinDebounceTime);
  m_synthesisLibrary = StoreReadString(store, kSection, "SynthesisLibrary");
  ok &= LoadValueNames(store, "ADCConversionRate", m_adcConversionRates);

  m_volumeMeterPinNum = read("VolumeMeterPinNum");
  // A store without this key gives 1, not 0 as for most settings here.
  m_volumeMeterLEDOnValue = read("VolumeMeterLEDOnValue", 1);
  m_volumeLevels.RemoveAll();
  // The pin count stays as stored; only reading the levels is bounded.
  if (m_volumeMeterPinNum > kMaxStoredCount) {
    // No level is read in this case, and the list stays empty while the load is reported as
    // failed.
    ok = false;
  } else {
    // Adds one level per pin, with 0 for a missing key, so list positions keep matching pin
    // numbers. A count of 0 or less reads nothing and is not treated as an error.
    for (int n = 1; n <= m_volumeMeterPinNum; ++n) {
      m_volumeLevels.Add(static_cast<uint32_t>(read(ProfileKey("VolumeMeterVolumeLevel%d", n).c_str())), nullptr);
    }
  }

  // Missing keys fall back to a call level of 2.
  m_userFunctionCallLevel = read("UserFunctionCallLevel", 2);
  m_userTimerType = read("UserTimerType");
  m_userDefinedPinInfo = read("UserDefinedPinInfo");
  ok &= LoadUserPins(store, "UserDefinedKeyMatrixInfo", m_userKeyMatrixPins);
  ok &= LoadUserPins(store, "UserDefinedDirectTriggerInfo", m_userDirectTriggerPins);
  ok &= LoadUserPins(store, "UserDefinedModePinInfo", m_userModePins);
  ok &= LoadUserPins(store, "UserDefinedOutputPinInfo", m_userOutputPins);
  ok &= LoadUserPins(store, "UserDefinedADCPinInfo", m_userADCPins);
  // Runs whatever ok says, so damage in the lists above doesn't keep the synthesis configuration
  // from loading. Without a configuration this is false and Load returns 0.
  const bool synthOk = m_synthConfig && m_synthConfig->Load(store);
  return ok && synthOk ? 1 : 0;
}
