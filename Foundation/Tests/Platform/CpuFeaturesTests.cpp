/*
 * Checks how CpuFeatures are derived from cpuid words and XCR0, first with made-up processors,
 * then against the kernel's list for the real one. The made-up cases go through Read, which stores
 * a FakeProcessor in g_Fake and hands ReadCpuFeatures two callbacks that answer from it. Those
 * callbacks also count their leaf 7 and XCR0 accesses, so a test can check which queries were made
 * as well as the resulting flags. This state is global and each Read overwrites it, so the
 * counters describe the latest Read only.
 */
#include "Foundation/Platform/CpuFeatures.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A described processor: the words its cpuid leaves answer and its XCR0.
struct FakeProcessor
{
    uint32_t highestLeaf = 7;
    uint32_t leaf1Ecx = 0;
    uint32_t leaf1Edx = 0;
    uint32_t leaf7Ebx = 0;
    uint64_t xcr0 = 0;
};
// The callbacks have no parameter for the processor, so it reaches them through this global.
FakeProcessor g_Fake;
int g_Leaf7Queries = 0;
int g_Xcr0Reads = 0;

CpuidRegisters FakeQuery(uint32_t leaf, uint32_t)
{
    // ADD_FAILURE does not return: the test is marked failed and the query is still answered
    // below.
    if (leaf > g_Fake.highestLeaf)
        ADD_FAILURE() << "leaf " << leaf << " is beyond the highest one";
    if (leaf == 0)
        return {g_Fake.highestLeaf, 0, 0, 0};
    // The registers stand in the order eax, ebx, ecx, edx, so ecx and edx of leaf 1 come third and
    // fourth, and ebx of leaf 7 second.
    if (leaf == 1)
        return {0, 0, g_Fake.leaf1Ecx, g_Fake.leaf1Edx};
    if (leaf == 7)
    {
        ++g_Leaf7Queries;
        return {0, g_Fake.leaf7Ebx, 0, 0};
    }
    return {};
}
uint64_t FakeXcr0()
{
    ++g_Xcr0Reads;
    return g_Fake.xcr0;
}

// The first two are bits of leaf 1's ecx, the other two of leaf 7's ebx.
constexpr uint32_t kOsXsave = 1u << 27;
constexpr uint32_t kAvxBit = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5;
constexpr uint32_t kAvx512F = 1u << 16;

CpuFeatures Read(const FakeProcessor& processor)
{
    g_Fake = processor;
    g_Leaf7Queries = 0;
    g_Xcr0Reads = 0;
    return ReadCpuFeatures(CpuidSource{&FakeQuery, &FakeXcr0});
}

TEST(CpuFeatures, EachExtensionComesFromItsBit)
{
    struct Case
    {
        uint32_t ecx;
        uint32_t edx;
        bool CpuFeatures::*feature;
    };
    // One bit per case, with XCR0 left at 0. AVX has no row because its own bit is not enough; the
    // next test covers it.
    const Case cases[] = {
        {0, 1u << 26, &CpuFeatures::sse2},  {1u << 0, 0, &CpuFeatures::sse3},   {1u << 9, 0, &CpuFeatures::ssse3},
        {1u << 19, 0, &CpuFeatures::sse41}, {1u << 20, 0, &CpuFeatures::sse42}, {1u << 12, 0, &CpuFeatures::fma},
        {1u << 29, 0, &CpuFeatures::f16c},
    };
    const bool CpuFeatures::*all[] = {&CpuFeatures::sse2,  &CpuFeatures::sse3,   &CpuFeatures::ssse3, &CpuFeatures::sse41,
                                      &CpuFeatures::sse42, &CpuFeatures::fma,    &CpuFeatures::f16c,  &CpuFeatures::avx,
                                      &CpuFeatures::avx2,  &CpuFeatures::avx512f};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        FakeProcessor processor;
        processor.leaf1Ecx = cases[i].ecx;
        processor.leaf1Edx = cases[i].edx;
        const CpuFeatures features = Read(processor);
        EXPECT_TRUE(features.read);
        // Compares member pointers, so a bit must set its own flag and no other: in case 0 sse2
        // must be true and the other nine false.
        for (const bool CpuFeatures::*feature : all)
            EXPECT_EQ(features.*feature, feature == cases[i].feature) << "case " << i;
    }
}

TEST(CpuFeatures, AvxNeedsTheOperatingSystemToSaveTheExtendedState)
{
    struct Case
    {
        const char* name;
        uint32_t highestLeaf;
        uint32_t ecx;
        uint64_t xcr0;
        bool avx, avx2, avx512f;
        bool xcr0Read;
    };
    // XCR0 bit 1 stands for the SSE state and bit 2 for the AVX state; avx needs both. 0x7 has
    // them, 0x3 lacks bit 2 and 0x5 lacks bit 1.
    const Case cases[] = {
        {"everything", 7, kOsXsave | kAvxBit, 0x7, true, true, true, true},
        {"no OSXSAVE", 7, kAvxBit, 0x7, false, false, false, false},
        {"XCR0 without the AVX state", 7, kOsXsave | kAvxBit, 0x3, false, false, false, true},
        {"XCR0 without the SSE state", 7, kOsXsave | kAvxBit, 0x5, false, false, false, true},
        {"no AVX bit", 7, kOsXsave, 0x7, false, false, false, false},
        {"highest leaf 6", 6, kOsXsave | kAvxBit, 0x7, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeProcessor processor;
        processor.highestLeaf = c.highestLeaf;
        processor.leaf1Ecx = c.ecx;
        // Set in every case, so a false avx2 or avx512f comes from the conditions before leaf 7,
        // not from a missing bit.
        processor.leaf7Ebx = kAvx2 | kAvx512F;
        processor.xcr0 = c.xcr0;
        const CpuFeatures features = Read(processor);
        EXPECT_EQ(features.avx, c.avx);
        EXPECT_EQ(features.avx2, c.avx2);
        EXPECT_EQ(features.avx512f, c.avx512f);
        EXPECT_EQ(g_Xcr0Reads > 0, c.xcr0Read) << "xgetbv faults unless the system uses XCR0, and is needed only for AVX";
        // With highest leaf 6 avx is true, yet leaf 7 must stay unqueried.
        EXPECT_EQ(g_Leaf7Queries > 0, c.avx && c.highestLeaf > 6);
    }
}

TEST(CpuFeatures, WithoutLeafOneEverythingIsFalse)
{
    FakeProcessor processor;
    // Leaf 1 is now out of range, so querying it fails in FakeQuery. The all-ones words below
    // would turn flags on if they were used.
    processor.highestLeaf = 0;
    processor.leaf1Ecx = ~0u;
    processor.leaf1Edx = ~0u;
    processor.xcr0 = ~0ull;
    const CpuFeatures features = Read(processor);
    // True even with no feature found: it tells that the reading took place.
    EXPECT_TRUE(features.read);
    EXPECT_FALSE(features.sse2 || features.sse3 || features.sse42 || features.avx || features.avx2);
}

// The record read at load agrees with the kernel's view of this processor. The kernel lists
// avx only where the system saves its state, as the record requires.
TEST(CpuFeatures, RecordReadAtLoadMatchesTheKernelsFlags)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    // If the file cannot be opened, the loop ends at once, flags stays empty and the test is
    // skipped.
    while (std::getline(cpuinfo, line))
    {
        // Matches only at the start of the line; the first such line, one processor's, is enough.
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string word; words >> word;)
            flags.insert(word);
        break;
    }
    if (flags.empty())
        GTEST_SKIP() << "no /proc/cpuinfo flags";
    const CpuFeatures& features = GetCpuFeatures();
    EXPECT_TRUE(features.read);
    // The kernel lists SSE3 as "pni".
    const std::pair<const char*, bool> expected[] = {
        {"sse2", features.sse2},    {"pni", features.sse3},        {"ssse3", features.ssse3}, {"sse4_1", features.sse41},
        {"sse4_2", features.sse42}, {"fma", features.fma},         {"f16c", features.f16c},   {"avx", features.avx},
        {"avx2", features.avx2},    {"avx512f", features.avx512f},
    };
    // Checks both directions: a flag missing from the kernel's list must be false in the record
    // too.
    for (const auto& [flag, value] : expected)
        EXPECT_EQ(flags.count(flag) == 1, value) << flag;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
