#pragma once
#include <cstdint>

#include "foundation/progress_callback.h"

// Progress of one encode or decode: begin, rising whole percentages while
// the work goes on, then 100 and end. A null sink hears nothing.
class C_CodecProgress {
 public:
  C_CodecProgress(I_ProgressCallback* sink, uint64_t total);

  void Begin();
  // One more unit done; reports when the whole percentage has risen.
  void Advance();
  // Reports the share of `done` at once, risen or not.
  void ReportDone(uint64_t done);
  void Finish();

 private:
  C_ProgressCallbackHolder m_sink;
  double m_step;
  double m_running = 0.0;
  int m_last = 0;
  uint64_t m_total;
};
