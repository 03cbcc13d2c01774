/*
 * The project interfaces that cross between libTonalis, libSonbay and a host:
 * the list interfaces, action events, the resource record, the key/value
 * store and the managers a host hands to libSonbay. C++ only; included by
 * <tonalis/sonbay.h>.
 *
 * The libraries are built against these very declarations. The slot order
 * of every class here is a binary calling interface: each operation keeps
 * its slot and its argument list, and the comment after it gives the slot.
 * A host may implement any of them itself (a record of its own, a store, a
 * pin map); texts returned are never null ("" when empty), and null text
 * arguments mean the empty text.
 */
#ifndef TONALIS_PROJECT_H
#define TONALIS_PROJECT_H

#ifndef __cplusplus
#error "tonalis/project.h declares C++ interfaces; include it from C++"
#endif

#include <cstdint>

/* ---- lists ---- */

// A list of interfaces with a walking cursor and a reference count that
// starts at 1 (Release deletes the list at 0).
template <class I>
class I_CUList {
 public:
  virtual int GetCount() = 0;                 // 0
  virtual void Reset() = 0;                   // 1
  virtual void ResetToEnd() = 0;              // 2
  virtual I* GetNext() = 0;                   // 3
  virtual I* GetPrev() = 0;                   // 4
  virtual I* GetAt(int index) = 0;            // 5
  virtual I* FindByID(int id) = 0;            // 6
  virtual void AddRef() = 0;                  // 7
  virtual int Release() = 0;                  // 8

 protected:
  ~I_CUList() = default;
};

// A list of plain values, each with the identifier the list gave it.
template <class T>
class I_CUElementList {
 public:
  virtual int GetCount() = 0;                                  // 0
  virtual void Reset() = 0;                                    // 1
  virtual void ResetToEnd() = 0;                               // 2
  virtual int GetNext(T* value, int* id) = 0;                  // 3
  virtual int GetPrev(T* value, int* id) = 0;                  // 4
  virtual int GetAt(int index, T* value, int* id) = 0;         // 5
  virtual int Add(T value, int* id) = 0;                       // 6
  virtual int AddAll(I_CUElementList<T>* other) = 0;           // 7

 protected:
  ~I_CUElementList() = default;
};

class I_CUStringList {
 public:
  virtual int GetCount() = 0;                       // 0
  virtual void Reset() = 0;                         // 1
  virtual void ResetToEnd() = 0;                    // 2
  virtual const char* GetNext() = 0;                // 3
  virtual const char* GetPrev() = 0;                // 4
  virtual const char* GetAt(int index) = 0;         // 5
  virtual int Add(const char* text) = 0;            // 6
  virtual int AddAll(I_CUStringList* other) = 0;    // 7
  virtual ~I_CUStringList() = default;              // 8

 protected:
  I_CUStringList() = default;
};

/* ---- action events ---- */

// One timed action event of a sound: a command (type, value, optional name)
// at a position kept either in milliseconds or in samples.
class I_ActionEvent {
 public:
  virtual int GetID() = 0;                        // 0
  virtual int GetType() = 0;                      // 1
  virtual void SetType(int type) = 0;             // 2
  virtual uint32_t GetTimeMs() = 0;               // 3
  virtual void SetTimeMs(uint32_t timeMs) = 0;    // 4
  virtual const char* GetName() = 0;              // 5
  virtual void SetName(const char* name) = 0;     // 6
  virtual int GetValue() = 0;                     // 7
  virtual void SetValue(int value) = 0;           // 8
  virtual uint32_t GetSamplePos() = 0;            // 9
  virtual void SetSamplePos(uint32_t pos) = 0;    // 10

 protected:
  ~I_ActionEvent() = default;
};

using I_ActionEventList = I_CUList<I_ActionEvent>;

// The sorted action events of one sound or resource record. libSonbay calls
// only AddEventAtTime, Clear and CopyFrom on a record's manager.
class I_ActionEventMgr {
 public:
  virtual I_ActionEvent* AddEventAtTime(int type, uint32_t timeMs, const char* name, int value) = 0;  // 0
  virtual int RemoveEvent(int id) = 0;                                                                // 1
  virtual void Clear() = 0;                                                                           // 2
  virtual I_ActionEvent* FindEvent(int id) = 0;                                                       // 3
  virtual I_ActionEventList* SelectByTime(uint32_t timeMs) = 0;                                       // 4
  virtual I_ActionEventList* SelectByType(int type) = 0;                                              // 5
  virtual I_ActionEventList* GetEventList() = 0;                                                      // 6
  virtual int CopyFrom(I_ActionEventList* list) = 0;                                                  // 7
  virtual I_ActionEvent* AddEventAtSample(int type, uint32_t samplePos, const char* name, int value) = 0;  // 8
  virtual I_ActionEventList* SelectBySample(uint32_t samplePos) = 0;                                  // 9
  virtual void SetSampleRate(uint32_t rate) = 0;                                                      // 10
#if !defined(TN_RESCONV_BUILD) || !TN_RESCONV_BUILD
  // Every manager that libTonalis or a host makes has this slot; libSonbay's
  // own build of the events, which never calls it, is compiled without it.
  virtual uint32_t GetSampleRate() = 0;                                                               // 11
#endif

 protected:
  ~I_ActionEventMgr() = default;
};

/* ---- records ---- */

// One (source file, line) position that refers to a project item.
class I_SrcFileLine {
 public:
  virtual const char* GetFileName() = 0;  // 0
  virtual int GetLineNo() = 0;            // 1
  virtual ~I_SrcFileLine() = default;     // 2
};

// The record of one resource, passed to every conversion export of
// libSonbay. libSonbay calls only GetActionEventMgr (its events are replaced
// by the resource's) and GetFormatID. QueryInfo(1) answers this interface.
class I_PrjStatResInfo {
 public:
  virtual const char* GetName() = 0;                                    // 0
  virtual I_ActionEventMgr* GetActionEventMgr() = 0;                    // 1
  virtual void AddID(uint32_t id) = 0;                                  // 2
  virtual int GetAttr() = 0;                                            // 3
  virtual void SetAttr(int attr) = 0;                                   // 4
  virtual const char* GetString() = 0;                                  // 5
  virtual void SetString(const char* text) = 0;                         // 6
  virtual I_CUList<I_SrcFileLine>* GetSrcLineList() = 0;                // 7
  virtual void AddSrcReference(const char* file, int line) = 0;         // 8
  virtual I_CUElementList<uint32_t>* GetIDList() = 0;                   // 9
  virtual int GetUID() = 0;                                             // 10
  virtual void SetUID(int uid) = 0;                                     // 11
  virtual int QueryInfo(int type, void** out) = 0;                      // 12
  virtual const char* GetKeyName() = 0;                                 // 13
  // Target resource type into which libSonbay converts a wave source first
  // (5 APM, 15 MDM ...); 11 marks a silence item. libTonalis's records keep 0.
  virtual int GetFormatID() = 0;                                        // 14
  virtual void SetFormatID(int formatID) = 0;                           // 15
  virtual void SetText(const char* text) = 0;                           // 16
  virtual const char* GetText() = 0;                                    // 17
  virtual void ResetText() = 0;                                         // 18
  virtual void ClearEventsAndIDs() = 0;                                 // 19
  virtual int GetID() = 0;                                              // 20
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 21
  virtual int DropAllReferences() = 0;                                  // 22
  virtual int GetSrcFileCount() = 0;                                    // 23
  virtual void SetExtraValue(int value) = 0;                            // 24
  virtual int GetExtraValue() = 0;                                      // 25

 protected:
  ~I_PrjStatResInfo() = default;
};

// The audio-equation record.
class I_PrjStatAudioEquInfo {
 public:
  virtual const char* GetName() = 0;                                    // 0
  virtual I_CUList<I_SrcFileLine>* GetSrcLineList() = 0;                // 1
  virtual void AddSrcReference(const char* file, int line) = 0;         // 2
  virtual int QueryInfo(int type, void** out) = 0;                      // 3
  virtual const char* GetString() = 0;                                  // 4: the second key
  virtual void SetString(const char* text) = 0;                         // 5
  virtual const char* GetKeyName() = 0;                                 // 6
  virtual void SetText(const char* text) = 0;                           // 7
  virtual const char* GetText() = 0;                                    // 8
  virtual void ResetText() = 0;                                         // 9
  virtual int GetID() = 0;                                              // 10
  virtual int RemoveSrcReference(const char* file, int line) = 0;       // 11
  virtual int DropAllReferences() = 0;                                  // 12
  virtual void SetName(const char* name) = 0;                           // 13
  virtual int GetSrcFileCount() = 0;                                    // 14
  virtual void SetExtraValue(int value) = 0;                            // 15
  virtual int GetExtraValue() = 0;                                      // 16

 protected:
  ~I_PrjStatAudioEquInfo() = default;
};

// The record lists: the nine list slots, then their own.
class I_PrjStatResInfoList : public I_CUList<I_PrjStatResInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatResInfoList* Clone() = 0;  // 9
  // Appends every record's name to the strings (not emptied first).
  virtual int CollectNames(I_CUStringList* strings) = 0;  // 10

 protected:
  ~I_PrjStatResInfoList() = default;
};

class I_PrjStatAudioEquInfoList : public I_CUList<I_PrjStatAudioEquInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatAudioEquInfoList* Clone() = 0;  // 9

 protected:
  ~I_PrjStatAudioEquInfoList() = default;
};

// One source file of the project and the records it refers to.
class I_PrjStatSrcFileInfo {
 public:
  virtual const char* GetName() = 0;                                            // 0
  virtual I_CUElementList<I_PrjStatResInfo*>* GetResInfoList() = 0;             // 1
  virtual I_CUElementList<I_PrjStatAudioEquInfo*>* GetAudioEquInfoList() = 0;   // 2
  virtual ~I_PrjStatSrcFileInfo() = default;                                    // 3
};

// Where one numbered kind of source event (user commands or instruments) is
// declared, and its highest index, as the host set them.
class I_SrcEventIndexInfo {
 public:
  virtual const char* GetSrcFile() = 0;  // 0
  virtual int GetSrcLineNo() = 0;        // 1
  virtual int GetMaxIndexNo() = 0;       // 2

 protected:
  ~I_SrcEventIndexInfo() = default;
};

/* ---- the host's key/value store ---- */

// The host's section/key store. Every project information manager saves and
// loads itself through one that the host hands to its Save and Load; neither
// library implements it.
//
// Conventions of the managers that call it:
// - keys are built with printf formats, numbers in keys are decimal;
// - a list of records under a name is its count under "<name>Num" and one
//   group of keys per element under "<name><n>", n counted from 1;
// - Save writes in a fixed order and stops at the first write that gives 0
//   (earlier keys stay written); Load reads every key with its default and
//   does not fail on missing keys.
// The trailing integer arguments are passed exactly as the managers always
// pass them (noted per operation); what they mean is the store's business.
class I_ProfileStore {
 public:
  // Nothing in this system calls slots 0 and 4; a store answers 0.
  virtual int Reserved0() = 0;  // 0
  // A text owned by the store, valid until its next call; null reads as the
  // empty text. Called as (section, key, null, 0).
  virtual const char* ReadString(const char* section, const char* key, const char* defaultText,
                                 int option) = 0;  // 1
  // A list owned by the store, valid until its next call; null when the key
  // is absent. Called as (section, key, 0, 1).
  virtual I_CUStringList* ReadStringList(const char* section, const char* key, int option1,
                                         int option2) = 0;  // 2
  // The stored integer, or the default when the key is absent.
  virtual int ReadInt(const char* section, const char* key, int defaultValue) = 0;  // 3
  virtual int Reserved4() = 0;  // 4
  // Nonzero when stored. Called as (section, key, text, 1, flag, 1): flag is 1
  // for the source-file keys of the module manager, 0 for every setting.
  virtual int WriteString(const char* section, const char* key, const char* text, int option1, int flag,
                          int option2) = 0;  // 5
  // Nonzero when stored. Called as (section, key, list, 1, 0, 1).
  virtual int WriteStringList(const char* section, const char* key, I_CUStringList* list, int option1,
                              int option2, int option3) = 0;  // 6
  // Nonzero when stored. Called as (section, key, value, 1).
  virtual int WriteInt(const char* section, const char* key, int value, int option) = 0;  // 7

 protected:
  ~I_ProfileStore() = default;
};

/* ---- the pin map of the IO-control chips ---- */

constexpr int kTessioPinCount = 32;

#pragma pack(push, 1)
// One point of a pin's adjust curve.
struct S_TSOPinCurvePoint {
  int32_t x;
  uint8_t y;
};

// The convert record of one IO-control pin, packed without padding (the
// points pointer takes its natural 8 bytes on 64-bit builds). libSonbay reads
// the 32 records in memory when it turns IO-control curves into events.
struct S_TSOPinConvert {
  uint8_t convertFlag;    // 0: the pin is not converted
  uint8_t mapEventIndex;  // action-event type of the pin's events
  uint16_t xResolution;   // level samples per 8000 sound samples
  uint8_t yResolution;    // number of level steps
  uint8_t level;          // output value of the top step, set by GetConvertTable
  uint32_t pointCount;
  S_TSOPinCurvePoint* points;  // pointCount points, owned by the pin map
};
#pragma pack(pop)

static_assert(sizeof(S_TSOPinCurvePoint) == 5);
static_assert(sizeof(S_TSOPinConvert) == 10 + sizeof(void*));

class I_TessioPinMapInfoMgr {
 public:
  // 1 when every key was written, 0 at the first failed write.
  virtual int Save(I_ProfileStore* store) = 0;  // 0
  virtual int Load(I_ProfileStore* store) = 0;  // 1
  // Stores the pin's port settings and copies the record's curve settings
  // (not its level) and points. 0 and nothing changed for a pin of 32 or
  // more, a null record, or points missing for a nonzero count.
  virtual int SetPin(uint16_t pin, uint16_t outPortIndex, uint8_t outPortPinIndex, uint8_t pwmType,
                     uint8_t stopValue, uint8_t keepLevel, const S_TSOPinConvert* convert) = 0;  // 2
  // The pin's convert record (owned by the pin map) and its port settings;
  // null and nothing written for a pin of 32 or more.
  virtual S_TSOPinConvert* GetPin(uint16_t pin, uint16_t* outPortIndex, uint8_t* outPortPinIndex,
                                  uint8_t* pwmType, uint8_t* stopValue, uint8_t* keepLevel) = 0;  // 3
  // The 32 records, pin 0 first, with every pin's level derived from its
  // PWM type.
  virtual S_TSOPinConvert* GetConvertTable() = 0;  // 4
  virtual void SetFirmwarePWMTimer(const char* timer) = 0;  // 5
  virtual const char* GetFirmwarePWMTimer() = 0;  // 6
  virtual void SetFirmwarePWMFrequency(int frequency) = 0;  // 7
  virtual int GetFirmwarePWMFrequency() = 0;  // 8
  virtual void SetUsedRAMSize(uint16_t size) = 0;  // 9
  virtual uint16_t GetUsedRAMSize() = 0;  // 10
  virtual void SetUsedStackSize(uint16_t size) = 0;  // 11
  virtual uint16_t GetUsedStackSize() = 0;  // 12

 protected:
  ~I_TessioPinMapInfoMgr() = default;
};

/* ---- script information ---- */

// The project settings of the chip's script feature (slots 0-51; the object
// answers slots 52-79 as its second interface, QueryInfo 6 of the module
// manager). libSonbay calls only GetSystemClockFrequency (32) and
// GetClockDivider (35).
class I_OrvexInfoMgr {
 public:
  virtual int GetKeyMatrixInputPinNum() = 0;  // 0
  virtual int GetKeyMatrixOutputPinNum() = 0;  // 1
  virtual void SetKeyMatrixInputPinNum(int value) = 0;  // 2
  virtual void SetKeyMatrixOutputPinNum(int value) = 0;  // 3
  virtual int GetDirectTriggerNum() = 0;  // 4
  virtual void SetDirectTriggerNum(int value) = 0;  // 5
  virtual int GetOutputPinNum() = 0;  // 6
  virtual void SetOutputPinNum(int value) = 0;  // 7
  virtual int GetRandomRangeCount() = 0;  // 8
  virtual void RemoveAllRandomRanges() = 0;  // 9
  // 1, or 0 for an index out of range.
  virtual int GetRandomRange(int index, int* lower, int* upper) = 0;  // 10
  // 1, or 0 when memory is exhausted.
  virtual int AddRandomRange(int lower, int upper) = 0;  // 11
  virtual int GetEventNum() = 0;  // 12
  virtual void SetEventNum(int value) = 0;  // 13
  virtual int GetInstrumentNum() = 0;  // 14
  virtual void SetInstrumentNum(int value) = 0;  // 15
  virtual int GetDefaultSampleRate() = 0;  // 16
  virtual void SetDefaultSampleRate(int value) = 0;  // 17
  virtual void GetDefaultVolume(int* left, int* right) = 0;  // 18
  virtual void SetDefaultVolume(int left, int right) = 0;  // 19
  // The name lists; a set empties the list, then appends every given string.
  virtual I_CUStringList* GetKeyMatrixNameList() = 0;  // 20
  virtual void SetKeyMatrixNameList(I_CUStringList* names) = 0;  // 21
  virtual I_CUStringList* GetDirectTriggerNameList() = 0;  // 22
  virtual void SetDirectTriggerNameList(I_CUStringList* names) = 0;  // 23
  virtual I_CUStringList* GetOutputPinNameList() = 0;  // 24
  virtual void SetOutputPinNameList(I_CUStringList* names) = 0;  // 25
  virtual const char* GetSynthesisLibrary() = 0;  // 26
  virtual void SetSynthesisLibrary(const char* name) = 0;  // 27
  // Debounce times: a get gives the entry's name and value (null and 0 out
  // of range); a set empties the list, then makes one entry per name while
  // the value list has an entry at that index.
  virtual const char* GetKeyMatrixDebounceTime(int index, int* value) = 0;  // 28
  virtual void SetKeyMatrixDebounceTime(I_CUStringList* names, I_CUElementList<int>* values) = 0;  // 29
  virtual const char* GetDirectTriggerDebounceTime(int index, int* value) = 0;  // 30
  virtual void SetDirectTriggerDebounceTime(I_CUStringList* names, I_CUElementList<int>* values) = 0;  // 31
  virtual int GetSystemClockFrequency() = 0;  // 32
  virtual void SetSystemClockFrequency(int value) = 0;  // 33
  virtual void SetClockDivider(int value) = 0;  // 34
  virtual int GetClockDivider() = 0;  // 35
  // A setting kept in memory only.
  virtual void SetUnstoredValue(int value) = 0;  // 36
  virtual int GetUnstoredValue() = 0;  // 37
  virtual int GetSpeakerTypeValue() = 0;  // 38
  virtual void SetSpeakerTypeValue(int value) = 0;  // 39
  virtual void SetModePinNum(int value) = 0;  // 40
  virtual int GetModePinNum() = 0;  // 41
  virtual const char* GetModePinDebounceTime(int* value) = 0;  // 42
  // A null value pointer sets 0.
  virtual void SetModePinDebounceTime(const char* name, int* value) = 0;  // 43
  virtual void SetExtIndirectJumpTableSize(int value) = 0;  // 44
  virtual int GetExtIndirectJumpTableSize() = 0;  // 45
  virtual void SetOptionalFunctionFlag(int value) = 0;  // 46
  virtual int GetOptionalFunctionFlag() = 0;  // 47
  virtual void SetADCPinNum(int value) = 0;  // 48
  virtual int GetADCPinNum() = 0;  // 49
  virtual int Save(I_ProfileStore* store) = 0;  // 50
  virtual int Load(I_ProfileStore* store) = 0;  // 51

 protected:
  ~I_OrvexInfoMgr() = default;
};

/* ---- instrument index and resource attributes ---- */

// The project's instrument files and the instrument indexes 0-255 each one
// occupies. Files are looked up ignoring case; host data is stored and
// handed back, never used.
class I_InstrumentIndexInfo {
 public:
  // Finds or adds the file's instrument (its data replaced) and points every
  // index of 0-255 in the list at it; other values are skipped.
  virtual int SetInstrument(I_CUElementList<int>* indexes, const char* file, void* data) = 0;  // 0
  // 0 for an index outside 0-255.
  virtual int SetInstrumentAt(int index, const char* file, void* data) = 0;  // 1
  // 0 when no instrument has the file.
  virtual int SetInstrumentData(const char* file, void* data) = 0;  // 2
  // Adds to out (not emptied first) every index of the file's instrument,
  // ascending; 0 when no instrument has the file.
  virtual int GetInstrumentIndexes(const char* file, I_CUElementList<int>* out, void** data) = 0;  // 3
  // The file name at the index, or null for an empty or invalid index.
  virtual const char* GetInstrumentAt(int index, void** data) = 0;  // 4
  virtual int IsIndexUsed(int index) = 0;  // 5

 protected:
  ~I_InstrumentIndexInfo() = default;
};

// The host's attribute object, which the resource manipulator reads and
// fills. Parameters 1, 2, 3 and 5 and the format id are the resource
// record's values of the same names.
class I_ResAttributes {
 public:
  // Nothing in this system calls slot 0.
  virtual void Reserved0() = 0;  // 0
  virtual void SetTitle(const char* title) = 0;  // 1
  virtual int GetParam1() = 0;  // 2
  virtual void SetParam1(int value) = 0;  // 3
  virtual int GetParam2() = 0;  // 4
  virtual void SetParam2(int value) = 0;  // 5
  virtual int GetParam3() = 0;  // 6
  virtual void SetParam3(int value) = 0;  // 7
  virtual int GetParam5() = 0;  // 8
  virtual void SetParam5(int value) = 0;  // 9
  virtual int GetFormatID() = 0;  // 10
  virtual void SetFormatID(int formatID) = 0;  // 11
  virtual const char* GetName() = 0;  // 12
  virtual void SetName(const char* name) = 0;  // 13

 protected:
  ~I_ResAttributes() = default;
};

// Copying the host-defined attributes of a resource record to and from a
// host object.
class I_ResInfoManipulator {
 public:
  // Copies the attributes of the first resource whose file title is the
  // given one to the target; 0 when there is none or no target.
  virtual int ExportResInfo(const char* title, I_ResAttributes* target) = 0;  // 0
  // Finds or creates the resource named by the source, with (file, line)
  // added to its source lines, and copies the source's attributes to it.
  virtual int ImportResInfo(I_ResAttributes* source, const char* file, int line) = 0;  // 1

 protected:
  ~I_ResInfoManipulator() = default;
};

/* ---- the module manager ---- */

// QueryInfo types of the module manager: 1 this manager, 2 the resource
// manipulator (I_ResInfoManipulator), 3 the script information
// (I_OrvexInfoMgr), 4 the manager's second interface, 5 the instrument index
// information (I_InstrumentIndexInfo), 6 the script information's second
// interface, 7 the synthesis library configuration, 8 the pin map
// (I_TessioPinMapInfoMgr), 9 the external storage. Types a manager does not
// answer give 0 and a null *out.
enum E_ModuleStatInfoType : int {
  kModuleStatInfoMgr = 1,
  kModuleStatResInfoManipulator = 2,
  kModuleStatOrvexInfo = 3,
  kModuleStatInfoMgr2 = 4,
  kModuleStatInstrumentIndexInfo = 5,
  kModuleStatOrvexInfo2 = 6,
  kModuleStatSynthLibConfigInfo = 7,
  kModuleStatTessioPinMapInfo = 8,
  kModuleStatExtStorageInfo = 9,
};

// The root of a project's information model. libSonbay asks QueryInfo for
// the script information (3) and the pin map (8) and calls nothing else.
// Names compare ignoring case; records come back as their interfaces, null
// when there is none.
class I_ModuleStatInfoMgr {
 public:
  virtual I_PrjStatResInfo* FindOrAddResInfo(const char* name, const char* file, int line) = 0;  // 0
  virtual I_PrjStatAudioEquInfo* FindOrAddAudioEquInfo(const char* name, const char* file, int line) = 0;  // 1
  virtual void SetText2(const char* text) = 0;  // 2
  virtual const char* GetText2() = 0;  // 3
  virtual void SetText1(const char* text) = 0;  // 4
  virtual const char* GetText1() = 0;  // 5
  virtual I_PrjStatResInfo* FindResInfo(const char* name) = 0;  // 6
  virtual I_PrjStatResInfoList* GetResInfoList() = 0;  // 7
  virtual I_PrjStatAudioEquInfoList* GetAudioEquInfoList() = 0;  // 8
  virtual void SetUserData(void* data) = 0;  // 9
  virtual void* GetUserData() = 0;  // 10
  // Drops the file's source lines from every record and deletes the
  // resource, audio-equation, label-call and section records left without
  // any line.
  virtual int RemoveSrcFile(const char* name) = 0;  // 11
  virtual I_PrjStatSrcFileInfo* FindSrcFileInfo(const char* name) = 0;  // 12
  virtual I_CUList<I_PrjStatSrcFileInfo>* GetSrcFileInfoList() = 0;  // 13
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfo(const char* name) = 0;  // 14
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByString(const char* text) = 0;  // 15
  virtual void ResetUserCmdIndex() = 0;  // 16
  virtual void SetUserCmdIndex(const char* file, int line, int maxIndex) = 0;  // 17
  virtual I_SrcEventIndexInfo* GetUserCmdIndex() = 0;  // 18
  virtual int SaveUserCmdIndex(I_ProfileStore* store) = 0;  // 19
  virtual I_PrjStatResInfo* FindResInfoByTitle(const char* title) = 0;  // 20
  virtual void ResetTexts() = 0;  // 21
  virtual int QueryInfo(int type, void** out) = 0;  // 22
  virtual I_PrjStatResInfo* FindResInfoByText(const char* text) = 0;  // 23
  virtual I_PrjStatAudioEquInfo* FindAudioEquInfoByText(const char* text) = 0;  // 24
  // Adds to the list (not emptied first) every source file that refers to a
  // resource or audio equation the named file refers to; 0 for an unknown file.
  virtual int CollectReferencedNames(const char* name, I_CUStringList* list) = 0;  // 25
  virtual int RemoveResInfo(const char* name) = 0;  // 26
  virtual int RemoveResInfoReference(const char* name, const char* file, int line) = 0;  // 27
  virtual int RemoveAudioEquInfo(const char* name) = 0;  // 28
  virtual int RemoveAudioEquInfoReference(const char* name, const char* file, int line) = 0;  // 29
  // Resets the instrument index and empties the instrument table.
  virtual void ResetInstrumentIndex() = 0;  // 30
  virtual void SetInstrumentIndex(const char* file, int line, int maxIndex) = 0;  // 31
  virtual I_SrcEventIndexInfo* GetInstrumentIndex() = 0;  // 32
  virtual int SaveInstrumentIndex(I_ProfileStore* store) = 0;  // 33
  virtual ~I_ModuleStatInfoMgr() = default;  // 34
};

#endif /* TONALIS_PROJECT_H */
