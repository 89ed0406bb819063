/*
 * Checks how the buffer manager chooses memory, holds uploads to the buffer's size, flushes
 * non-coherent writes and announces destruction. The fixture makes its manager on the first
 * Manager() call and the manager sees the memory types reported at that time, so a test that wants
 * other types calls ShowMemoryTypes before it. Mapped buffers are checked by reading their memory
 * directly; a device-local one is filled through the staging ring and copied back on the GPU.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr VkMemoryPropertyFlags kHostCoherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
// The four lowest property bits together: device-local, host-visible, host-coherent and
// host-cached.
constexpr VkMemoryPropertyFlags kLavapipeType = 0xF;

class BufferManagerTest : public test::BufferTest
{
};

TEST_F(BufferManagerTest, TheLowestFittingMemoryTypeWinsOverACloserMatch)
{
    // Type 1 holds exactly what is asked; type 0 (the driver's own) holds more and comes first.
    ShowMemoryTypes({kLavapipeType, kHostCoherent}, 0x3);
    VulkanBuffer* buffer = Manager().CreateBuffer(1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostCoherent);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetAllocation().memoryTypeIndex, 0u);
    EXPECT_EQ(buffer->GetPropertyFlags(), kLavapipeType);
    EXPECT_NE(buffer->GetMapped(), nullptr);
    EXPECT_EQ(buffer->GetSize(), 1024u);
    // A vertex buffer has no texel usage, so it gets no buffer views.
    EXPECT_EQ(buffer->GetView(1), VK_NULL_HANDLE);
    buffer->Release();
}

TEST_F(BufferManagerTest, NoFittingMemoryDestroysTheBufferAndAnswersNull)
{
    // A lambda passed as a Vulkan entry point cannot capture, so the counter and the real function
    // are static. The counter is set to 0 again because statics outlive one run of the test.
    static int s_Destroyed = 0;
    static PFN_vkDestroyBuffer s_Real = nullptr;
    s_Destroyed = 0;
    test::VulkanEntryPointOverride<PFN_vkDestroyBuffer> destroy(
        g_Vulkan.vkDestroyBuffer, [](VkDevice device, VkBuffer buffer, const VkAllocationCallbacks* callbacks) {
            ++s_Destroyed;
            s_Real(device, buffer, callbacks);
        });
    // Must be set before CreateBuffer runs, as the replacement calls through it.
    s_Real = destroy.Original();
    // The VkBuffer exists before its memory is looked for, so when no type offers the lazily
    // allocated property it has to be destroyed exactly once.
    EXPECT_EQ(Manager().CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT), nullptr);
    EXPECT_EQ(s_Destroyed, 1);
}

// The bytes around a host-visible upload: the buffer sits in a 256-byte block whose bytes past
// the buffer's 64 belong to nobody, and must stay as they were.
TEST_F(BufferManagerTest, HostVisibleUploadsAreHeldToTheBuffer)
{
    struct Case
    {
        uint64_t length;
        uint64_t offset;
        int result;
        uint64_t writtenBegin;
        uint64_t writtenEnd;
    };
    // Lengths are cut at the buffer's 64 bytes: 100 at 0 writes [0, 64), and 32 at 48 writes [48,
    // 64). An offset at the end, or a length of 0, writes nothing and answers 0.
    const Case cases[] = {
        {100, 0, 1, 0, 64}, {32, 48, 1, 48, 64}, {16, 8, 1, 8, 24}, {8, 64, 0, 0, 0}, {0, 0, 0, 0, 0},
    };
    // 128 bytes, so a request for 100 stays within the source. The values run from 1 to 128 and
    // thus never equal the 0xCD (205) filler.
    std::vector<uint8_t> source(128);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    for (const Case& c : cases)
    {
        VulkanBuffer* buffer = Manager().CreateBuffer(64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostCoherent);
        ASSERT_NE(buffer, nullptr);
        // The filler and the check both cover 256 bytes through the mapping, so the allocation
        // must be at least that large.
        ASSERT_GE(buffer->GetAllocation().size, 256u);
        uint8_t* block = static_cast<uint8_t*>(buffer->GetMapped());
        std::memset(block, 0xCD, 256);
        EXPECT_EQ(buffer->Upload(source.data(), c.length, c.offset, nullptr, nullptr, 1), c.result) << c.length << "@" << c.offset;
        for (uint64_t i = 0; i < 256; ++i)
        {
            const bool written = i >= c.writtenBegin && i < c.writtenEnd;
            ASSERT_EQ(block[i], written ? source[i - c.offset] : 0xCD) << "byte " << i << " of " << c.length << "@" << c.offset;
        }
        buffer->Release();
    }
}

TEST_F(BufferManagerTest, NullSourceWritesZerosAndNonCoherentWritesFlushWholeAtoms)
{
    // Host-visible without the coherent bit, which is what makes the manager's buffers need
    // explicit flushes.
    ShowMemoryTypes({VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}, 0x1);
    test::BufferTest::FlushRecorder flushes;
    VulkanBuffer* buffer = Manager().CreateBuffer(200, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(buffer, nullptr);
    uint8_t* mapped = static_cast<uint8_t*>(buffer->GetMapped());
    std::memset(mapped, 0xCD, 200);
    EXPECT_EQ(buffer->Upload(nullptr, 32, 48, nullptr, nullptr, 1), 1);
    // Looks 8 bytes past either end of the written range [48, 80).
    for (int i = 40; i < 88; ++i)
        EXPECT_EQ(mapped[i], i >= 48 && i < 80 ? 0 : 0xCD) << i;
    const uint64_t atom = Manager().GetNonCoherentAtomSize();
    // The expected ranges below are worked out for an atom of 64 bytes.
    ASSERT_EQ(atom, 64u);
    ASSERT_EQ(test::BufferTest::FlushRecorder::Ranges().size(), 1u);
    const VkMappedMemoryRange range = test::BufferTest::FlushRecorder::Ranges()[0];
    EXPECT_EQ(range.memory, buffer->GetAllocation().memory);
    EXPECT_EQ(range.offset, buffer->GetAllocation().offset);
    // The write [48, 80) touches the atoms [0, 64) and [64, 128), so the flush starts at the
    // buffer's offset and covers 128 bytes.
    EXPECT_EQ(range.size, 128u);
    // The last bytes: the range stays inside the 256-byte block.
    EXPECT_EQ(buffer->Upload(nullptr, 100, 150, nullptr, nullptr, 1), 1);
    ASSERT_EQ(test::BufferTest::FlushRecorder::Ranges().size(), 2u);
    // 100 bytes at 150 are cut to 50 by the size of 200; [150, 200) then widens to [128, 256).
    EXPECT_EQ(test::BufferTest::FlushRecorder::Ranges()[1].offset, buffer->GetAllocation().offset + 128);
    EXPECT_EQ(test::BufferTest::FlushRecorder::Ranges()[1].size, 128u);
    buffer->Release();
}

// Puts the three kinds of event into one list, so that their order across kinds can be compared.
class DestructionListener final : public ResourceEventListener
{
public:
    void OnBufferViewDestroyed(VkBufferView view) override { events.push_back("view " + test::CommandLog::NameOf(view)); }
    void OnBufferDestroyed(VkBuffer buffer) override { events.push_back("buffer " + test::CommandLog::NameOf(buffer)); }
    void OnDescriptorBufferDestroyed(VkBuffer buffer) override { events.push_back("descriptor " + test::CommandLog::NameOf(buffer)); }
    std::vector<std::string> events;
};

TEST_F(BufferManagerTest, TexelBuffersHaveThreeViewsAnnouncedBeforeTheBuffer)
{
    DestructionListener listener;
    GetResourceEventHub().Register(listener, kResourceEventBufferViewDestroyed | kResourceEventBufferDestroyed |
                                                 kResourceEventDescriptorBufferDestroyed);
    VulkanBuffer* texel =
        Manager().CreateBuffer(256, VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHostCoherent);
    VulkanBuffer* vertices = Manager().CreateBuffer(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostCoherent);
    ASSERT_NE(texel, nullptr);
    ASSERT_NE(vertices, nullptr);
    // View indices run from 1 to 3; the numbers on either side answer null.
    EXPECT_EQ(texel->GetView(0), VK_NULL_HANDLE);
    EXPECT_EQ(texel->GetView(4), VK_NULL_HANDLE);
    const char* names[] = {"float", "int", "uint"};
    for (uint32_t i = 1; i <= 3; ++i)
    {
        ASSERT_NE(texel->GetView(i), VK_NULL_HANDLE);
        // Handle values differ between runs, so the events are compared by name. The names must be
        // given before the release that triggers the events.
        test::CommandLog::Name(texel->GetView(i), names[i - 1]);
    }
    EXPECT_NE(texel->GetView(1), texel->GetView(3));
    test::CommandLog::Name(texel->GetBuffer(), "texel");
    test::CommandLog::Name(vertices->GetBuffer(), "vertices");
    texel->Release();
    vertices->Release();
    GetResourceEventHub().Unregister(listener);
    // The views go first, while their buffer still exists. The vertex buffer ends with a single
    // event, without the descriptor one.
    const std::vector<std::string> expected = {
        "view float", "view int", "view uint", "buffer texel", "descriptor texel", "buffer vertices",
    };
    EXPECT_EQ(listener.events, expected);
}

TEST_F(BufferManagerTest, DeviceLocalUploadsTravelThroughTheStagingRing)
{
    // The staging ring on the real memory type; the target buffer made by a manager that sees
    // device-local memory only (so it is not mapped and takes the copy path).
    VKRingBuffer staging(Manager(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, false, 16, RingMemoryMode::HostVisible, nullptr);
    // The order matters: the ring above was made on the real types, the second manager is made
    // while one device-local type is shown, and the real types return right after.
    ShowMemoryTypes({VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}, 0x1);
    BufferManager deviceOnly(Context()->physicalDevice, m_Device, *m_ReleaseQueue);
    ShowRealMemoryTypes();
    VulkanBuffer* target = deviceOnly.CreateBuffer(
        64, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0x1);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetMapped(), nullptr);
    HostBuffer readBack = MakeBuffer(64);
    std::memset(readBack.memory.mapped, 0, 64);

    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    recorder.Reset(m_NextFrame);
    const VkCommandBuffer commands = recorder.Begin(VKCommandBufferMode::Primary);
    std::vector<uint8_t> bytes(64);
    // Values from 200 down to 137, none of them the 0 that the read-back buffer starts with.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(200 - i);
    // 100 bytes at 16 into 64: 48 arrive.
    EXPECT_EQ(target->Upload(bytes.data(), 100, 16, &recorder, &staging, recorder.GetFrameValue()), 1);
    // Makes the upload's transfer write visible to the copy below; without it that copy could read
    // old bytes.
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    g_Vulkan.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                  nullptr);
    // Source offset 16, destination offset 0, 48 bytes: just the part that the cut upload filled.
    const VkBufferCopy copy = {16, 0, 48};
    g_Vulkan.vkCmdCopyBuffer(commands, target->GetBuffer(), readBack.buffer, 1, &copy);
    SubmitAndWait(recorder.End());
    EXPECT_EQ(std::memcmp(readBack.memory.mapped, bytes.data(), 48), 0);
    target->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
