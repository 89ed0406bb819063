#include "Foundation/Startup/StaticObjectHolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Foundation/Tests/Fixtures/SharedOnceRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Probe
{
    Probe() { ++constructed; }
    ~Probe() { ++destroyed; }
    static inline int constructed = 0;
    static inline int destroyed = 0;
    alignas(16) double payload[3] = {1.0, 2.0, 3.0};
};

StaticObject<Probe> s_Probe(kMemUtility, "Managers", "AnObjectNameLongerThanThirtyOneCharacters");

// The holder's entry: the one of order 0 this file registered (its other registrations, made
// by the tests, are of order 1).
RuntimeInitializeEntryInfo ProbeEntry()
{
    for (int i = RegisterRuntimeInitializeAndCleanup::GetCount() - 1; i >= 0; --i)
    {
        const RuntimeInitializeEntryInfo info = RegisterRuntimeInitializeAndCleanup::GetEntryInfo(i);
        if (info.sourceFile != nullptr && std::string(info.sourceFile).ends_with("/StaticObjectHolderTests.cpp") &&
            info.order == kRuntimeInitializeOrderDefault)
            return info;
    }
    return {};
}

TEST(StaticObjectHolder, RecordsLabelAlignmentAndShortenedNames)
{
    const StaticObjectHolder& holder = s_Probe.GetHolder();
    EXPECT_EQ(holder.label, kMemUtility);
    EXPECT_EQ(holder.alignment, 16u);
    EXPECT_STREQ(holder.areaName, "Managers");
    EXPECT_EQ(std::string(holder.objectName), std::string("AnObjectNameLongerThanThirtyOneCharacters").substr(0, 31));

    const RuntimeInitializeEntryInfo entry = ProbeEntry();
    EXPECT_TRUE(entry.hasInitialize);
    EXPECT_EQ(entry.order, kRuntimeInitializeOrderDefault);
}

// The standard pair: made once under the holder's label, left alone by a second start-up
// pass, destroyed and emptied by the clean-up, and a clean-up without an object does nothing.
TEST(StaticObjectHolder, MakesTheObjectOnceAndFreesItAtCleanup)
{
    // Another test of this program may have run the start-up pass: start from no object.
    StaticObjectHolder& holder = const_cast<StaticObjectHolder&>(s_Probe.GetHolder());
    StaticObject<Probe>::Destroy(&holder);
    ASSERT_EQ(s_Probe.Get(), nullptr);
    const int constructed = Probe::constructed;
    const int destroyed = Probe::destroyed;
    StaticObject<Probe>::Destroy(&holder);
    EXPECT_EQ(Probe::destroyed, destroyed);

    Probe& made = s_Probe.GetOrCreate();
    EXPECT_EQ(Probe::constructed, constructed + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&made) % 16, 0u);
    EXPECT_EQ(made.payload[2], 3.0);
    StaticObject<Probe>::Create(&holder);
    EXPECT_EQ(&s_Probe.GetOrCreate(), &made);
    EXPECT_EQ(Probe::constructed, constructed + 1);

    StaticObject<Probe>::Destroy(&holder);
    EXPECT_EQ(Probe::destroyed, destroyed + 1);
    EXPECT_EQ(s_Probe.Get(), nullptr);
    StaticObject<Probe>::Destroy(&holder);
    EXPECT_EQ(Probe::destroyed, destroyed + 1);
}

TEST(LabelCell, HoldsItsLabelUntilFreed)
{
    MemoryLabel* cell = CreateLabelCell(kMemAudio);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, kMemAudio);
    FreeLabelCell(cell);
    EXPECT_EQ(cell, nullptr);
    FreeLabelCell(cell);
}

// Two translation units include the shared registration; only the first registers, and it
// clears the shared pointer.
TEST(OnceGuardedEntry, TwoUnitsRegisterOneEntry)
{
    EXPECT_TRUE(test::g_SharedOnceFlag);
    EXPECT_EQ(test::g_SharedRegistrations, 1);
    EXPECT_EQ(test::g_SharedPointer, nullptr);
    int entries = 0;
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::GetCount(); ++i)
    {
        const RuntimeInitializeEntryInfo info = RegisterRuntimeInitializeAndCleanup::GetEntryInfo(i);
        entries += info.sourceFile != nullptr && std::string(info.sourceFile).ends_with("/SharedOnceRegistration.h") ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);

    bool flag = false;
    const int before = RegisterRuntimeInitializeAndCleanup::GetCount();
    EXPECT_TRUE(RegisterOnce(flag, nullptr, nullptr, nullptr, kRuntimeInitializeOrderAfterDefault, nullptr));
    EXPECT_FALSE(RegisterOnce(flag, nullptr, nullptr, nullptr, kRuntimeInitializeOrderAfterDefault, nullptr));
    EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetCount(), before + 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
