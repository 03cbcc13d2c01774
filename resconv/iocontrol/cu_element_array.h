#pragma once
// A value list that is itself deleted through its own destructor; the
// control points of the spline curves live in one.
#include "foundation/cu_list.h"

template <class T>
class C_CUElementArray : public C_CUElementList<T> {
 public:
  ~C_CUElementArray() override = default;
};
