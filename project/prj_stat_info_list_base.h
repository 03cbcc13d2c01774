#pragma once
// The owning, name-ordered list of one kind of project record. A source
// scanner reports every use of an item through FindOrAdd, which finds the
// record by name or creates it and adds the reporting position to it; a
// record leaves together with its last position.
//
// Names compare through CompareNoCase, the system's one case-folding rule
// (ASCII letters without case, other bytes as they are); "equal" below
// always means equal under it. A record's name here is its GetKeyName.
//
// IList is the list's interface, T the record class, I the record
// interface (T's second base), which the walking slots hand out.
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "project/prj_stat_info_base.h"

class C_PrjStatSrcFileInfoList;

template <class IList, class T, class I>
class C_PrjStatInfoListBase : public C_CUCustomList<IList, T, I, 1> {
 protected:
  using Base = C_CUCustomList<IList, T, I, 1>;
  using Base::m_generator;
  using Base::m_items;

 public:
  C_PrjStatInfoListBase(C_PrjStatSrcFileInfoList* srcFiles, const char* name) : m_srcFiles(srcFiles), m_name(name) {}
  ~C_PrjStatInfoListBase() override = default;

  // The record of that name, created in name order when there is none; the
  // position (file, line) is added to it when file is not null. Null for a
  // null name or when the record cannot be made.
  virtual T* FindOrAdd(const char* name, const char* file, int line) {
    if (!name) return nullptr;
    const int index = IndexOfName(name);
    if (index >= 0) {
      T* record = m_items[static_cast<size_t>(index)];
      if (file) record->AddSrcReference(file, line);
      return record;
    }
    T* record = PrjStatNew<T>(name, m_srcFiles);
    if (!record) return nullptr;
    if (!InsertInNameOrder(record)) {
      delete record;
      return nullptr;
    }
    if (file) record->AddSrcReference(file, line);
    return record;
  }

  // Unregisters the first record of that name from the index and deletes it;
  // 1 when one was removed.
  virtual int Remove(const char* name) {
    if (!name || m_items.empty()) return 0;
    return RemoveIndex(IndexOfName(name));
  }

  // Removes the position from the record of that name; the record goes with
  // its last position. 1 when the position was removed.
  virtual int RemoveReference(const char* name, const char* file, int line) {
    if (!name || !file || m_items.empty()) return 0;
    const int index = IndexOfName(name);
    if (index < 0) return 0;
    T* record = m_items[static_cast<size_t>(index)];
    if (!record->RemoveSrcReference(file, line)) return 0;
    if (record->SrcLines().GetCount() > 0) return 1;
    delete RemoveAt(index);
    return 1;
  }

  // Takes the record out without deleting it (its identifier is free again);
  // null for an index out of range. The cursor keeps its index, or goes to
  // the end when that index is gone.
  T* RemoveAt(int index) {
    T* record = this->Detach(index);
    if (record) m_generator.ReleaseID(static_cast<uint32_t>(record->m_itemID));
    return record;
  }

  // Appends the record under a new identifier; 1.
  int Append(T* record) { return this->InsertAt(this->GetCount(), record); }

  // Inserts the record before the first one whose name is not less than its
  // own, searching between lo and hi where name(lo) < key <= name(hi). Into an
  // empty list (hi 0) it appends. 0 and nothing inserted when the bounds lie
  // outside the list.
  int InsertSorted(T* record, int lo, int hi) {
    const int count = this->GetCount();
    if (count == 0 && hi == 0) return Append(record);
    if (lo < 0 || hi < 0 || hi >= count) return 0;
    const char* key = record->GetKeyName();
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (CompareNoCase(key, NameAt(mid)) > 0) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return this->InsertAt(hi, record);
  }

  // Index of the first record of that name, -1 when none.
  int IndexOfName(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
      if (EqualsNoCase(m_items[i]->GetKeyName(), name)) return static_cast<int>(i);
    }
    return -1;
  }
  T* FindByName(const char* name) const { return this->ItemAt(IndexOfName(name)); }

  const char* GetListName() const { return m_name.c_str(); }
  C_PrjStatSrcFileInfoList* SrcFileList() const { return m_srcFiles; }

 protected:
  const char* NameAt(int index) const { return m_items[static_cast<size_t>(index)]->GetKeyName(); }

  // Where FindOrAdd puts a new record: before the first record whose name is
  // not less than its own, so records of one name keep the newest first.
  int InsertInNameOrder(T* record) {
    const int count = this->GetCount();
    const char* key = record->GetKeyName();
    if (count == 0) return Append(record);
    if (CompareNoCase(key, NameAt(0)) <= 0) return this->InsertAt(0, record);
    if (CompareNoCase(key, NameAt(count - 1)) > 0) return Append(record);
    return InsertSorted(record, 0, count - 1);
  }

  // Unregisters and deletes the record at the index; 0 when there is none.
  int RemoveIndex(int index) {
    T* record = this->ItemAt(index);
    if (!record || !record->DropAllReferences()) return 0;
    delete RemoveAt(index);
    return 1;
  }

  // Fills the clone with copies of every record, in order, numbered 1, 2, ...
  // A clone is a detached snapshot: it and its copies are tied to no index,
  // so releasing it (or keeping it after the project is gone) leaves no
  // pointer behind in either direction. Null when a copy cannot be made.
  template <class L>
  L* FillClone(L* clone) const {
    if (!clone) return nullptr;
    for (T* record : m_items) {
      T* copy = PrjStatNew<T>(*record);
      if (!copy) {
        clone->Release();
        return nullptr;
      }
      copy->UntieSrcFileList();
      clone->Append(copy);
    }
    return clone;
  }

  C_PrjStatSrcFileInfoList* m_srcFiles;
  C_CUString m_name;
};
