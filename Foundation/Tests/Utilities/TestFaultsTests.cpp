#include "Foundation/Utilities/TestFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Clears the planted faults on both sides of a test, so that none reaches another test.
class TestFaults : public testing::Test
{
protected:
    void SetUp() override { ClearTestFaults(); }
    void TearDown() override { ClearTestFaults(); }
};

TEST_F(TestFaults, EachFaultHasABitAndANameOfItsOwn)
{
    uint32_t seen = 0;
    for (size_t i = 0; i < std::size(kTestFaultNames); ++i)
    {
        const uint32_t bit = kTestFaultNames[i].fault;
        EXPECT_EQ(bit & (bit - 1), 0u) << kTestFaultNames[i].name << " is not one bit";
        EXPECT_EQ(seen & bit, 0u) << kTestFaultNames[i].name << " shares its bit";
        seen |= bit;
        for (size_t j = 0; j < i; ++j)
            EXPECT_STRNE(kTestFaultNames[i].name, kTestFaultNames[j].name);
    }
}

// A planted fault answers true every time and is logged the first time only; the others stay
// false and silent; cleared, it is false again, and planted again it logs again.
TEST_F(TestFaults, APlantedFaultTakesEffectAloneAndLogsOnce)
{
    for (const TestFaultName& planted : kTestFaultNames)
    {
        SCOPED_TRACE(planted.name);
        test::ConsoleCapture console(true);
        for (const TestFaultName& other : kTestFaultNames)
            EXPECT_FALSE(TestFaultTakesEffect(other.fault)) << other.name;
        EXPECT_EQ(console.Take(), "");
        PlantTestFaults(planted.fault);
        for (int round = 0; round < 2; ++round)
            for (const TestFaultName& other : kTestFaultNames)
                EXPECT_EQ(TestFaultTakesEffect(other.fault), other.fault == planted.fault) << other.name;
        EXPECT_EQ(console.Take(), std::string("Test fault ") + planted.name + " takes effect\n");
        ClearTestFaults();
        EXPECT_FALSE(TestFaultTakesEffect(planted.fault));
        PlantTestFaults(planted.fault);
        EXPECT_TRUE(TestFaultTakesEffect(planted.fault));
        EXPECT_EQ(console.Take(), std::string("Test fault ") + planted.name + " takes effect\n");
        ClearTestFaults();
    }
}

// Threads that ask at once (drawing jobs do) log the fault once between them.
TEST_F(TestFaults, ThreadsAskingAtOnceLogTheFaultOnce)
{
    test::ConsoleCapture console(true);
    PlantTestFaults(kTestFaultTileRowsFromTop | kTestFaultSortingGroupIgnored);
    std::atomic<int> trues{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 100; ++i)
                trues += TestFaultTakesEffect(kTestFaultTileRowsFromTop) ? 1 : 0;
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(trues.load(), 800);
    const std::string text = console.Take();
    EXPECT_EQ(Count(text, "Test fault tile-rows-from-top takes effect\n"), 1u) << text;
    EXPECT_EQ(Count(text, "Test fault "), 1u) << text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
