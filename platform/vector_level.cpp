#include "platform/vector_level.h"

namespace tn {

E_VectorLevel BestVectorLevel() {
#if defined(__x86_64__) || defined(__i386__)
  // The processor's answer does not change; asked once.
  static const E_VectorLevel level = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
      return kVectorAvx512;
    if (__builtin_cpu_supports("avx2")) return kVectorAvx2;
    return kVectorBaseline;
  }();
  return level;
#else
  return kVectorBaseline;
#endif
}

}  // namespace tn
