#pragma once
// Which vector instructions the processor runs, for the kernels that are
// built for several widths and chosen at run time. Every width of a kernel
// gives the same results; the levels only differ in speed.
// The helpers of a kernel built for several widths are inlined into each
// width's entry point, so that they are compiled for that width's target.
#define TN_LANES_INLINE inline __attribute__((always_inline))

namespace tn {

enum E_VectorLevel : int { kVectorBaseline = 0, kVectorAvx2 = 1, kVectorAvx512 = 2 };

// The widest level this processor (and its operating system) runs:
// baseline everywhere, AVX2, and AVX-512 with its byte, word, doubleword,
// quadword and vector-length parts (as every processor with AVX-512 since
// 2017 has), on x86-64 processors that have them.
E_VectorLevel BestVectorLevel();

// `wanted`, or the best level when the processor cannot run it.
inline E_VectorLevel UsableVectorLevel(E_VectorLevel wanted) {
  const E_VectorLevel best = BestVectorLevel();
  return wanted < best ? wanted : best;
}

}  // namespace tn
