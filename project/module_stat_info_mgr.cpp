/*
 * Implements the project model mostly by forwarding calls to record lists that live in
 * m_repository and to the managers held as members. QueryInfo turns a type number into an
 * interface pointer and passes numbers it doesn't handle to the host's extension. RemoveSrcFile is
 * the call that reaches across lists: it drops a file and then deletes records left without a
 * source line. CollectReferencedNames goes the other way, from a file through its records to the
 * files those records mention.
 */
#include "project/module_stat_info_mgr.h"

// The list pointers are fetched from m_repository, which is declared first and therefore already
// built. The managers receive addresses of this object and its members while some of those are
// still unbuilt, so their constructors may store these addresses but not use them.
C_ModuleStatInfoMgr::C_ModuleStatInfoMgr()
    : m_resources(&m_repository.Resources()),
      m_audioEquations(&m_repository.AudioEquations()),
      m_labelCalls(&m_repository.LabelCalls()),
      m_sections(&m_repository.Sections()),
      m_ramAllocations(&m_repository.RamAllocations()),
      m_srcFiles(&m_repository.SrcFiles()),
      m_userCmdIndex("UserCmd"),
      m_instrumentIndex("Instrument"),
      m_manipulator(this),
      m_orvexInfo(&m_synthConfig),
      m_extStorage(this, &m_repository) {}

// The result travels through a void pointer, so the caller must cast it back to exactly the
// interface that belongs to the type number. The static_casts matter: this class has two interface
// bases, and a plain this pointer would not point at the right one for both kModuleStatInfoMgr and
// kModuleStatInfoMgr2.
int C_ModuleStatInfoMgr::QueryInfo(int type, void** out) {
  if (!out) return 0;
  switch (type) {
    case kModuleStatInfoMgr: *out = static_cast<I_ModuleStatInfoMgr*>(this); return 1;
    case kModuleStatResInfoManipulator: *out = static_cast<I_ResInfoManipulator*>(&m_manipulator); return 1;
    case kModuleStatOrvexInfo: *out = static_cast<I_OrvexInfoMgr*>(&m_orvexInfo); return 1;
    case kModuleStatInfoMgr2: *out = static_cast<I_ModuleStatInfoMgr2*>(this); return 1;
    case kModuleStatInstrumentIndexInfo: *out = static_cast<I_InstrumentIndexInfo*>(&m_instrumentIndexInfo); return 1;
    case kModuleStatOrvexInfo2: *out = static_cast<I_OrvexInfoMgr2*>(&m_orvexInfo); return 1;
    case kModuleStatSynthLibConfigInfo: *out = static_cast<I_SynthLibConfigInfoMgr*>(&m_synthConfig); return 1;
    case kModuleStatTessioPinMapInfo: *out = static_cast<I_TessioPinMapInfoMgr*>(&m_pinMap); return 1;
    case kModuleStatExtStorageInfo: *out = static_cast<I_ExtStorageInfoMgr*>(&m_extStorage); return 1;
    default: break;
  }
  // The extension is asked only after the built-in types, so it can add type numbers but not
  // replace those above. Its return value is passed on unchanged.
  if (m_extension) return m_extension->QueryInfo(type, out);
  *out = nullptr;
  return 0;
}

// Hands the extension back to the caller and forgets it without deleting it. Afterwards QueryInfo
// fails for types outside its own list until SetExtension is called again. Null when none was set.
I_ModuleStatInfoExt* C_ModuleStatInfoMgr::DetachExtension() {
  I_ModuleStatInfoExt* extension = m_extension;
  m_extension = nullptr;
  return extension;
}

// The record stays in the repository's list. Callers must not keep the pointer across
// RemoveSrcFile, which deletes the record if no source line is left.
I_PrjStatResInfo* C_ModuleStatInfoMgr::FindOrAddResInfo(const char* name, const char* file, int line) {
  return m_resources->FindOrAdd(name, file, line);
}

I_PrjStatAudioEquInfo* C_ModuleStatInfoMgr::FindOrAddAudioEquInfo(const char* name, const char* file, int line) {
  return m_audioEquations->FindOrAdd(name, file, line);
}

I_PrjStatResInfo* C_ModuleStatInfoMgr::FindResInfo(const char* name) { return m_resources->FindByName(name); }

I_PrjStatAudioEquInfo* C_ModuleStatInfoMgr::FindAudioEquInfo(const char* name) {
  return m_audioEquations->FindByName(name);
}

I_PrjStatAudioEquInfo* C_ModuleStatInfoMgr::FindAudioEquInfoByString(const char* text) {
  return m_audioEquations->FindByString(text);
}

I_PrjStatResInfo* C_ModuleStatInfoMgr::FindResInfoByTitle(const char* title) {
  return m_resources->FindByTitle(title);
}

I_PrjStatResInfo* C_ModuleStatInfoMgr::FindResInfoByText(const char* text) { return m_resources->FindByText(text); }

I_PrjStatAudioEquInfo* C_ModuleStatInfoMgr::FindAudioEquInfoByText(const char* text) {
  return m_audioEquations->FindByText(text);
}

I_PrjStatSrcFileInfo* C_ModuleStatInfoMgr::FindSrcFileInfo(const char* name) { return m_srcFiles->Find(name); }

// Covers resources and audio equations only; label calls, sections and RAM allocations are not
// visited.
void C_ModuleStatInfoMgr::ResetTexts() {
  for (int i = 0; C_PrjStatResInfo* record = m_resources->ItemAt(i); ++i) record->ResetText();
  for (int i = 0; C_PrjStatAudioEquInfo* record = m_audioEquations->ItemAt(i); ++i) record->ResetText();
}

namespace {

// Deletes, from the last record to the first, every record left without a
// source line.
template <class L>
void SweepRecordsWithoutLines(L& list) {
  // Going backwards, a removal shifts only records that were already checked. With records 0, 1
  // and 2, removing 1 moves 2 down, and the next one checked is still 0. A forward loop would skip
  // the record that moved into the gap.
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    auto* record = list.ItemAt(i);
    if (record->SrcLines().GetCount() > 0) continue;
    // RemoveAt takes the record out of the list without deleting it, so it has to be deleted here.
    delete list.RemoveAt(i);
  }
}

}  // namespace

// The sweeps must come after RemoveFile, because they judge records by the source lines still
// attached at that point. They go over whole lists, so a record that had no source line before the
// call is deleted as well. When RemoveFile reports 0, nothing is swept.
int C_ModuleStatInfoMgr::RemoveSrcFile(const char* name) {
  if (!m_srcFiles->RemoveFile(name)) return 0;
  // RAM allocations and the external-storage lists keep their records.
  SweepRecordsWithoutLines(*m_resources);
  SweepRecordsWithoutLines(*m_audioEquations);
  SweepRecordsWithoutLines(*m_labelCalls);
  SweepRecordsWithoutLines(*m_sections);
  return 1;
}

namespace {

template <class R>
void CollectFilesOf(I_CUElementList<R*>* records, I_CUStringList* list) {
  // GetNext continues from a position kept in the list itself, so without this Reset the walk
  // could start where an earlier one stopped.
  records->Reset();
  R* record = nullptr;
  while (records->GetNext(&record, nullptr)) {
    if (!record) continue;
    I_CUList<I_SrcFileLine>* lines = record->GetSrcLineList();
    for (int i = 0; i < lines->GetCount(); ++i) {
      const char* file = lines->GetAt(i)->GetFileName();
      // Checked against the whole list, so names the caller put there beforehand aren't added a
      // second time either.
      if (!IsStringListed(file, list)) list->Add(file);
    }
  }
}

}  // namespace

// Follows the file's resource and audio equation records to the files named in their source lines.
// Names are appended to list, which is not cleared, and the result is 1 even when nothing new was
// found. 0 means an unknown file or a null list.
int C_ModuleStatInfoMgr::CollectReferencedNames(const char* name, I_CUStringList* list) {
  C_PrjStatSrcFileInfo* entry = m_srcFiles->Find(name);
  if (!entry || !list) return 0;
  CollectFilesOf(entry->GetResInfoList(), list);
  CollectFilesOf(entry->GetAudioEquInfoList(), list);
  return 1;
}

int C_ModuleStatInfoMgr::RemoveResInfo(const char* name) { return m_resources->Remove(name); }

int C_ModuleStatInfoMgr::RemoveResInfoReference(const char* name, const char* file, int line) {
  return m_resources->RemoveReference(name, file, line);
}

int C_ModuleStatInfoMgr::RemoveAudioEquInfo(const char* name) { return m_audioEquations->Remove(name); }

int C_ModuleStatInfoMgr::RemoveAudioEquInfoReference(const char* name, const char* file, int line) {
  return m_audioEquations->RemoveReference(name, file, line);
}

// Clears both the source-event index and the 256-entry table of instrument files. The second Reset
// deletes the instrument records, so names obtained from GetInstrumentAt become invalid.
void C_ModuleStatInfoMgr::ResetInstrumentIndex() {
  m_instrumentIndex.Reset();
  m_instrumentIndexInfo.Reset();
}

I_PrjStatAudioEquInfo* C_ModuleStatInfoMgr::FindOrAddAudioEquInfoByKeys(const char* name, const char* key,
                                                                         const char* file, int line) {
  return m_audioEquations->FindOrAddByKeys(name, key, file, line);
}

I_PrjStatAudioEquInfo* C_ModuleStatInfoMgr::FindAudioEquInfoByKeys(const char* name, const char* key) {
  return m_audioEquations->FindByKeys(name, key);
}

int C_ModuleStatInfoMgr::RemoveAudioEquInfoByKeys(const char* name, const char* key) {
  return m_audioEquations->RemoveByKeys(name, key);
}

I_PrjStatLabelCallInfo* C_ModuleStatInfoMgr::FindOrAddLabelCallInfo(const char* name, int kind, const char* file,
                                                                     int line) {
  return m_labelCalls->FindOrAddWithKind(name, kind, file, line);
}

int C_ModuleStatInfoMgr::RemoveLabelCallInfo(const char* name) { return m_labelCalls->Remove(name); }

int C_ModuleStatInfoMgr::RemoveLabelCallInfoReference(const char* name, const char* file, int line) {
  return m_labelCalls->RemoveReference(name, file, line);
}

I_PrjStatLabelCallInfo* C_ModuleStatInfoMgr::FindLabelCallInfo(const char* name) {
  return m_labelCalls->FindByName(name);
}

I_PrjStatSectionInfo* C_ModuleStatInfoMgr::FindOrAddSectionInfo(const char* name, const char* file, int line) {
  return m_sections->FindOrAdd(name, file, line);
}

int C_ModuleStatInfoMgr::RemoveSectionInfo(const char* name) { return m_sections->Remove(name); }

int C_ModuleStatInfoMgr::RemoveSectionInfoReference(const char* name, const char* file, int line) {
  return m_sections->RemoveReference(name, file, line);
}

I_PrjStatSectionInfo* C_ModuleStatInfoMgr::FindSectionInfo(const char* name) { return m_sections->FindByName(name); }

I_PrjStatRamAllocateInfo* C_ModuleStatInfoMgr::FindOrAddRamAllocateInfo(const char* name, int size, const char* file,
                                                                         int line) {
  return m_ramAllocations->FindOrAddSized(name, size, file, line);
}

int C_ModuleStatInfoMgr::RemoveRamAllocateInfo(const char* name) { return m_ramAllocations->Remove(name); }

int C_ModuleStatInfoMgr::RemoveRamAllocateInfoReference(const char* name, const char* file, int line) {
  return m_ramAllocations->RemoveReference(name, file, line);
}

I_PrjStatRamAllocateInfo* C_ModuleStatInfoMgr::FindRamAllocateInfo(const char* name) {
  return m_ramAllocations->FindByName(name);
}
