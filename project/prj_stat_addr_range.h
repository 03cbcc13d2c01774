/*
 * Holds a name and two pairs of integers, which have no setters and stay as constructed, plus a
 * text that can be set later. Each pair is read in one call.
 */
#pragma once
// One named address range of a project record.
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "project/i_prj_stat_addr_range.h"

class C_PrjStatAddrRange : public I_PrjStatAddrRange, public C_CUItem {
 public:
  C_PrjStatAddrRange(const char* name, int a1, int a2, int b1, int b2)
      : m_name(name), m_a1(a1), m_a2(a2), m_b1(b1), m_b2(b2) {}
  // Copies all but the text, which starts empty.
  C_PrjStatAddrRange(const C_PrjStatAddrRange& other)
      : I_PrjStatAddrRange(), C_CUItem(), m_name(other.m_name),
        m_a1(other.m_a1), m_a2(other.m_a2), m_b1(other.m_b1), m_b2(other.m_b2) {}
  C_PrjStatAddrRange& operator=(const C_PrjStatAddrRange&) = delete;

  const char* GetName() override { return m_name.c_str(); }
  // Either pointer may be null to skip that half of the pair. GetSecondPair follows the same rule.
  void GetFirstPair(int* a, int* b) override {
    if (a) *a = m_a1;
    if (b) *b = m_a2;
  }
  void GetSecondPair(int* a, int* b) override {
    if (a) *a = m_b1;
    if (b) *b = m_b2;
  }
  // Replaces the former text, so copy what GetText returned earlier if it is still needed.
  void SetText(const char* text) override { m_text = text; }
  const char* GetText() override { return m_text.c_str(); }
  ~C_PrjStatAddrRange() override = default;

 private:
  C_CUString m_name;
  C_CUString m_text;
  int m_a1;
  int m_a2;
  int m_b1;
  int m_b2;
};
