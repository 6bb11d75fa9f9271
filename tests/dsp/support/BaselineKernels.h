#pragma once

#include "dsp/CpuFeatures.h"

namespace tessaphone::dsp::testing {

// While alive (and `on`), the filter kernels run their baseline form even on a processor with
// wider vectors, so that tests cover both forms on any machine.
class BaselineKernels {
public:
    explicit BaselineKernels(bool on = true) : saved_(cpuHasAvx2()) {
        if (on) cpuHasAvx2() = false;
    }
    ~BaselineKernels() { cpuHasAvx2() = saved_; }
    BaselineKernels(const BaselineKernels&) = delete;
    BaselineKernels& operator=(const BaselineKernels&) = delete;

private:
    bool saved_;
};

}  // namespace tessaphone::dsp::testing
