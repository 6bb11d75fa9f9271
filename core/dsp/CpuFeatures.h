#pragma once

namespace tessaphone::dsp {

// Whether the filter kernels use 256-bit vector instructions (AVX2): the processor's answer, asked
// at the first call. The kernels keep a baseline (SSE2) form with the same operations lane by lane
// for processors without them; tests switch this off to run that form too. A function rather than
// a variable set during static initialisation: code that runs the kernels from another file's
// static initialiser (as the test harness's mixer child does) would otherwise read it before it
// was set and run the baseline form.
#if defined(__x86_64__)
inline bool& cpuHasAvx2() noexcept {
    static bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#else
inline bool& cpuHasAvx2() noexcept {
    static bool has = false;
    return has;
}
#endif

}  // namespace tessaphone::dsp
