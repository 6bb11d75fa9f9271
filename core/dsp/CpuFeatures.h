#pragma once

namespace tessaphone::dsp {

// Whether the filter kernels use 256-bit vector instructions (AVX2): set at start-up, before any
// render thread runs, to whether the processor has them. The kernels keep a baseline (SSE2) form
// with the same operations lane by lane for processors without them; tests switch this off to
// run that form too.
#if defined(__x86_64__)
inline bool cpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
inline bool cpuHasAvx2 = false;
#endif

}  // namespace tessaphone::dsp
