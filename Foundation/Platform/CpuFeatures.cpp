/*
 * Turns cpuid register bits into a record of feature flags. ReadCpuFeatures does the decoding
 * through the two function pointers of its source; GetCpuFeatures runs it once on the real
 * processor, in a function-local static that the load-time reference below initialises, and later
 * callers share that record.
 */
#include "Foundation/Platform/CpuFeatures.h"

#include <cpuid.h>

namespace morix
{
namespace
{
bool Bit(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

CpuidRegisters QueryProcessor(uint32_t leaf, uint32_t subLeaf)
{
    CpuidRegisters r = {};
    __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

uint64_t ReadProcessorXcr0()
{
    uint32_t low = 0;
    uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(high) << 32) | low;
}

constexpr CpuidSource kProcessorSource = {&QueryProcessor, &ReadProcessorXcr0};
} // namespace

const CpuidSource& GetProcessorCpuidSource() { return kProcessorSource; }

CpuFeatures ReadCpuFeatures(const CpuidSource& source)
{
    CpuFeatures features;
    const uint32_t highestLeaf = source.query(0, 0).eax;
    // A leaf past the highest may return another leaf's data, so zeroed registers stand in and
    // leave the flags false.
    const CpuidRegisters leaf1 = highestLeaf >= 1 ? source.query(1, 0) : CpuidRegisters{};
    features.sse2 = Bit(leaf1.edx, 26);
    features.sse3 = Bit(leaf1.ecx, 0);
    features.ssse3 = Bit(leaf1.ecx, 9);
    features.sse41 = Bit(leaf1.ecx, 19);
    features.sse42 = Bit(leaf1.ecx, 20);
    features.fma = Bit(leaf1.ecx, 12);
    features.f16c = Bit(leaf1.ecx, 29);
    // XCR0 bit 1 is the SSE state, bit 2 the AVX state; xgetbv faults without OSXSAVE.
    const bool osSavesExtendedState = Bit(leaf1.ecx, 27);
    // && keeps readXcr0 from running without OSXSAVE. Both state bits must be set: XCR0 0x7 masks
    // to 0x6 and passes, 0x3 masks to 0x2 and fails.
    features.avx = osSavesExtendedState && Bit(leaf1.ecx, 28) && (source.readXcr0() & 0x6u) == 0x6u;
    if (features.avx && highestLeaf > 6)
    {
        const CpuidRegisters leaf7 = source.query(7, 0);
        features.avx2 = Bit(leaf7.ebx, 5);
        features.avx512f = Bit(leaf7.ebx, 16);
    }
    features.read = true;
    return features;
}

const CpuFeatures& GetCpuFeatures()
{
    // A static initialiser of another unit may ask first.
    static const CpuFeatures s_Features = ReadCpuFeatures(kProcessorSource);
    return s_Features;
}

namespace
{
// Read at load, before main.
[[maybe_unused]] const CpuFeatures& s_FeaturesAtLoad = GetCpuFeatures();
} // namespace
} // namespace morix
