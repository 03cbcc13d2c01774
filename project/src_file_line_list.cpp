/*
 * Keeps file and line pairs unique, and ordered as long as they are added sorted. Lookups scan
 * linearly, so they also work on a list with unsorted additions, while a sorted Add finds its
 * place by binary search. Removals go through RemoveIndex, which returns the identifier before
 * deleting the pair.
 */
#include "project/src_file_line_list.h"

#include <new>

// The base is built empty and each pair is cloned, because both lists delete what they hold and
// must not share pointers.
C_SrcFileLineList::C_SrcFileLineList(const C_SrcFileLineList& other) : C_CUList<C_SrcFileLine, I_SrcFileLine, 1>() {
  for (C_SrcFileLine* pair : other.m_items) InsertAt(GetCount(), new C_SrcFileLine(*pair));
}

int C_SrcFileLineList::Compare(const C_SrcFileLine& a, const C_SrcFileLine& b) {
  const int byName = CompareNoCase(a.FileName().c_str(), b.FileName().c_str());
  if (byName != 0) return byName;
  // As an unsigned number a negative line sorts after every non-negative one: -1 comes after 10.
  const auto la = static_cast<unsigned>(a.Line());
  const auto lb = static_cast<unsigned>(b.Line());
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

int C_SrcFileLineList::IndexOf(const char* fileName, int line) const {
  if (!fileName) return -1;
  for (size_t i = 0; i < m_items.size(); ++i) {
    const C_SrcFileLine* pair = m_items[i];
    if (pair->Line() == line && EqualsNoCase(pair->FileName().c_str(), fileName)) return static_cast<int>(i);
  }
  return -1;
}

int C_SrcFileLineList::NamesFile(const char* fileName) const {
  if (!fileName) return 0;
  for (const C_SrcFileLine* pair : m_items) {
    if (EqualsNoCase(pair->FileName().c_str(), fileName)) return 1;
  }
  return 0;
}

int C_SrcFileLineList::Add(const char* fileName, int line, int sorted) {
  if (!fileName) return 0;
  if (IndexOf(fileName, line) >= 0) return 1;
  auto* pair = new (std::nothrow) C_SrcFileLine(fileName, line);
  if (!pair) return 0;
  const int count = GetCount();
  int index = count;
  if (sorted && count > 0) {
    if (Compare(*pair, *m_items.front()) <= 0) {
      index = 0;
    } else if (Compare(*pair, *m_items.back()) <= 0) {
      // pair(low) < new <= pair(high) throughout.
      int low = 0;
      int high = count - 1;
      while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (Compare(*pair, *m_items[static_cast<size_t>(mid)]) > 0) {
          low = mid;
        } else {
          high = mid;
        }
      }
      index = high;
    }
  }
  if (!InsertAt(index, pair)) {
    // The list owns the pair only once InsertAt succeeds; until then it must be freed here.
    delete pair;
    return 0;
  }
  return 1;
}

void C_SrcFileLineList::RemoveIndex(int index) {
  C_SrcFileLine* pair = Detach(index);
  if (!pair) return;
  m_generator.ReleaseID(static_cast<uint32_t>(pair->m_itemID));
  delete pair;
}

int C_SrcFileLineList::Remove(const char* fileName, int line) {
  const int index = IndexOf(fileName, line);
  if (index < 0) return 0;
  RemoveIndex(index);
  return 1;
}

int C_SrcFileLineList::RemoveFile(const char* fileName) {
  if (!fileName) return 0;
  // The name may belong to one of our own pairs: compare against a copy.
  const C_CUString name(fileName);
  int removed = 0;
  // Going backwards keeps the indexes still to be visited unchanged when a pair is removed.
  for (int i = GetCount() - 1; i >= 0; --i) {
    if (EqualsNoCase(m_items[static_cast<size_t>(i)]->FileName().c_str(), name.c_str())) {
      RemoveIndex(i);
      ++removed;
    }
  }
  return removed;
}
