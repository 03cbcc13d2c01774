// The record interfaces are called across library boundaries by slot, so the
// place of each operation in its table is part of the binary interface.
#include <gtest/gtest.h>

#include "project/i_prj_stat_label_call_info_list.h"
#include "project/i_prj_stat_ram_allocate_info_list.h"
#include "project/i_prj_stat_res_uid_info.h"
#include "project/i_prj_stat_section_info_list.h"
#include "project/prj_stat_res_info_list.h"
#include "tests/project/slot_of.h"
#include "tonalis/project.h"

using project_test::Slot;

// Compares the position of each listed virtual operation with a fixed number. No object is created
// and nothing is called: SLOT takes the address of the member function and SlotOf reads the table
// position out of that pointer. Inserting, removing or reordering a virtual operation shifts the
// ones declared after it, and a library built against the earlier order would then call a
// different function through the same slot, with no error from compiler or linker.
TEST(PrjStatSlotOrder, EveryOperationKeepsItsSlot) {
#if !(defined(__x86_64__) || defined(__i386__))
  // SlotOf recognises a virtual function by the low bit of the pointer's first word. Other
  // processors may keep that mark elsewhere; on ARM it is in the second word. The skip returns
  // from the test here, so the table and the loop below are still compiled but do not run.
  GTEST_SKIP() << "member-pointer layout checked on x86 only";
#endif
  // Numbers start at 0 in each interface, so one name can have different slots: QueryInfo is 0 in
  // the common interface, 3 for equations and 12 for resources. With 8-byte pointers slot 13 is
  // stored as 1 + 13 * 8 = 105, and (105 - 1) / 8 gives 13 back. The list interfaces share Clone
  // at 9, with their own operations from 10 on, so one more operation in the resource list
  // interface would also move FindOrAdd and its neighbours in the class. A new operation belongs
  // at the end of its interface, with a row here.
  const Slot slots[] = {
      SLOT(I_PrjStatResUIDInfo, QueryInfo, 0), SLOT(I_PrjStatResUIDInfo, GetUID, 1),
      SLOT(I_PrjStatResUIDInfo, SetUID, 2), SLOT(I_PrjStatResUIDInfo, GetParam1, 3),
      SLOT(I_PrjStatResUIDInfo, SetParam1, 4), SLOT(I_PrjStatResUIDInfo, GetParam2, 5),
      SLOT(I_PrjStatResUIDInfo, SetParam2, 6), SLOT(I_PrjStatResUIDInfo, GetParam3, 7),
      SLOT(I_PrjStatResUIDInfo, SetParam3, 8), SLOT(I_PrjStatResUIDInfo, GetParam4, 9),
      SLOT(I_PrjStatResUIDInfo, SetParam4, 10), SLOT(I_PrjStatResUIDInfo, GetParam5, 11),
      SLOT(I_PrjStatResUIDInfo, SetParam5, 12), SLOT(I_PrjStatResUIDInfo, ClearAddrRanges, 13),
      SLOT(I_PrjStatResUIDInfo, AddAddrRange, 14), SLOT(I_PrjStatResUIDInfo, GetAddrRangeList, 15),
      SLOT(I_PrjStatResUIDInfo, GetUIDText, 16), SLOT(I_PrjStatResUIDInfo, SetUIDText, 17),

      SLOT(I_PrjStatResInfo, GetName, 0), SLOT(I_PrjStatResInfo, GetActionEventMgr, 1),
      SLOT(I_PrjStatResInfo, AddID, 2), SLOT(I_PrjStatResInfo, GetAttr, 3),
      SLOT(I_PrjStatResInfo, SetAttr, 4), SLOT(I_PrjStatResInfo, GetString, 5),
      SLOT(I_PrjStatResInfo, SetString, 6), SLOT(I_PrjStatResInfo, GetSrcLineList, 7),
      SLOT(I_PrjStatResInfo, AddSrcReference, 8), SLOT(I_PrjStatResInfo, GetIDList, 9),
      SLOT(I_PrjStatResInfo, GetUID, 10), SLOT(I_PrjStatResInfo, SetUID, 11),
      SLOT(I_PrjStatResInfo, QueryInfo, 12), SLOT(I_PrjStatResInfo, GetKeyName, 13),
      SLOT(I_PrjStatResInfo, GetFormatID, 14), SLOT(I_PrjStatResInfo, SetFormatID, 15),
      SLOT(I_PrjStatResInfo, SetText, 16), SLOT(I_PrjStatResInfo, GetText, 17),
      SLOT(I_PrjStatResInfo, ResetText, 18), SLOT(I_PrjStatResInfo, ClearEventsAndIDs, 19),
      SLOT(I_PrjStatResInfo, GetID, 20), SLOT(I_PrjStatResInfo, RemoveSrcReference, 21),
      SLOT(I_PrjStatResInfo, DropAllReferences, 22), SLOT(I_PrjStatResInfo, GetSrcFileCount, 23),
      SLOT(I_PrjStatResInfo, SetExtraValue, 24), SLOT(I_PrjStatResInfo, GetExtraValue, 25),

      SLOT(I_PrjStatAudioEquInfo, GetName, 0), SLOT(I_PrjStatAudioEquInfo, GetSrcLineList, 1),
      SLOT(I_PrjStatAudioEquInfo, AddSrcReference, 2), SLOT(I_PrjStatAudioEquInfo, QueryInfo, 3),
      SLOT(I_PrjStatAudioEquInfo, GetString, 4), SLOT(I_PrjStatAudioEquInfo, SetString, 5),
      SLOT(I_PrjStatAudioEquInfo, GetKeyName, 6), SLOT(I_PrjStatAudioEquInfo, SetText, 7),
      SLOT(I_PrjStatAudioEquInfo, GetText, 8), SLOT(I_PrjStatAudioEquInfo, ResetText, 9),
      SLOT(I_PrjStatAudioEquInfo, GetID, 10), SLOT(I_PrjStatAudioEquInfo, RemoveSrcReference, 11),
      SLOT(I_PrjStatAudioEquInfo, DropAllReferences, 12), SLOT(I_PrjStatAudioEquInfo, SetName, 13),
      SLOT(I_PrjStatAudioEquInfo, GetSrcFileCount, 14), SLOT(I_PrjStatAudioEquInfo, SetExtraValue, 15),
      SLOT(I_PrjStatAudioEquInfo, GetExtraValue, 16),

      SLOT(I_PrjStatRamAllocateInfo, QueryInfo, 0), SLOT(I_PrjStatRamAllocateInfo, GetKeyName, 1),
      SLOT(I_PrjStatRamAllocateInfo, AddSrcReference, 2), SLOT(I_PrjStatRamAllocateInfo, RemoveSrcReference, 3),
      SLOT(I_PrjStatRamAllocateInfo, DropAllReferences, 4), SLOT(I_PrjStatRamAllocateInfo, GetName, 5),
      SLOT(I_PrjStatRamAllocateInfo, GetAddress, 6),

      SLOT(I_PrjStatSectionInfo, QueryInfo, 0), SLOT(I_PrjStatSectionInfo, GetKeyName, 1),
      SLOT(I_PrjStatSectionInfo, AddSrcReference, 2), SLOT(I_PrjStatSectionInfo, RemoveSrcReference, 3),
      SLOT(I_PrjStatSectionInfo, DropAllReferences, 4), SLOT(I_PrjStatSectionInfo, GetName, 5),

      SLOT(I_PrjStatLabelCallInfo, QueryInfo, 0), SLOT(I_PrjStatLabelCallInfo, GetKeyName, 1),
      SLOT(I_PrjStatLabelCallInfo, AddSrcReference, 2), SLOT(I_PrjStatLabelCallInfo, RemoveSrcReference, 3),
      SLOT(I_PrjStatLabelCallInfo, DropAllReferences, 4), SLOT(I_PrjStatLabelCallInfo, GetName, 5),
      SLOT(I_PrjStatLabelCallInfo, GetTableIndexName, 6), SLOT(I_PrjStatLabelCallInfo, GetCallCode, 7),
      SLOT(I_PrjStatLabelCallInfo, GetKindFlag, 8),

      SLOT(I_PrjStatAddrRange, GetName, 0), SLOT(I_PrjStatAddrRange, GetFirstPair, 1),
      SLOT(I_PrjStatAddrRange, GetSecondPair, 2), SLOT(I_PrjStatAddrRange, SetText, 3),
      SLOT(I_PrjStatAddrRange, GetText, 4),
      SLOT(I_SrcFileLine, GetFileName, 0), SLOT(I_SrcFileLine, GetLineNo, 1),
      SLOT(I_PrjStatSrcFileInfo, GetName, 0), SLOT(I_PrjStatSrcFileInfo, GetResInfoList, 1),
      SLOT(I_PrjStatSrcFileInfo, GetAudioEquInfoList, 2),

      SLOT(I_PrjStatResInfoList, GetCount, 0), SLOT(I_PrjStatResInfoList, Release, 8),
      SLOT(I_PrjStatResInfoList, Clone, 9), SLOT(I_PrjStatResInfoList, CollectNames, 10),
      SLOT(I_PrjStatAudioEquInfoList, Clone, 9), SLOT(I_PrjStatSectionInfoList, Clone, 9),
      SLOT(I_PrjStatLabelCallInfoList, Clone, 9), SLOT(I_PrjStatRamAllocateInfoList, Clone, 9),
      SLOT(I_PrjStatRamAllocateInfoList, GetTotalSize, 10),
      // The list class's own operations follow its destructor, which in this
      // ABI takes two entries (11 and 12).
      SLOT(C_PrjStatResInfoList, FindOrAdd, 13), SLOT(C_PrjStatResInfoList, Remove, 14),
      SLOT(C_PrjStatResInfoList, RemoveReference, 15),
  };
  // An operation that is no longer virtual gives -1, which matches no expected value. EXPECT lets
  // the loop go on, so one run names all the rows that moved. Rows ascend within each interface,
  // so the first failing row of a group is the nearest to the change: an operation inserted before
  // GetAttr in the resource interface would report GetAttr as 4 instead of 3, and each later row
  // one too high.
  for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.name;
}
