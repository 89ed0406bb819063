#pragma once
// The processor's instruction-set extensions, read once with cpuid by a static initialiser
// before main. AVX and what builds on it count only when the operating system saves the
// extended register state (OSXSAVE and XCR0), since otherwise their registers are lost on a
// context switch.
//
// GetCpuFeatures is for any thread (the record never changes after load). ReadCpuFeatures
// takes the cpuid and XCR0 reads as functions, so that other processors can be described.

#include <cstdint>

namespace morix
{
struct CpuidRegisters
{
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

struct CpuidSource
{
    CpuidRegisters (*query)(uint32_t leaf, uint32_t subLeaf);
    // Extended control register 0; called only when the operating system reports that it
    // uses it (OSXSAVE).
    uint64_t (*readXcr0)();
};

struct CpuFeatures
{
    bool read = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse41 = false;
    bool sse42 = false;
    bool fma = false;
    bool f16c = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
};

// This machine's cpuid and xgetbv.
const CpuidSource& GetProcessorCpuidSource();
CpuFeatures ReadCpuFeatures(const CpuidSource& source);
// The record read at load.
const CpuFeatures& GetCpuFeatures();
} // namespace morix
