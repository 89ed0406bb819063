// ComputeBuffer on a device that keeps its buffers' bytes: the device buffer it makes (flags from
// the type, size, stride, a new id), the ranges its data calls move, its counter calls, the
// device without compute support, and the list of live buffers with their release and re-creation.
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/ComputeTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ComputeSpyDevice;
using test::ScopedComputeDevice;

TEST(ComputeBufferFlags, TheTypeBitsGiveTheTargetFlags)
{
    // The low part of the result is a base: 8 for raw, 64 for indirect arguments, and 4 only when
    // neither is set. Append adds 16 and counter adds 32. So 257, which is 256 + 1, gives 64 + 8 =
    // 72, and 258 gives 64 + 16 without the 4. The bit 512 has no meaning here and leaves the
    // plain 4.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 4},
        {kComputeBufferRaw, 8},
        {kComputeBufferAppend, 4 | 16},
        {kComputeBufferCounter, 4 | 32},
        {kComputeBufferIndirectArguments, 64},
        {257, 72},
        {kComputeBufferRaw | kComputeBufferAppend, 8 | 16},
        {258, 64 | 16},
        {512, 4},
    };
    for (const auto& [type, flags] : cases)
        EXPECT_EQ(ComputeBuffer::TargetFlagsForType(type), flags) << type;
}

class ComputeBufferTest : public testing::Test
{
protected:
    std::unique_ptr<ComputeBuffer> Make(int32_t count, int32_t stride, uint32_t type = 0)
    {
        return std::make_unique<ComputeBuffer>(count, stride, type);
    }
    // Copies the bytes the spy device holds. The buffer must have a device buffer, and one made by
    // the spy, since the cast is unchecked.
    static std::vector<uint8_t> Bytes(const ComputeBuffer& buffer)
    {
        return static_cast<ComputeSpyDevice::HostBuffer*>(buffer.GetDeviceBuffer())->bytes;
    }

    // Declared before m_Scope, which holds its address: members are destroyed in reverse order, so
    // the scope ends while the device still exists.
    ComputeSpyDevice m_Device;
    ScopedComputeDevice m_Scope{&m_Device, true};
};

TEST_F(ComputeBufferTest, MakesADeviceBufferOfCountTimesStrideWithANewId)
{
    std::unique_ptr<ComputeBuffer> first = Make(10, 12, 257);
    std::unique_ptr<ComputeBuffer> second = Make(3, 4);
    ASSERT_NE(first->GetDeviceBuffer(), nullptr);
    const GfxBufferDesc& desc = first->GetDeviceBuffer()->desc;
    // 10 elements of 12 bytes.
    EXPECT_EQ(desc.size, 120u);
    EXPECT_EQ(desc.target, 72);
    EXPECT_EQ(desc.usage, 0);
    EXPECT_EQ(desc.flags, 0);
    EXPECT_EQ(desc.stride, 12);
    EXPECT_NE(first->GetBufferId(), 0u);
    // Each buffer takes exactly one id, so two made in a row have neighbouring ids.
    EXPECT_EQ(second->GetBufferId(), first->GetBufferId() + 1) << "ids from the device's counter";
    EXPECT_EQ(first->GetCount(), 10u);
    EXPECT_EQ(first->GetStride(), 12u);
    const std::vector<std::string> log = m_Device.Log();
    // Makes sure the range of two entries taken below exists. They belong to the first buffer; the
    // calls for the second come after them.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
              (std::vector<std::string>{"CreateBufferID()", "CreateBuffer({}, null)"}))
        << "an id from the device, then the buffer without initial data";
    first.reset();
    EXPECT_EQ(m_Device.Names().back(), "DeleteBuffer");
    EXPECT_EQ(m_Device.LiveBufferCount(), 1u);
}

// One request and its outcome: the buffer holds count * stride bytes, and the same bytes and
// offset are used for writing and for reading back.
struct RangeCase
{
    int32_t count;
    int32_t stride;
    uint64_t bytes;
    uint64_t offset;
    // 0: nothing moves.
    uint64_t moved;
};

// All in 64 bits: the offset must lie inside the buffer on an element boundary; the bytes are
// cut to the buffer's end and to whole elements.
TEST_F(ComputeBufferTest, DataCallsMoveWholeElementsInsideTheBuffer)
{
    // With 10 elements of 16 bytes, 200 bytes at 32 are cut to the 128 that remain. Offset 24 is
    // off the element boundary and 160 is the end itself, so nothing moves; 144 still reaches the
    // last element. With a stride of 12, 40 bytes shrink to three elements, 36. The last offset is
    // 2^64 - 16, a multiple of 16, so only the range check can refuse it; adding 32 to it would
    // wrap round to 16.
    const RangeCase cases[] = {
        {10, 16, 200, 32, 128}, {10, 16, 200, 24, 0}, {10, 16, 200, 160, 0},   {10, 16, 16, 144, 16},       {10, 12, 40, 0, 36},
        {10, 16, 0, 0, 0},      {10, 16, 15, 0, 0},   {10, 16, ~0ull, 0, 160}, {10, 16, 32, ~0ull - 15, 0},
    };
    for (const RangeCase& c : cases)
    {
        std::unique_ptr<ComputeBuffer> buffer = Make(c.count, c.stride);
        std::vector<uint8_t> source(256);
        // Starts at 1, so the first byte differs both from zero and from the 0xEE filler of the
        // destination.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = uint8_t(i + 1);
        // The device is shared by all cases, so the records of the previous one must go before the
        // counts are checked.
        m_Device.setData.clear();
        m_Device.getData.clear();
        // Byte counts past the source are cut to the buffer (160 bytes at most) before any is read.
        buffer->SetData(source.data(), c.bytes, c.offset);
        if (c.moved == 0)
            EXPECT_TRUE(m_Device.setData.empty()) << c.bytes << " at " << c.offset;
        else
        {
            ASSERT_EQ(m_Device.setData.size(), 1u) << c.bytes << " at " << c.offset;
            EXPECT_EQ(m_Device.setData[0].size, c.moved);
            EXPECT_EQ(m_Device.setData[0].offset, c.offset);
        }
        std::vector<uint8_t> destination(256, 0xEE);
        buffer->GetData(destination.data(), c.bytes, c.offset);
        if (c.moved == 0)
        {
            EXPECT_TRUE(m_Device.getData.empty());
            EXPECT_EQ(destination, std::vector<uint8_t>(256, 0xEE)) << "the destination is left untouched";
        }
        else
        {
            ASSERT_EQ(m_Device.getData.size(), 1u);
            EXPECT_EQ(m_Device.getData[0].size, c.moved);
            // The element read from the offset lands at the start of the destination, and it is
            // the first source byte written there by SetData above.
            EXPECT_EQ(destination[0], 1);
        }
    }
}

TEST_F(ComputeBufferTest, TheCounterIsOnlyForAppendAndCounterBuffers)
{
    for (const uint32_t type : {0u, 1u, 256u, 2u, 4u})
    {
        std::unique_ptr<ComputeBuffer> buffer = Make(4, 4, type);
        // Drops the calls that made the buffer, leaving only what SetCounterValue causes.
        m_Device.ClearCalls();
        buffer->SetCounterValue(10);
        const bool reaches = type == 2 || type == 4;
        EXPECT_EQ(m_Device.Names(), reaches ? std::vector<std::string>{"SetComputeBufferCounterValue"} : std::vector<std::string>{})
            << type;
    }
}

TEST_F(ComputeBufferTest, CopyCountWarnsAboutAnUnalignedOffsetAndGoesOn)
{
    std::unique_ptr<ComputeBuffer> append = Make(16, 4, kComputeBufferAppend);
    std::unique_ptr<ComputeBuffer> plain = Make(16, 4);
    std::unique_ptr<ComputeBuffer> arguments = Make(4, 4, kComputeBufferIndirectArguments);
    // Four different bytes, so that a single byte found in the destination tells which part of the
    // counter landed there.
    append->SetCounterValue(0x01020304);
    {
        test::LogCapture log;
        m_Device.ClearCalls();
        // Offset 6 is not rounded to 4 or 8: the device gets it as given, and the counter's low
        // byte 0x04 is found at byte 6.
        ComputeBuffer::CopyCount(append.get(), arguments.get(), 6);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "dstOffsetBytes must be a multiple of 4");
        EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
        EXPECT_EQ(log.Records()[0].instanceID, 0);
        EXPECT_EQ(m_Device.Log(), std::vector<std::string>{"CopyComputeBufferCount(ptr, ptr, 6)"});
        EXPECT_EQ(Bytes(*arguments)[6], 0x04);
    }
    {
        test::LogCapture log;
        m_Device.ClearCalls();
        // The offset is unaligned and the source has no counter, yet there is one message and the
        // device is not called.
        ComputeBuffer::CopyCount(plain.get(), arguments.get(), 2);
        EXPECT_EQ(log.Records().size(), 1u) << "a counterless source only warns";
        EXPECT_TRUE(m_Device.Calls().empty());
    }
    test::LogCapture log;
    // Offset 2 would warn, so the silence shows that a missing buffer on either side ends the call
    // before the alignment is looked at.
    ComputeBuffer::CopyCount(nullptr, arguments.get(), 2);
    ComputeBuffer::CopyCount(append.get(), nullptr, 2);
    ComputeBuffer::CopyCount(append.get(), arguments.get(), 8);
    EXPECT_TRUE(log.Records().empty()) << "nothing for a missing buffer, an aligned offset is fine";
}

TEST_F(ComputeBufferTest, TheNativePointerIsTheDevicesAnswer)
{
    std::unique_ptr<ComputeBuffer> buffer = Make(2, 4);
    // The spy's answer contains the buffer's id, which proves that the right device buffer was
    // asked about.
    EXPECT_EQ(buffer->GetNativeBufferPtr(), intptr_t(0x10000 + buffer->GetBufferId()));
}

// New buffers join at the front; a release and re-creation gives every buffer a new id.
TEST_F(ComputeBufferTest, LiveBuffersAreListedNewestFirstAndMadeAgainWithNewIds)
{
    // The list is shared by the process: a buffer left alive by another test would spoil the exact
    // comparisons below.
    ASSERT_EQ(ComputeBuffer::GetFirstLiveBuffer(), nullptr);
    std::unique_ptr<ComputeBuffer> a = Make(1, 4);
    std::unique_ptr<ComputeBuffer> b = Make(1, 4);
    std::unique_ptr<ComputeBuffer> c = Make(1, 4);
    auto listed = [] {
        std::vector<const ComputeBuffer*> buffers;
        for (const ComputeBuffer* buffer = ComputeBuffer::GetFirstLiveBuffer(); buffer != nullptr; buffer = buffer->GetNextLiveBuffer())
            buffers.push_back(buffer);
        return buffers;
    };
    EXPECT_EQ(listed(), (std::vector<const ComputeBuffer*>{c.get(), b.get(), a.get()}));
    // Takes out the middle one, so its two neighbours have to be linked to each other.
    b.reset();
    EXPECT_EQ(listed(), (std::vector<const ComputeBuffer*>{c.get(), a.get()}));

    // Read before the release, which sets the id to 0.
    const uint32_t before = a->GetBufferId();
    // Only the device buffers go. The ComputeBuffer objects stay in the list, which is how the
    // re-creation finds them again.
    ComputeBuffer::ReleaseAllDeviceBuffers();
    EXPECT_EQ(a->GetDeviceBuffer(), nullptr);
    EXPECT_EQ(c->GetBufferId(), 0u);
    EXPECT_EQ(m_Device.LiveBufferCount(), 0u);
    ComputeBuffer::RecreateAllDeviceBuffers();
    ASSERT_NE(a->GetDeviceBuffer(), nullptr);
    EXPECT_GT(a->GetBufferId(), before);
    EXPECT_NE(a->GetBufferId(), c->GetBufferId());
    // Count and stride outlive the release, so the new device buffer has the old size of 1 * 4
    // bytes.
    EXPECT_EQ(a->GetDeviceBuffer()->desc.size, 4u);
    a.reset();
    c.reset();
    EXPECT_EQ(ComputeBuffer::GetFirstLiveBuffer(), nullptr);
}

TEST_F(ComputeBufferTest, ABufferIsFoundByTheIdOfItsCurrentDeviceBufferOnly)
{
    std::unique_ptr<ComputeBuffer> a = Make(1, 4);
    std::unique_ptr<ComputeBuffer> b = Make(2, 4);
    const uint32_t idA = a->GetBufferId();
    const uint32_t idB = b->GetBufferId();
    ASSERT_NE(idA, 0u);
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(idA), a.get());
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(idB), b.get());
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(0), nullptr);
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(idB + 1000), nullptr);

    // Made again with a new id: the old id names nothing any more.
    a->ReleaseDeviceBuffer();
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(idA), nullptr);
    a->CreateDeviceBuffer();
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(idA), nullptr);
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(a->GetBufferId()), a.get());

    // A destroyed buffer is not found, the others still are.
    b.reset();
    // Uses the id saved earlier, because b itself no longer exists.
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(idB), nullptr);
    EXPECT_EQ(ComputeBuffer::FindLiveBufferWithId(a->GetBufferId()), a.get());
}

// Without compute support there is no device buffer: its id is 0 and data calls do nothing.
TEST(ComputeBufferWithoutCompute, HasNoDeviceBufferAndIgnoresDataCalls)
{
    ComputeSpyDevice device;
    // The false turns compute support off. The scope stands between device and buffer so that the
    // buffer is destroyed first and the device last.
    ScopedComputeDevice scope(&device, false);
    // An append buffer, whose counter would otherwise reach the device; the ignored
    // SetCounterValue below is thus due to the lacking device buffer and not to the type.
    ComputeBuffer buffer(8, 4, kComputeBufferAppend);
    EXPECT_EQ(buffer.GetDeviceBuffer(), nullptr);
    EXPECT_EQ(buffer.GetBufferId(), 0u);
    const uint8_t bytes[32] = {1};
    // The 9 differs from the 1 that SetData offers, so an unchanged value means that nothing was
    // read back.
    uint8_t read[32] = {9};
    buffer.SetData(bytes, 32, 0);
    buffer.GetData(read, 32, 0);
    buffer.SetCounterValue(3);
    EXPECT_EQ(read[0], 9);
    EXPECT_EQ(buffer.GetNativeBufferPtr(), 0);
    EXPECT_EQ(device.Names(), std::vector<std::string>{"GetNativeBufferPointer"}) << "only the native pointer is asked, of no buffer";
    // Re-creation follows the same rule as construction: without compute support it leaves the
    // buffer without a device buffer.
    ComputeBuffer::RecreateAllDeviceBuffers();
    EXPECT_EQ(buffer.GetDeviceBuffer(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
