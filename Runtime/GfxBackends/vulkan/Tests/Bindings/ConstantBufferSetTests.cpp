/*
 * Runs ConstantBufferSet against a ring buffer and a ResourceBindingState. SetupForProgram gives a
 * program's buffers their storage, Write and GetWritePointer fill it, and BindAll hands it to the
 * state, as a draw would. Much turns on the fresh flag: fresh storage may be written in place,
 * while storage that a draw has taken must stay as it is, so a changed write moves the buffer to
 * new storage. The tests watch the slot's cpu pointer to see whether it moved.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/ConstantBufferSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kAlignment = 256;
constexpr uint32_t kWordA = MakeBindingWord(0, 0, kBindingStageVertex);

// The ring sits in an optional because it is built from Manager() only after the base SetUp has
// run. m_Set is given a pointer to it, so the set must not be used once TearDown has reset the
// ring.
class ConstantBufferSetTest : public test::BufferTest
{
protected:
    void SetUp() override
    {
        test::BufferTest::SetUp();
        m_Ring.emplace(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 64 * 1024, false, kAlignment, RingMemoryMode::HostVisible, nullptr);
        m_Set.Init(&*m_Ring, kAlignment);
        m_State.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
    }
    void TearDown() override
    {
        // The ring was built from Manager(), so it goes before the base fixture is torn down.
        m_Ring.reset();
        test::BufferTest::TearDown();
    }
    // Two buffers of 100 and 20 bytes; the first bound to kWordA, the second to nothing.
    void SetupTwo()
    {
        const ConstantBufferDesc buffers[] = {{11, 100, kWordA}, {12, 20, kBindingWordNone}};
        m_Set.SetupForProgram(1, buffers, 2, 512);
    }
    // What a draw does with the buffers.
    void Draw() { m_Set.BindAll(m_State); }

    std::optional<VKRingBuffer> m_Ring;
    ConstantBufferSet m_Set;
    ResourceBindingState m_State;
};

TEST_F(ConstantBufferSetTest, BuffersShareOnePieceAtAlignedOffsets)
{
    SetupTwo();
    ASSERT_EQ(m_Set.GetSlotCount(), 2u);
    const ConstantBufferSlot& first = m_Set.GetSlot(0);
    const ConstantBufferSlot& second = m_Set.GetSlot(1);
    EXPECT_EQ(first.key, MakeConstantBufferKey(11, 100));
    // The size is in the upper 32 bits of the key and the id in the lower, so one id with two
    // sizes makes two different buffers; this is why (12, 24) is not found below.
    EXPECT_EQ(first.key, (uint64_t(100) << 32) | 11u);
    EXPECT_EQ(first.bindingWord, kWordA);
    EXPECT_EQ(first.buffer, second.buffer);
    EXPECT_EQ(second.offset - first.offset, 256u);
    EXPECT_EQ(second.cpu - first.cpu, 256);
    EXPECT_EQ(first.offset % kAlignment, 0u);
    EXPECT_EQ(first.size, 100u);
    EXPECT_EQ(second.size, 20u);
    EXPECT_TRUE(first.fresh && second.fresh);
    EXPECT_EQ(m_Set.FindIndex(MakeConstantBufferKey(12, 20)), 1);
    EXPECT_EQ(m_Set.FindIndex(MakeConstantBufferKey(12, 24)), -1);
}

TEST_F(ConstantBufferSetTest, EqualBytesAfterADrawCopyNothingAndChangedOnesMoveWithTheOldBytes)
{
    SetupTwo();
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // The arguments after the data are length, offset and force; the result tells whether anything
    // was written.
    EXPECT_TRUE(m_Set.Write(1, 0, bytes.data(), 100, 0, false));
    Draw();
    const uint8_t* drawn = m_Set.GetSlot(0).cpu;
    const uint64_t drawnOffset = m_Set.GetSlot(0).offset;
    EXPECT_FALSE(m_Set.GetSlot(0).fresh);
    // The second slot has no binding word: still fresh.
    EXPECT_TRUE(m_Set.GetSlot(1).fresh);

    // Bytes 16 to 31 already hold these values, so there is no write and the drawn storage is
    // kept.
    EXPECT_FALSE(m_Set.Write(1, 0, bytes.data() + 16, 16, 16, false));
    EXPECT_EQ(m_Set.GetSlot(0).cpu, drawn);

    const uint8_t changed[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_TRUE(m_Set.Write(1, 0, changed, 8, 40, false));
    const ConstantBufferSlot& moved = m_Set.GetSlot(0);
    EXPECT_NE(moved.cpu, drawn);
    EXPECT_NE(moved.offset, drawnOffset);
    EXPECT_TRUE(moved.fresh);
    std::vector<uint8_t> expected = bytes;
    std::memset(expected.data() + 40, 0xEE, 8);
    EXPECT_EQ(std::vector<uint8_t>(moved.cpu, moved.cpu + 100), expected);
    // What the draw reads is untouched.
    EXPECT_EQ(std::vector<uint8_t>(drawn, drawn + 100), bytes);

    // Fresh storage is written in place until the next draw.
    const uint8_t* fresh = moved.cpu;
    // The pointer was saved first, since moved refers to the slot itself and would follow any
    // move.
    EXPECT_TRUE(m_Set.Write(1, 0, changed, 8, 0, false));
    EXPECT_EQ(m_Set.GetSlot(0).cpu, fresh);
}

// A changed write after a draw moves the buffer: the new storage holds the old bytes on both
// sides of the written range and the range itself, wherever the range lies (at the start, at
// the end, clamped past it, the whole buffer).
TEST_F(ConstantBufferSetTest, AMovedBufferKeepsTheOldBytesAroundAnyWrittenRange)
{
    struct Case
    {
        size_t offset;
        size_t length;
        size_t written;
    };
    // {96, 16, 4} is the clamped case: 100 - 96 leaves room for 4 of the 16 bytes. The expected
    // bytes are built from written, because filling length bytes would run past the 100-byte
    // vector.
    const Case cases[] = {{0, 8, 8}, {92, 8, 8}, {96, 16, 4}, {0, 100, 100}, {99, 1, 1}};
    for (const Case& c : cases)
    {
        SetupTwo();
        std::vector<uint8_t> bytes(100);
        // The values run from 1 to 100 and so never equal 0xEE, which makes each later write a
        // real change.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i + 1);
        ASSERT_TRUE(m_Set.Write(1, 0, bytes.data(), 100, 0, false));
        Draw();
        const uint8_t* drawn = m_Set.GetSlot(0).cpu;
        const std::vector<uint8_t> changed(c.length, 0xEE);
        EXPECT_TRUE(m_Set.Write(1, 0, changed.data(), c.length, c.offset, false)) << c.offset;
        const uint8_t* moved = m_Set.GetSlot(0).cpu;
        ASSERT_NE(moved, drawn) << c.offset;
        std::vector<uint8_t> expected = bytes;
        std::memset(expected.data() + c.offset, 0xEE, c.written);
        EXPECT_EQ(std::vector<uint8_t>(moved, moved + 100), expected) << c.offset << " " << c.length;
        EXPECT_EQ(std::vector<uint8_t>(drawn, drawn + 100), bytes) << c.offset;
    }
}

TEST_F(ConstantBufferSetTest, AForcedWriteAfterADrawAlwaysMoves)
{
    SetupTwo();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    m_Set.Write(1, 0, bytes, 4, 0, false);
    Draw();
    const uint8_t* drawn = m_Set.GetSlot(0).cpu;
    // These are the bytes the slot already holds; unforced, the call would return false and keep
    // the storage.
    EXPECT_TRUE(m_Set.Write(1, 0, bytes, 4, 0, true));
    EXPECT_NE(m_Set.GetSlot(0).cpu, drawn);
    EXPECT_EQ(std::memcmp(m_Set.GetSlot(0).cpu, bytes, 4), 0);
}

TEST_F(ConstantBufferSetTest, WritesAreHeldToTheBuffer)
{
    SetupTwo();
    uint8_t bytes[64];
    std::memset(bytes, 0x5A, sizeof(bytes));
    // The 20-byte buffer and the padding after it, inside the program's piece.
    uint8_t* second = m_Set.GetSlot(1).cpu;
    std::memset(second, 0, 64);
    // From offset 10 there is room for 10 bytes, so bytes 10 to 19 are written and the rest is
    // dropped. Offset 20 is the end of the buffer: nothing fits, and the result is false.
    EXPECT_TRUE(m_Set.Write(1, 1, bytes, 64, 10, false));
    EXPECT_FALSE(m_Set.Write(1, 1, bytes, 4, 20, false));
    EXPECT_EQ(second[9], 0);
    EXPECT_EQ(second[10], 0x5A);
    EXPECT_EQ(second[19], 0x5A);
    for (int i = 20; i < 64; ++i)
        EXPECT_EQ(second[i], 0) << i;
}

TEST_F(ConstantBufferSetTest, TheWritePointerOfADrawnBufferIsNewStorage)
{
    SetupTwo();
    uint8_t* fresh = m_Set.GetWritePointer(1, 0);
    EXPECT_EQ(fresh, m_Set.GetSlot(0).cpu);
    EXPECT_EQ(m_Set.GetWritePointer(1, 0), fresh);
    Draw();
    // The caller writes through this pointer after the call, when the set can no longer compare
    // bytes, so a drawn buffer is moved without waiting for a change.
    uint8_t* next = m_Set.GetWritePointer(1, 0);
    EXPECT_NE(next, fresh);
    EXPECT_EQ(next, m_Set.GetSlot(0).cpu);
    EXPECT_TRUE(m_Set.GetSlot(0).fresh);
    EXPECT_EQ(m_Set.GetWritePointer(1, 5), nullptr);
}

TEST_F(ConstantBufferSetTest, BindAllBindsTheWordsAndPushesThePushConstantBlock)
{
    // A buffer whose word equals the state's push-constant word is not bound as a descriptor:
    // boundMask below has bit 0 only and not bit 9. The state gets its pointer and size instead.
    const uint32_t pushWord = MakeBindingWord(0, 9, kBindingStageVertex);
    const ConstantBufferDesc buffers[] = {{11, 64, kWordA}, {12, 16, pushWord}, {13, 32, kBindingWordNone}};
    m_Set.SetupForProgram(1, buffers, 3, 0);
    m_State.SetPushConstantWord(pushWord);
    Draw();
    const BindingSlot& slot = m_State.GetSet(0).slots[0];
    VkDescriptorBufferInfo info;
    std::memcpy(&info, slot.info, sizeof(info));
    EXPECT_EQ(slot.type, uint32_t(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER));
    EXPECT_EQ(info.buffer, m_Set.GetSlot(0).buffer);
    EXPECT_EQ(info.offset, m_Set.GetSlot(0).offset);
    EXPECT_EQ(info.range, 64u);
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0b1u);
    EXPECT_EQ(m_State.GetPushConstantData(), m_Set.GetSlot(1).cpu);
    EXPECT_EQ(m_State.GetPushConstantSize(), 16u);
    EXPECT_FALSE(m_Set.GetSlot(0).fresh);
    EXPECT_FALSE(m_Set.GetSlot(1).fresh);
    EXPECT_TRUE(m_Set.GetSlot(2).fresh);
}

TEST_F(ConstantBufferSetTest, ReplacingMovesTheBindingWordToTheNewKey)
{
    SetupTwo();
    const uint64_t a = MakeConstantBufferKey(11, 100);
    const uint64_t b = MakeConstantBufferKey(21, 48);
    const uint64_t unchanged = MakeConstantBufferKey(12, 20);
    const uint64_t oldKeys[] = {a, unchanged};
    const uint64_t newKeys[] = {b, unchanged};
    const uint8_t* unchangedStorage = m_Set.GetSlot(1).cpu;
    // Keys are paired by position. The pair that differs hands the word of the old slot to a new
    // one appended at index 2, and the old slot stays with no word. The equal pair is left alone,
    // storage included.
    m_Set.Replace(1, oldKeys, newKeys, 2);
    ASSERT_EQ(m_Set.GetSlotCount(), 3u);
    EXPECT_EQ(m_Set.GetSlot(0).key, a);
    EXPECT_EQ(m_Set.GetSlot(0).bindingWord, kBindingWordNone);
    const int32_t index = m_Set.FindIndex(b);
    ASSERT_EQ(index, 2);
    const ConstantBufferSlot& replaced = m_Set.GetSlot(index);
    EXPECT_EQ(replaced.bindingWord, kWordA);
    EXPECT_EQ(replaced.size, 48u);
    EXPECT_TRUE(replaced.fresh);
    EXPECT_NE(replaced.cpu, nullptr);
    EXPECT_EQ(m_Set.GetSlot(1).cpu, unchangedStorage);

    // A replaced key without a slot moves nothing: the new one keeps no word.
    const uint64_t missing = MakeConstantBufferKey(99, 8);
    const uint64_t c = MakeConstantBufferKey(31, 8);
    m_Set.Replace(1, &missing, &c, 1);
    EXPECT_EQ(m_Set.GetSlot(m_Set.FindIndex(c)).bindingWord, kBindingWordNone);
    EXPECT_EQ(m_Set.GetSlot(index).bindingWord, kWordA);
}

TEST_F(ConstantBufferSetTest, AFailedTransientAllocationSkipsTheWriteAndIsLoggedOnce)
{
    test::LogCapture log;
    // Nothing the device offers suits a buffer any more: the ring cannot make a chunk.
    ShowMemoryTypes({VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT}, 0);
    // The failure shows in SetupForProgram, which still makes the slot but leaves its cpu pointer
    // null.
    VKRingBuffer empty(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, false, kAlignment, RingMemoryMode::HostVisible, nullptr);
    ConstantBufferSet set;
    set.Init(&empty, kAlignment);
    const ConstantBufferDesc buffers[] = {{11, 64, kWordA}};
    set.SetupForProgram(1, buffers, 1, 64);
    EXPECT_EQ(set.GetSlot(0).cpu, nullptr);
    const uint8_t bytes[16] = {1};
    EXPECT_FALSE(set.Write(1, 0, bytes, 16, 0, false));
    EXPECT_FALSE(set.Write(1, 0, bytes, 16, 0, true));
    EXPECT_EQ(set.GetWritePointer(1, 0), nullptr);
    // A slot without storage is passed over, so no descriptor is bound for it.
    set.BindAll(m_State);
    EXPECT_EQ(m_State.GetSet(0).boundMask, 0u);

    size_t reports = 0;
    for (const std::string& message : log.Messages())
        if (message.find("no transient memory") != std::string::npos)
            ++reports;
    // Setup, two writes, a pointer request and a bind all met the lack of storage, yet there is
    // one message.
    EXPECT_EQ(reports, 1u);

    // Memory again: the next write finds some.
    ShowRealMemoryTypes();
    // The write finds storage for itself once memory is back; no second SetupForProgram is needed.
    EXPECT_TRUE(set.Write(1, 0, bytes, 16, 0, false));
    EXPECT_NE(set.GetSlot(0).cpu, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
