/*
 * Backs graphics buffers with plain byte vectors, so a test can read back what the code it runs
 * uploaded, mapped or drew. The buffer overrides pass the call to SpyGfxDevice, cast the handle to
 * HostBuffer, add a line to the buffer log and change the bytes or the mapped flag. The device
 * owns its buffers until it is destroyed, even after DeleteBuffer, so numbers and pointers from
 * earlier calls still resolve. Draws go to a separate list, and public switches make creation or
 * mapping fail on request.
 */
#pragma once
// A spy device whose buffers live in host memory: CreateBuffer copies the initial data,
// UpdateBuffer refills, BeginBufferWrite hands out the buffer's own bytes at the offset, and
// DrawBuffers and DrawBuffersWithTopology keep what they were asked to draw. Every call is logged as on SpyGfxDevice, with
// the buffers and descriptors spelled out, so tests can compare orders and arguments. While it
// lives it is the main, current and back-end device.
//
//     test::HostBufferSpyDevice device;
//     ... code that uploads or writes chunks ...
//     EXPECT_EQ(device.BufferLog(), (std::vector<std::string>{"create 1 ...", ...}));

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix::test
{
// The device casts GfxBuffer pointers to this type without a check, so only buffers from its own
// CreateBuffer may be passed to it.
struct HostBuffer : GfxBuffer
{
    int number = 0;
    std::vector<uint8_t> bytes;
    // Kept only to compare the pointer with the caller's; the contents were copied to bytes, and
    // the source may be gone by the time a test looks.
    const void* createdFrom = nullptr;
    bool mapped = false;
};

// The arrays are copied because the caller's may last only for the call; the buffer and
// declaration pointers are kept as given. strides[i] belongs to streams[i].
struct CapturedDraw
{
    GfxBuffer* indexBuffer = nullptr;
    std::vector<GfxBuffer*> streams;
    std::vector<int> strides;
    std::vector<DrawBuffersRange> ranges;
    VertexDeclaration* declaration = nullptr;
};

class HostBufferSpyDevice : public SpyGfxDevice
{
public:
    HostBufferSpyDevice()
    {
        SetMainGfxDevice(this);
        SetBackendGfxDevice(this);
    }
    ~HostBufferSpyDevice() override
    {
        // Runs while the device is still installed and this class's overrides and buffers exist;
        // from the base destructor, virtual calls would no longer reach them.
        ReleaseDeviceResources();
        SetBackendGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData) override
    {
        // Comes before the refusal, so the base sees a refused creation too, though that takes no
        // number and adds no line to the buffer log.
        SpyGfxDevice::CreateBuffer(desc, initialData);
        if (failCreate)
            return nullptr;
        // Each buffer has its own heap block, so growth of the vector moves only the owning
        // pointers and the handles given out stay valid.
        std::unique_ptr<HostBuffer>& owned = m_Buffers.emplace_back(std::make_unique<HostBuffer>());
        HostBuffer* buffer = owned.get();
        buffer->desc = desc;
        // Taken after the insertion, so the first buffer is number 1.
        buffer->number = static_cast<int>(m_Buffers.size());
        buffer->createdFrom = initialData;
        // New bytes are zero, which is what a buffer created without data holds.
        buffer->bytes.resize(static_cast<size_t>(desc.size));
        if (initialData != nullptr && desc.size != 0)
            std::memcpy(buffer->bytes.data(), initialData, static_cast<size_t>(desc.size));
        m_BufferLog.push_back("create " + std::to_string(buffer->number) + " " + DescText(desc) + (initialData ? " data" : " empty"));
        ++liveBuffers;
        return buffer;
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, size_t size) override
    {
        SpyGfxDevice::UpdateBuffer(buffer, data, size);
        HostBuffer* host = static_cast<HostBuffer*>(buffer);
        m_BufferLog.push_back("update " + std::to_string(host->number) + " " + std::to_string(size));
        // The buffer never grows: a longer update is logged but not copied, and a shorter one
        // replaces the front and leaves the tail as it was.
        if (data != nullptr && size <= host->bytes.size())
            std::memcpy(host->bytes.data(), data, size);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        SpyGfxDevice::DeleteBuffer(buffer);
        if (buffer == nullptr)
            return;
        HostBuffer* host = static_cast<HostBuffer*>(buffer);
        m_BufferLog.push_back("delete " + std::to_string(host->number));
        // The emptied entry stays in m_Buffers, so its number is not given out again and a later
        // map of one or more bytes returns null.
        host->desc.size = 0;
        host->bytes.clear();
        --liveBuffers;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        SpyGfxDevice::BeginBufferWrite(buffer, offset, size);
        HostBuffer* host = static_cast<HostBuffer*>(buffer);
        m_BufferLog.push_back("map " + std::to_string(host->number) + " " + std::to_string(offset) + " " + std::to_string(size));
        // A refused map is already logged but leaves mapped false. In a 256-byte buffer, offset
        // 192 with size 64 ends exactly at 256 and passes; size 65 returns null.
        if (failMapsOfTarget == host->desc.target || offset + size > host->bytes.size())
            return nullptr;
        EXPECT_FALSE(host->mapped) << "buffer " << host->number << " mapped twice";
        host->mapped = true;
        // Writes land straight in bytes, so EndBufferWrite has nothing to copy and only logs the
        // count it is told.
        return host->bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
    {
        SpyGfxDevice::EndBufferWrite(buffer, bytesWritten);
        HostBuffer* host = static_cast<HostBuffer*>(buffer);
        m_BufferLog.push_back("unmap " + std::to_string(host->number) + " " + std::to_string(bytesWritten));
        EXPECT_TRUE(host->mapped) << "buffer " << host->number << " unmapped without a map";
        host->mapped = false;
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        SpyGfxDevice::SetBufferName(buffer, name);
        m_BufferLog.push_back("name " + std::to_string(static_cast<HostBuffer*>(buffer)->number) + " " + (name ? name : ""));
    }
    void ReleaseMeshGpuData(MeshGpuUploadData* data) override
    {
        // Logged before the base call, so any buffer deletions made by that call come after this
        // line.
        m_BufferLog.push_back("release mesh data");
        SpyGfxDevice::ReleaseMeshGpuData(data);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount) override
    {
        SpyGfxDevice::DrawBuffers(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration, instanceCount);
        Capture(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration);
    }
    void DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int instanceCount) override
    {
        SpyGfxDevice::DrawBuffersWithTopology(topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration,
                                              instanceCount);
        // Topology and instance count are not captured, so in draws this call looks the same as
        // one to DrawBuffers.
        Capture(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration);
    }
    void Capture(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
    {
        CapturedDraw draw;
        draw.indexBuffer = indexBuffer;
        draw.streams.assign(vertexBuffers, vertexBuffers + vertexBufferCount);
        draw.strides.assign(strides, strides + vertexBufferCount);
        draw.ranges.assign(ranges, ranges + rangeCount);
        draw.declaration = declaration;
        draws.push_back(draw);
    }
    bool IsShaderActive(ShaderStage stage) override
    {
        SpyGfxDevice::IsShaderActive(stage);
        // The base's answer is dropped; bit n of activeStages decides for stage value n. With
        // activeStages 5, stages 0 and 2 are active and stage 1 is not.
        return (activeStages & (1u << static_cast<int>(stage))) != 0;
    }

    // "size target usage stride flags id", the descriptor's fields in their declared order.
    static std::string DescText(const GfxBufferDesc& desc)
    {
        return "{" + std::to_string(desc.size) + " " + std::to_string(desc.target) + " " + std::to_string(desc.usage) + " " +
               std::to_string(desc.stride) + " " + std::to_string(desc.flags) + " " + std::to_string(desc.reserved) + "}";
    }
    std::vector<std::string> BufferLog() const { return m_BufferLog; }
    std::vector<std::string> TakeBufferLog()
    {
        std::vector<std::string> log;
        // Leaves the member log empty, so the next comparison covers only later calls; buffer
        // numbers and draws carry on.
        log.swap(m_BufferLog);
        return log;
    }
    // Gives null for a number never handed out, but still returns a deleted buffer, with its size
    // 0 and no bytes.
    HostBuffer* Buffer(int number) const { return number >= 1 && number <= int(m_Buffers.size()) ? m_Buffers[number - 1].get() : nullptr; }
    static const HostBuffer* Host(const GfxBuffer* buffer) { return static_cast<const HostBuffer*>(buffer); }

    bool failCreate = false;
    int32_t failMapsOfTarget = -1;
    uint32_t activeStages = 0;
    // Back at 0 once every created buffer has been deleted; deleting null does not count.
    int liveBuffers = 0;
    std::vector<CapturedDraw> draws;

private:
    std::vector<std::unique_ptr<HostBuffer>> m_Buffers;
    std::vector<std::string> m_BufferLog;
};
} // namespace morix::test
