/*
 * Checks how a reference-counted set of mesh buffers creates, reuses, replaces and releases its
 * device buffers. The set finds its device through the current-device global, so the fixture
 * installs a recording device there and removes it afterwards. That device hands out real buffer
 * records and notes deletions, which lets tests compare identity, descriptors and release order.
 * Dropping the last reference does not release device buffers; ReleaseAll has to come first.
 */
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes real buffer records, so that identity and descriptors can be checked.
class BufferMakingDevice : public test::SpyGfxDevice
{
public:
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        // The base call keeps the request in the spy's log, which Count searches; its result is
        // not used.
        test::SpyGfxDevice::CreateBuffer(desc, initialData);
        buffers.push_back(std::make_unique<GfxBuffer>());
        buffers.back()->desc = desc;
        return buffers.back().get();
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        test::SpyGfxDevice::DeleteBuffer(buffer);
        // The record is noted but not freed. Its address therefore cannot be given to a later
        // buffer, and comparing pointers stays meaningful after a deletion.
        deleted.push_back(buffer);
    }
    std::vector<std::unique_ptr<GfxBuffer>> buffers;
    std::vector<GfxBuffer*> deleted;
};

class MeshBuffersTest : public testing::Test
{
protected:
    void SetUp() override { SetCurrentGfxDevice(&m_Device); }
    // The device dies with the fixture, so the global must not keep pointing at it.
    void TearDown() override { SetCurrentGfxDevice(nullptr); }

    static GfxBufferDesc IndexDesc(uint64_t size, int32_t usage) { return GfxBufferDesc{size, 2, usage, 2, 0, 0}; }
    int Count(const char* name)
    {
        int count = 0;
        for (const std::string& each : m_Device.Names())
            count += each == name ? 1 : 0;
        return count;
    }

    BufferMakingDevice m_Device;
};

TEST_F(MeshBuffersTest, FreshSetHoldsNothingAndReleasesNothing)
{
    MeshBuffers* buffers = CreateMeshBuffers(kMemGeometry);
    ASSERT_NE(buffers, nullptr);
    EXPECT_EQ(buffers->GetReferenceCount(), 1);
    EXPECT_EQ(buffers->GetLabel(), kMemGeometry);
    // Releasing an empty set is allowed and makes no device call.
    buffers->ReleaseAll();
    EXPECT_EQ(buffers->GetVertexLayout(), nullptr);
    EXPECT_EQ(Count("DeleteBuffer"), 0);
    EXPECT_EQ(buffers->GetMemorySize(), 0u);
    ReleaseMeshBuffers(buffers);
}

TEST_F(MeshBuffersTest, IndexBufferIsUpdatedInPlaceOnlyForDynamicUsageWithEqualDescriptor)
{
    struct Case
    {
        int32_t usage;
        uint64_t secondSize;
        bool reused;
    };
    // Usages 1 and 2 keep the buffer when the descriptor is unchanged, while 0 and 3 replace it.
    // In the last case the size differs, so even usage 1 needs a new buffer.
    const Case cases[] = {{0, 64, false}, {1, 64, true}, {2, 64, true}, {3, 64, false}, {1, 128, false}};
    for (const Case& c : cases)
    {
        MeshBuffers buffers(kMemGeometry);
        // 64 indices of two bytes are 128 bytes, enough data for the largest case.
        const uint16_t indices[64] = {};
        buffers.UpdateOrCreateIndexBuffer(IndexDesc(64, c.usage), indices);
        GfxBuffer* first = buffers.GetIndexBuffer();
        ASSERT_NE(first, nullptr);
        // Earlier cases leave their deletions on the shared device, so the list is emptied to
        // count only those of the second update.
        m_Device.deleted.clear();
        buffers.UpdateOrCreateIndexBuffer(IndexDesc(c.secondSize, c.usage), indices);
        EXPECT_EQ(buffers.GetIndexBuffer() == first, c.reused) << "usage " << c.usage << " size " << c.secondSize;
        EXPECT_EQ(m_Device.deleted.size(), c.reused ? 0u : 1u) << "usage " << c.usage;
        EXPECT_EQ(buffers.GetIndexBuffer()->desc.size, c.secondSize);
        buffers.ReleaseAll();
    }
}

TEST_F(MeshBuffersTest, ReleaseAllGivesEveryBufferBackAndClearsTheLayout)
{
    MeshBuffers buffers(kMemGeometry);
    const uint8_t bytes[16] = {};
    buffers.UpdateOrCreateIndexBuffer(IndexDesc(16, 0), bytes);
    GfxBuffer* vertex0 = m_Device.CreateBuffer(GfxBufferDesc{100, 1, 0, 20, 0, 0}, bytes);
    GfxBuffer* vertex2 = m_Device.CreateBuffer(GfxBufferDesc{40, 1, 0, 8, 0, 0}, bytes);
    // From here the set is responsible for both buffers, though the test created them; ReleaseAll
    // deletes them. Stream 1 stays empty and must be skipped.
    buffers.SetVertexStream(0, vertex0, 20);
    buffers.SetVertexStream(2, vertex2, 8);
    // The pointer is only stored and later compared with null, never followed.
    buffers.SetVertexLayout(reinterpret_cast<VertexLayout*>(0x10));
    // The index buffer and both streams, 16 + 100 + 40; the layout adds nothing.
    EXPECT_EQ(buffers.GetMemorySize(), 156u);
    // Taken before the release, which clears the set's own pointer.
    GfxBuffer* index = buffers.GetIndexBuffer();
    buffers.ReleaseAll();
    EXPECT_EQ(m_Device.deleted, (std::vector<GfxBuffer*>{index, vertex0, vertex2}));
    EXPECT_EQ(buffers.GetIndexBuffer(), nullptr);
    EXPECT_EQ(buffers.GetVertexStream(0).buffer, nullptr);
    EXPECT_EQ(buffers.GetVertexStream(0).stride, 0);
    EXPECT_EQ(buffers.GetVertexLayout(), nullptr);
}

TEST_F(MeshBuffersTest, LastReferenceFreesTheSetWithoutReleasingDeviceBuffers)
{
    MeshBuffers* buffers = CreateMeshBuffers(kMemGeometry);
    const uint8_t bytes[8] = {};
    buffers->UpdateOrCreateIndexBuffer(IndexDesc(8, 0), bytes);
    RetainMeshBuffers(buffers);
    EXPECT_EQ(buffers->GetReferenceCount(), 2);
    ReleaseMeshBuffers(buffers);
    EXPECT_EQ(buffers->GetReferenceCount(), 1);
    // The count reaches zero and the set is gone, so the pointer must not be used after this.
    ReleaseMeshBuffers(buffers);
    EXPECT_EQ(Count("DeleteBuffer"), 0) << "the owner releases device buffers before dropping its set";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
