#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace tessaphone::dsp {

// Treats subnormal floats as zero for the lifetime of the object on the calling thread, and
// restores the previous mode afterwards. Decaying filter and envelope tails otherwise pass
// through the subnormal range, where every multiply costs around a hundred cycles: enough to
// make a quiet stage miss its deadline. Changes no result outside that range.
class DenormalFlush {
public:
#if defined(__SSE__) || defined(__x86_64__)
    DenormalFlush() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalFlush() { _mm_setcsr(saved_); }

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#elif defined(__aarch64__)
    DenormalFlush() noexcept {
        __asm__ volatile("mrs %0, fpcr" : "=r"(saved_));
        unsigned long flushed = saved_ | (1ul << 24);
        __asm__ volatile("msr fpcr, %0" : : "r"(flushed));
    }
    ~DenormalFlush() { __asm__ volatile("msr fpcr, %0" : : "r"(saved_)); }

private:
    unsigned long saved_;
#else
    DenormalFlush() noexcept = default;
#endif

public:
    DenormalFlush(const DenormalFlush&) = delete;
    DenormalFlush& operator=(const DenormalFlush&) = delete;
};

}  // namespace tessaphone::dsp
