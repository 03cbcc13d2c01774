// The information-manager interfaces are called across library boundaries by
// slot. Every interface is pinned at its ends (so an inserted or dropped
// operation shows) and at each operation Sonbay or the host calls by slot.
#include <gtest/gtest.h>

#include <cstddef>

#include "project/i_ext_storage_info_mgr.h"
#include "project/i_module_stat_info_mgr.h"
#include "project/i_orvex_info_mgr.h"
#include "project/i_synth_lib_config_info_mgr.h"
#include "tests/project/slot_of.h"
#include "tonalis/project.h"

using project_test::Slot;

// Runs one table of pins, each holding the slot found for an interface operation and the slot
// written here. Numbers start from 0 for an interface, but I_OrvexInfoMgr2 carries on at 52
// straight after Load at 51, so an operation added at the end of I_OrvexInfoMgr moves the
// I_OrvexInfoMgr2 rows as well.
TEST(ManagerSlotOrder, EveryPinnedOperationKeepsItsSlot) {
#if !(defined(__x86_64__) || defined(__i386__))
  // Under the Itanium C++ ABI x86 stores a pointer to a virtual member as 1 plus its byte offset
  // in the vtable, while ARM keeps the virtual flag elsewhere, so the same reading would give
  // wrong slots there. The skip leaves the test at run time; the table below must still compile on
  // such a platform.
  GTEST_SKIP() << "member-pointer layout checked on x86 only";
#endif
  // A caller built earlier keeps the old numbers, so a row that fails means such a caller would
  // reach the wrong operation; changing the expected number hides that. An operation inserted
  // between GetClockDivider (35) and SetModePinDebounceTime (43) leaves the first row passing and
  // turns the second into 44. The reserved entries of I_ProfileStore hold places in the same way:
  // without Reserved0, ReadString would move from 1 to 0.
  const Slot slots[] = {
      SLOT(I_ProfileStore, Reserved0, 0), SLOT(I_ProfileStore, ReadString, 1),
      SLOT(I_ProfileStore, ReadStringList, 2), SLOT(I_ProfileStore, ReadInt, 3),
      SLOT(I_ProfileStore, Reserved4, 4), SLOT(I_ProfileStore, WriteString, 5),
      SLOT(I_ProfileStore, WriteStringList, 6), SLOT(I_ProfileStore, WriteInt, 7),

      SLOT(I_TessioPinMapInfoMgr, Save, 0), SLOT(I_TessioPinMapInfoMgr, Load, 1),
      SLOT(I_TessioPinMapInfoMgr, SetPin, 2), SLOT(I_TessioPinMapInfoMgr, GetPin, 3),
      SLOT(I_TessioPinMapInfoMgr, GetConvertTable, 4), SLOT(I_TessioPinMapInfoMgr, SetFirmwarePWMTimer, 5),
      SLOT(I_TessioPinMapInfoMgr, GetFirmwarePWMTimer, 6), SLOT(I_TessioPinMapInfoMgr, SetFirmwarePWMFrequency, 7),
      SLOT(I_TessioPinMapInfoMgr, GetFirmwarePWMFrequency, 8), SLOT(I_TessioPinMapInfoMgr, SetUsedRAMSize, 9),
      SLOT(I_TessioPinMapInfoMgr, GetUsedRAMSize, 10), SLOT(I_TessioPinMapInfoMgr, SetUsedStackSize, 11),
      SLOT(I_TessioPinMapInfoMgr, GetUsedStackSize, 12),

      SLOT(I_SynthLibConfigInfoMgr, Save, 0), SLOT(I_SynthLibConfigInfoMgr, Load, 1),
      SLOT(I_SynthLibConfigInfoMgr, GetSpeechFormats, 6), SLOT(I_SynthLibConfigInfoMgr, GetMelodyFormats, 15),
      SLOT(I_SynthLibConfigInfoMgr, SetLibUsedRAM, 26), SLOT(I_SynthLibConfigInfoMgr, GetLibUsedRAM, 27),
      SLOT(I_SynthLibConfigInfoMgr, SetLevelVelocity, 46), SLOT(I_SynthLibConfigInfoMgr, GetMidiChannelNum, 49),
      SLOT(I_SynthLibConfigInfoMgr, SetUnstoredValue, 60), SLOT(I_SynthLibConfigInfoMgr, GetMultiChannelControl, 73),

      SLOT(I_OrvexInfoMgr, GetKeyMatrixInputPinNum, 0), SLOT(I_OrvexInfoMgr, AddRandomRange, 11),
      SLOT(I_OrvexInfoMgr, SetOutputPinNameList, 25), SLOT(I_OrvexInfoMgr, GetSystemClockFrequency, 32),
      SLOT(I_OrvexInfoMgr, GetClockDivider, 35), SLOT(I_OrvexInfoMgr, SetModePinDebounceTime, 43),
      SLOT(I_OrvexInfoMgr, Save, 50), SLOT(I_OrvexInfoMgr, Load, 51),
      SLOT(I_OrvexInfoMgr2, GetADCConversionRate, 52), SLOT(I_OrvexInfoMgr2, SetEnableSIM, 60),
      SLOT(I_OrvexInfoMgr2, GetUserDefinedKeyMatrixInfo, 69), SLOT(I_OrvexInfoMgr2, GetUserDefinedADCPinInfo, 77),
      SLOT(I_OrvexInfoMgr2, GetExtMemoryChipSelectPinNum, 79),

      SLOT(I_ModuleStatInfoExt, QueryInfo, 0),
      SLOT(I_ModuleStatInfoMgr, FindOrAddResInfo, 0), SLOT(I_ModuleStatInfoMgr, GetResInfoList, 7),
      SLOT(I_ModuleStatInfoMgr, GetAudioEquInfoList, 8), SLOT(I_ModuleStatInfoMgr, RemoveSrcFile, 11),
      SLOT(I_ModuleStatInfoMgr, SaveUserCmdIndex, 19), SLOT(I_ModuleStatInfoMgr, QueryInfo, 22),
      SLOT(I_ModuleStatInfoMgr, CollectReferencedNames, 25), SLOT(I_ModuleStatInfoMgr, SaveInstrumentIndex, 33),
      SLOT(I_ModuleStatInfoMgr2, QueryInfo, 0), SLOT(I_ModuleStatInfoMgr2, GetLabelCallInfoList, 8),
      SLOT(I_ModuleStatInfoMgr2, FindOrAddRamAllocateInfo, 14), SLOT(I_ModuleStatInfoMgr2, DetachExtension, 20),

      SLOT(I_ExtStorageInfoMgr, QueryInfo, 0), SLOT(I_ExtStorageInfoMgr, FindResInfoByTitle, 4),
      SLOT(I_ExtStorageInfoMgr, RemoveAudioEquInfoReference, 14), SLOT(I_ExtStorageInfoMgr, GetStorageValue, 16),

      SLOT(I_InstrumentIndexInfo, SetInstrument, 0), SLOT(I_InstrumentIndexInfo, SetInstrumentAt, 1),
      SLOT(I_InstrumentIndexInfo, SetInstrumentData, 2), SLOT(I_InstrumentIndexInfo, GetInstrumentIndexes, 3),
      SLOT(I_InstrumentIndexInfo, GetInstrumentAt, 4), SLOT(I_InstrumentIndexInfo, IsIndexUsed, 5),

      SLOT(I_ResInfoManipulator, ExportResInfo, 0), SLOT(I_ResInfoManipulator, ImportResInfo, 1),
      SLOT(I_ResAttributes, Reserved0, 0), SLOT(I_ResAttributes, SetTitle, 1), SLOT(I_ResAttributes, GetParam1, 2),
      SLOT(I_ResAttributes, SetParam5, 9), SLOT(I_ResAttributes, GetFormatID, 10),
      SLOT(I_ResAttributes, SetName, 13),

      SLOT(I_SrcEventIndexInfo, GetSrcFile, 0), SLOT(I_SrcEventIndexInfo, GetSrcLineNo, 1),
      SLOT(I_SrcEventIndexInfo, GetMaxIndexNo, 2),
  };
  // EXPECT lets the loop go on after a mismatch, so the failures list the shifted rows of an
  // interface together, and the change lies between its last passing row and its first failing
  // one.
  for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.name;
}

// Both sides of a library boundary read this record by offset. With natural alignment the
// four-byte count would move from 6 to 8, and the pointer after it would move too.
TEST(ManagerSlotOrder, TheConvertRecordIsPacked) {
  // Two members come before this one, so an offset of 2 leaves them one byte apiece.
  EXPECT_EQ(offsetof(S_TSOPinConvert, xResolution), 2u);
  EXPECT_EQ(offsetof(S_TSOPinConvert, level), 5u);
  EXPECT_EQ(offsetof(S_TSOPinConvert, pointCount), 6u);
  // The count fills bytes 6 to 9, which puts the pointer at 10, an address offset no compiler
  // picks for a pointer without packing.
  EXPECT_EQ(offsetof(S_TSOPinConvert, points), 10u);
  EXPECT_EQ(offsetof(S_TSOPinCurvePoint, y), 4u);
}
