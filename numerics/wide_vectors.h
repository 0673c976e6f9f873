// Hot loops also built for wider vector registers, chosen when the processor has them at load
// time. The results are the same: every operation stays a separately rounded IEEE one (no
// contraction). Not under the sanitizers, whose runtime is not ready when the choice is made.
#ifndef KSV_WIDE_VECTORS_H
#define KSV_WIDE_VECTORS_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KSV_WIDE_VECTORS
#else
#define KSV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#endif

#endif
