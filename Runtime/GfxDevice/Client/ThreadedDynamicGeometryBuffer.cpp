#include "Runtime/GfxDevice/Client/ThreadedDynamicGeometryBuffer.h"

#include <algorithm>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

namespace morix
{
namespace
{
constexpr size_t kStagingAlignment = 32;
} // namespace

bool ThreadedDynamicGeometryBuffer::StagingArray::Resize(uint64_t bytes)
{
    if (bytes > capacity)
    {
        Free();
        data = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, static_cast<size_t>(bytes), kStagingAlignment));
        if (data == nullptr)
            return false;
        capacity = bytes;
    }
    size = bytes;
    return true;
}

void ThreadedDynamicGeometryBuffer::StagingArray::Free()
{
    if (data != nullptr)
        MORIX_FREE(kMemTempAlloc, data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

ThreadedDynamicGeometryBuffer::ThreadedDynamicGeometryBuffer(GfxDeviceClient& client)
    // The client records for the main thread's frame, on whichever thread made this buffer (a
    // graphics job's client makes it on the job's thread): its chunks are numbered and stamped as
    // the main thread's, as the render thread replays them.
    : DynamicGeometryBuffer(&client, kDynamicGeometryBufferPerChunk, 0u, 0u, false)
    , m_Client(client)
{
}

ThreadedDynamicGeometryBuffer::~ThreadedDynamicGeometryBuffer()
{
    m_VertexStaging.Free();
    m_IndexStaging.Free();
    if (m_Forwarding != nullptr)
        MORIX_DELETE(m_Forwarding, m_Client.GetMemoryLabel());
}

DynamicGeometryBuffer& ThreadedDynamicGeometryBuffer::Forwarding()
{
    if (m_Forwarding == nullptr)
        m_Forwarding = CreateForwardingDynamicGeometryBuffer(&m_Client, m_Client.GetRealDevice());
    return *m_Forwarding;
}

bool ThreadedDynamicGeometryBuffer::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                                             GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk)
{
    if (!m_Client.IsRecordingCommands())
        return Forwarding().GetChunk(vertexStride, maxVertices, indexStride, maxIndices, topology, outChunk);

    m_VertexStride = vertexStride;
    m_IndexStride = indexStride;
    m_Topology = topology;
    MakeChunkHandle(outChunk, *this);
    const uint64_t vertexBytes = uint64_t(vertexStride) * maxVertices;
    const uint64_t indexBytes = uint64_t(indexStride) * maxIndices;
    // Each part travels with a 32-bit size.
    bool granted = vertexBytes <= std::numeric_limits<uint32_t>::max() && indexBytes <= std::numeric_limits<uint32_t>::max();
    if (!granted)
        MORIX_LOG_ERROR("Dynamic geometry: a chunk of %llu vertex bytes and %llu index bytes is larger than a chunk can be",
                        static_cast<unsigned long long>(vertexBytes), static_cast<unsigned long long>(indexBytes));
    if (granted && maxVertices != 0)
    {
        granted = m_VertexStaging.Resize(vertexBytes);
        outChunk.vertexData = granted ? m_VertexStaging.data : nullptr;
    }
    if (granted && maxIndices != 0)
    {
        granted = m_IndexStaging.Resize(indexBytes);
        outChunk.indexData = granted ? m_IndexStaging.data : nullptr;
    }
    if (!granted)
    {
        m_VertexStaging.Free();
        m_IndexStaging.Free();
        outChunk.vertexData = nullptr;
        outChunk.indexData = nullptr;
    }
    m_MaxVertices = granted ? maxVertices : 0;
    m_MaxIndices = granted ? maxIndices : 0;
    m_ChunkGranted = granted;
    return granted;
}

void ThreadedDynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!m_Client.IsRecordingCommands())
        return Forwarding().ReleaseChunk(chunk, verticesWritten, indicesWritten);

    // Counts beyond the staged room were never written there: the bytes sent stop at it.
    m_VertexCount = m_ChunkGranted ? std::min(verticesWritten, m_MaxVertices) : 0;
    m_IndexCount = m_ChunkGranted ? std::min(indicesWritten, m_MaxIndices) : 0;
    const bool indicesStaged = m_MaxIndices != 0;
    m_ChunkGranted = false;
    m_LastReleaseSent = m_VertexCount != 0 && (!indicesStaged || m_IndexCount != 0);
    CrossThreadStream* stream = m_Client.GetCommandStream();
    if (m_LastReleaseSent && stream != nullptr)
    {
        DynamicGeometryReleaseRecord record{};
        record.vertexStride = m_VertexStride;
        record.indexStride = m_IndexStride;
        record.vertexCount = m_VertexCount;
        record.indexCount = m_IndexCount;
        record.topology = static_cast<uint32_t>(m_Topology);
        record.chunk = chunk;
        WriteGfxCmd_DynamicGeometryReleaseChunk(*stream, record, m_VertexStaging.data, m_IndexStaging.data);
        stream->WriteSubmitData();
        // A display list replayed in a later frame releases the bytes into a chunk of that
        // frame, and its draws of this chunk follow them there (GfxDeviceWorker).
        m_LastReleaseRecording = m_Client.GetRecordingDepth() != 0 ? m_Client.GetRecordingNumber() : 0;
        m_LastReleaseChunkIndex = chunk.chunkIndex;
        m_LastReleaseChunkFrame = chunk.frameAndSide;
    }
    m_VertexStaging.Free();
    m_IndexStaging.Free();
    m_MaxVertices = 0;
    m_MaxIndices = 0;
}

void ThreadedDynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                                              VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount)
{
    if (!m_Client.IsRecordingCommands())
        return Forwarding().DrawChunk(chunk, channelMask, layoutChannelMask, declaration, ranges, rangeCount);

    m_Client.BeforeDrawCall();
    if (ranges == nullptr || rangeCount <= 0)
    {
        // The whole chunk: the last release's, which the render thread has only when it was sent.
        if (!m_LastReleaseSent)
            return;
        ranges = nullptr;
        rangeCount = 0;
    }
    else if (ranges[0].vertexCount == 0)
        return;
    CrossThreadStream* stream = m_Client.GetCommandStream();
    if (stream == nullptr)
        return;
    DynamicGeometryDrawRecord record{};
    record.channelMask = channelMask;
    record.layoutChannelMask = layoutChannelMask;
    record.declaration = AsClientVertexDeclaration(declaration);
    record.chunk = chunk;
    record.rangeCount = static_cast<uint32_t>(rangeCount);
    WriteGfxCmd_DynamicGeometryDrawChunk(*stream, record, ranges);
    stream->WriteSubmitData();
    // A chunk released outside this display list is valid in its frame only: a later call of
    // the list would draw nothing.
    const bool releasedInThisList = m_LastReleaseRecording != 0 && m_LastReleaseRecording == m_Client.GetRecordingNumber() &&
                                    m_LastReleaseChunkIndex == chunk.chunkIndex && m_LastReleaseChunkFrame == chunk.frameAndSide;
    if (m_Client.GetRecordingDepth() != 0 && !releasedInThisList)
        m_Client.MarkRecordingCannotKeep();
}
} // namespace morix
