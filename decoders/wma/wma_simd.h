#pragma once
// The decoder's hot loops get an AVX2 version, picked at run time; both give
// the same results (no fused multiply-adds, the same operations per lane).
#if defined(__x86_64__) && !defined(__clang__)
#define TN_WMA_HOT __attribute__((target_clones("avx2", "default")))
#else
#define TN_WMA_HOT
#endif
