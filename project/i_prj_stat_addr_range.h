#pragma once
// One named address range of a project record: two integer pairs whose
// meaning is the host's, and a text. Slot order crosses to the host.

class I_PrjStatAddrRange {
 public:
  virtual const char* GetName() = 0;                  // 0
  virtual void GetFirstPair(int* a, int* b) = 0;      // 1
  virtual void GetSecondPair(int* a, int* b) = 0;     // 2
  virtual void SetText(const char* text) = 0;         // 3: null means empty
  virtual const char* GetText() = 0;                  // 4: "" when empty
  virtual ~I_PrjStatAddrRange() = default;            // 5
};
