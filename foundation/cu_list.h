#pragma once
// The list templates every collection of the system is built from. I_CUList
// and I_CUElementList cross between the libraries and the host, so they are
// declared in the public header.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "foundation/unique_id_generator.h"
#include "tonalis/project.h"

// Base of every list element and every list: the identifier the list gives it.
class C_CUItem {
 public:
  int32_t m_itemID = 0;
  int32_t GetItemID() const { return m_itemID; }
};

// Holds element pointers in insertion order with a walking cursor and a
// reference count that starts at 1. With autoDelete the list owns its elements.
template <class IList, class T, class I, int autoDelete>
class C_CUCustomList : public IList, public C_CUItem {
 public:
  C_CUCustomList() = default;
  C_CUCustomList(const C_CUCustomList&) = delete;
  C_CUCustomList& operator=(const C_CUCustomList&) = delete;

  int GetCount() override { return static_cast<int>(m_items.size()); }
  void Reset() override { m_index = -1; }
  void ResetToEnd() override { m_index = GetCount(); }
  I* GetNext() override {
    if (m_index >= GetCount() - 1) return nullptr;
    return AsI(m_items[static_cast<size_t>(++m_index)]);
  }
  I* GetPrev() override {
    if (m_index <= 0) return nullptr;
    if (m_index > GetCount()) m_index = GetCount();
    return AsI(m_items[static_cast<size_t>(--m_index)]);
  }
  I* GetAt(int index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return AsI(m_items[static_cast<size_t>(index)]);
  }
  I* FindByID(int id) override {
    for (T* item : m_items) {
      if (ItemOf(item)->m_itemID == id) return AsI(item);
    }
    return nullptr;
  }
  void AddRef() override { ++m_refCount; }
  int Release() override {
    const int count = --m_refCount;
    if (count <= 0) delete this;
    return count;
  }

  // Appends the element and gives it a new identifier.
  int Add(T* element) {
    m_items.push_back(element);
    ItemOf(element)->m_itemID = static_cast<int32_t>(m_generator.GetID());
    return 1;
  }

  // Inserts the element before the index (appends at the count) and gives it
  // a new identifier. An insertion at or below the cursor moves the cursor
  // on by one, so a walk in progress stays on its element.
  int InsertAt(int index, T* element) {
    if (index < 0 || index > GetCount()) return 0;
    m_items.insert(m_items.begin() + index, element);
    ItemOf(element)->m_itemID = static_cast<int32_t>(m_generator.GetID());
    if (index <= m_index) ++m_index;
    return 1;
  }

  // Deletes the elements when the list owns them; identifiers start again at 1.
  void RemoveAll() {
    if constexpr (autoDelete != 0) {
      for (T* item : m_items) delete item;
    }
    m_items.clear();
    m_generator.Reset();
    m_index = -1;
  }

  // Takes the element at the index out of the list without deleting it and
  // returns it (null when out of range). The cursor stays on its index, or
  // moves after the last element when that index is gone.
  T* Detach(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    T* item = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    if (m_index >= GetCount()) m_index = GetCount();
    return item;
  }
  int IndexOf(const T* element) const {
    for (size_t i = 0; i < m_items.size(); ++i) {
      if (m_items[i] == element) return static_cast<int>(i);
    }
    return -1;
  }
  T* ItemAt(int index) const {
    return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)] : nullptr;
  }
  int CursorIndex() const { return m_index; }
  void SetCursorIndex(int index) { m_index = index; }
  C_UniqueIDGenerator& IDGenerator() { return m_generator; }
  int RefCount() const { return m_refCount; }

  virtual ~C_CUCustomList() { RemoveAll(); }

 protected:
  static I* AsI(T* item) { return static_cast<I*>(item); }
  static C_CUItem* ItemOf(T* item) { return static_cast<C_CUItem*>(item); }

  int32_t m_refCount = 1;
  int32_t m_autoDelete = autoDelete;
  std::vector<T*> m_items;
  int m_index = -1;
  C_UniqueIDGenerator m_generator;
};

template <class T, class I, int autoDelete>
class C_CUList : public C_CUCustomList<I_CUList<I>, T, I, autoDelete> {
 public:
  ~C_CUList() override = default;
};

// Stores plain values with identifiers; pointers stored are never deleted here.
template <class T>
class C_CUElementList : public I_CUElementList<T> {
 public:
  struct S_Record {
    int32_t id;
    T value;
  };

  int GetCount() override { return static_cast<int>(m_records.size()); }
  void Reset() override { m_index = -1; }
  void ResetToEnd() override { m_index = GetCount(); }
  int GetNext(T* value, int* id) override {
    if (!value || m_index >= GetCount() - 1) return 0;
    return Take(++m_index, value, id);
  }
  int GetPrev(T* value, int* id) override {
    if (!value || m_index <= 0) return 0;
    if (m_index > GetCount()) m_index = GetCount();
    return Take(--m_index, value, id);
  }
  int GetAt(int index, T* value, int* id) override {
    if (!value || index < 0 || index >= GetCount()) return 0;
    return Take(index, value, id);
  }
  int Add(T value, int* id) override {
    const int32_t newID = static_cast<int32_t>(m_generator.GetID());
    m_records.push_back(S_Record{newID, value});
    if (id) *id = newID;
    return 1;
  }
  int AddAll(I_CUElementList<T>* other) override {
    if (!other) return 0;
    int n = other->GetCount();
    for (int i = 0; i < n; ++i) {
      T value{};
      if (other->GetAt(i, &value, nullptr)) Add(value, nullptr);
      n = other->GetCount();
    }
    return n;
  }

  // Inserts the value before the index (appends at the count) under a new
  // identifier; the cursor stays on its record as in C_CUCustomList::InsertAt.
  int InsertAt(int index, T value, int* id) {
    if (index < 0 || index > GetCount()) return 0;
    const int32_t newID = static_cast<int32_t>(m_generator.GetID());
    m_records.insert(m_records.begin() + index, S_Record{newID, value});
    if (index <= m_index) ++m_index;
    if (id) *id = newID;
    return 1;
  }

  // Removes the record at the index; its identifier is free again.
  bool RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) return false;
    m_generator.ReleaseID(static_cast<uint32_t>(m_records[static_cast<size_t>(index)].id));
    m_records.erase(m_records.begin() + index);
    if (m_index >= GetCount()) m_index = GetCount();
    return true;
  }
  void RemoveAll() {
    m_records.clear();
    m_generator.Reset();
    m_index = -1;
  }
  const std::vector<S_Record>& Records() const { return m_records; }
  std::vector<S_Record>& Records() { return m_records; }

  virtual ~C_CUElementList() = default;

 private:
  int Take(int index, T* value, int* id) {
    const S_Record& r = m_records[static_cast<size_t>(index)];
    *value = r.value;
    if (id) *id = r.id;
    return 1;
  }

  std::vector<S_Record> m_records;
  int m_index = -1;
  C_UniqueIDGenerator m_generator;
};
