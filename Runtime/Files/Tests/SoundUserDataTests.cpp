/*
 * Checks the reference-counted records that carry a sound's user data: what they point to, and
 * when and where they are freed. Each record is allocated under a label of the fixture's own
 * allocator, whose allocation count shows whether the memory came back. A counting subclass shows
 * that racing releases destroy a record once.
 */
#include "Runtime/Files/Utilities/SoundUserData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/HeapTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Wrapped
{
    int value = 0;
};

// Counts its destructions, so that a test sees exactly one.
std::atomic<int> s_Destroyed{0};
class CountingUserData final : public SoundUserData
{
public:
    CountingUserData(MemoryLabel label, Wrapped* wrapped) : SoundUserData(label), m_Wrapped(wrapped) {}
    ~CountingUserData() override { s_Destroyed.fetch_add(1); }
    void* GetData() const override { return m_Wrapped; }

private:
    Wrapped* m_Wrapped;
};

// Records made under a label of their own allocator, to see them freed under it.
class SoundUserDataTest : public testing::Test
{
protected:
    void SetUp() override { m_Label = GetMemorySystem().AddCustomAllocator(&m_Allocator); }
    void TearDown() override { GetMemorySystem().RemoveCustomAllocator(m_Label); }

    test::SmallBlockTestAllocator m_Allocator;
    MemoryLabel m_Label = kMemDefault;
};

TEST_F(SoundUserDataTest, TheGenericRecordAnswersItsObject)
{
    Wrapped wrapped;
    // The label is passed twice: the first allocates the record, the second goes to its
    // constructor, and GetMemoryLabel answers it below.
    SoundUserDataGeneric<Wrapped>* generic = MORIX_NEW(SoundUserDataGeneric<Wrapped>, m_Label, m_Label, &wrapped);
    EXPECT_EQ(generic->GetTypedData(), &wrapped);
    SoundUserData* data = generic;
    EXPECT_EQ(data->GetData(), &wrapped);
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_EQ(data->GetMemoryLabel(), m_Label);
    EXPECT_EQ(m_Allocator.GetAllocationCount(), 1);
    SoundUserData::Release(data);
    // Release clears the caller's pointer, and the second call below shows that a null pointer is
    // accepted.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(m_Allocator.GetAllocationCount(), 0) << "freed under its label";
    SoundUserData::Release(data);
}

TEST_F(SoundUserDataTest, TheHolderThatTakesTheCountToZeroDestroysTheRecordOnce)
{
    constexpr int kHolders = 8;
    constexpr int kRounds = 50;
    Wrapped wrapped;
    s_Destroyed = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        SoundUserData* shared = MORIX_NEW(CountingUserData, m_Label, m_Label, &wrapped);
        // A new record already counts one reference, so the loop starts at 1 and adds seven to
        // reach eight.
        for (int i = 1; i < kHolders; ++i)
            shared->Retain();
        ASSERT_EQ(shared->GetRefCount(), kHolders);
        std::atomic<bool> go{false};
        std::vector<std::thread> holders;
        for (int i = 0; i < kHolders; ++i)
        {
            holders.emplace_back([&go, shared] {
                // Each thread releases through its own copy, because Release writes to the pointer
                // it is given.
                SoundUserData* mine = shared;
                // Holding the threads until all are started makes their releases overlap as much
                // as possible.
                while (!go.load())
                    std::this_thread::yield();
                SoundUserData::Release(mine);
            });
        }
        go = true;
        for (std::thread& holder : holders)
            holder.join();
    }
    EXPECT_EQ(s_Destroyed.load(), kRounds);
    EXPECT_EQ(m_Allocator.GetAllocationCount(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
