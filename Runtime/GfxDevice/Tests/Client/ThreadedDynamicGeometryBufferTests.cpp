// The dynamic geometry buffer of a recording client: the bytes a chunk's release and draw put
// into the stream, what is not sent, what the render thread does with them on the back end's
// own buffer (a lost back end included), and the calls that go to the back end at once while
// the client holds it.
#include "Runtime/GfxDevice/Client/ThreadedDynamicGeometryBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Math/Rect.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct BackendChunk
{
    uint32_t vertexStride = 0;
    uint32_t maxVertices = 0;
    uint32_t indexStride = 0;
    uint32_t maxIndices = 0;
    int32_t topology = -1;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    uint32_t verticesReleased = 0;
    uint32_t indicesReleased = 0;
    bool released = false;
};

struct BackendDraw
{
    int32_t chunk = -1;
    uint32_t channelMask = 0;
    uint32_t layoutChannelMask = 0;
    VertexDeclaration* declaration = nullptr;
    std::vector<DynamicChunkRange> ranges;
};

// The back end's buffer as the render thread fills it: chunks are kept by the number of the
// handle they are taken for, as the device buffers keep a handle of the current frame.
class BackendChunkBuffer final : public DynamicGeometryBuffer
{
public:
    explicit BackendChunkBuffer(GfxDevice* device) : DynamicGeometryBuffer(device, kDynamicGeometryBufferPerChunk, 0, 0) {}

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& outChunk) override
    {
        ++gets;
        if (refuse)
            return false;
        // A later frame's buffer numbers every chunk anew.
        if (renumberFrom >= 0)
            outChunk.chunkIndex = renumberFrom++;
        BackendChunk& chunk = chunks[outChunk.chunkIndex];
        chunk = BackendChunk{vertexStride, maxVertices, indexStride, maxIndices, int32_t(topology), {}, {}, 0, 0, false};
        chunk.vertices.assign(size_t(vertexStride) * maxVertices, 0xCD);
        chunk.indices.assign(size_t(indexStride) * maxIndices, 0xCD);
        outChunk.vertexData = chunk.vertices.empty() ? nullptr : chunk.vertices.data();
        outChunk.indexData = chunk.indices.empty() ? nullptr : chunk.indices.data();
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        BackendChunk& chunk = chunks[handle.chunkIndex];
        chunk.released = true;
        chunk.verticesReleased = verticesWritten;
        chunk.indicesReleased = indicesWritten;
    }
    void DrawChunk(const DynamicGeometryChunkHandle& handle, uint32_t channelMask, uint32_t layoutChannelMask,
                   VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount) override
    {
        BackendDraw& draw = draws.emplace_back();
        draw.chunk = handle.chunkIndex;
        draw.channelMask = channelMask;
        draw.layoutChannelMask = layoutChannelMask;
        draw.declaration = declaration;
        if (ranges != nullptr)
            draw.ranges.assign(ranges, ranges + rangeCount);
    }
    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    bool refuse = false;
    int32_t renumberFrom = -1;
    int gets = 0;
    std::map<int32_t, BackendChunk> chunks;
    std::vector<BackendDraw> draws;
};

// A spy back end with that buffer, a declaration of its own for every key, and a validity the
// test sets.
class ChunkBackend final : public test::SpyGfxDevice
{
public:
    ~ChunkBackend() override { DestroyDynamicGeometryBuffer(); }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        SpyGfxDevice::CreateDynamicGeometryBuffer();
        chunks = MORIX_NEW(BackendChunkBuffer, GetMemoryLabel(), this);
        return chunks;
    }
    VertexDeclaration* GetVertexDeclaration(const VertexDeclarationKey& key) override
    {
        SpyGfxDevice::GetVertexDeclaration(key);
        return reinterpret_cast<VertexDeclaration*>(&declaration);
    }
    bool IsValidState() override
    {
        SpyGfxDevice::IsValidState();
        return valid;
    }

    // Made on the first chunk that reaches the back end; null before.
    BackendChunkBuffer* chunks = nullptr;
    bool valid = true;
    int declaration = 0;
};

// A mode-2 client in front of the back end; its render thread starts when the test replays.
struct RecordingRun
{
    explicit RecordingRun(size_t ringSize = 1u << 20)
    {
        previousOwner = GetBackendGfxDeviceOwnerThread();
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        backend.SetExpectOwnerThread(false);
        SetGfxThreadingMode(kGfxThreadingModeThreaded);
        client = std::make_unique<GfxDeviceClient>(kMemGfxDevice, kGfxDeviceClientPrimary, ringSize);
        client->AttachBackend(&backend);
        backend.ClearCalls();
    }
    ~RecordingRun()
    {
        client.reset();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetBackendGfxDeviceOwnerThread(previousOwner);
    }
    ThreadedDynamicGeometryBuffer& Buffer() { return *static_cast<ThreadedDynamicGeometryBuffer*>(client->GetDynamicGeometryBuffer()); }
    // The bytes the calls in between recorded and the stream position they start at.
    template<class Calls>
    std::vector<uint8_t> Recorded(Calls calls, uint32_t* start = nullptr)
    {
        CrossThreadStream& stream = *client->GetCommandStream();
        const uint32_t from = stream.GetWritePosition();
        calls();
        const uint8_t* bytes = stream.GetReadBuffer();
        if (start != nullptr)
            *start = from;
        return std::vector<uint8_t>(bytes + from, bytes + stream.GetWritePosition());
    }
    // The render thread replays everything recorded so far.
    void Replay()
    {
        if (!started)
            client->StartRenderThread();
        started = true;
        client->FinishRendering();
    }

    ChunkBackend backend;
    std::unique_ptr<GfxDeviceClient> client;
    ThreadId previousOwner{};
    bool started = false;
};

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// Offsets in the recorded bytes of a command starting at stream position `start`: the record
// follows the identifier at the next multiple of 8.
size_t RecordOffset(uint32_t start) { return ((start + 4 + 7) & ~7u) - start; }

// What one release puts into the stream and what the render thread makes of it.
TEST(ThreadedDynamicGeometryBuffer, AReleaseSendsTheWrittenBytesOrNothing)
{
    struct Case
    {
        const char* name;
        uint32_t vertexStride, maxVertices, indexStride, maxIndices, verticesWritten, indicesWritten;
        // What travels: 0 vertices for nothing.
        uint32_t sentVertices, sentIndices;
    };
    const Case cases[] = {
        {"100 vertices of 32 bytes", 32, 100, 2, 0, 100, 0, 100, 0},
        {"1000 asked for, none written", 32, 1000, 2, 0, 0, 0, 0, 0},
        {"indices staged, none written", 16, 4, 2, 6, 4, 0, 0, 0},
        {"vertices and 32-bit indices", 16, 4, 4, 6, 3, 5, 3, 5},
        {"more written than asked for", 8, 4, 2, 0, 9, 0, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingRun run;
        ThreadedDynamicGeometryBuffer& buffer = run.Buffer();
        const std::vector<uint8_t> vertices = Pattern(size_t(c.vertexStride) * c.maxVertices, 3);
        const std::vector<uint8_t> indices = Pattern(size_t(c.indexStride) * c.maxIndices, 101);
        DynamicGeometryChunkHandle chunk;
        uint32_t start = 0;
        const std::vector<uint8_t> bytes = run.Recorded(
            [&] {
                ASSERT_TRUE(buffer.GetChunk(c.vertexStride, c.maxVertices, c.indexStride, c.maxIndices, kPrimitiveLines, chunk));
                ASSERT_NE(chunk.vertexData, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk.vertexData) % 32, 0u) << "staging memory is 32-byte aligned";
                EXPECT_EQ(chunk.indexData != nullptr, c.maxIndices != 0);
                EXPECT_EQ(buffer.GetStagedBytes(), vertices.size() + indices.size());
                std::memcpy(chunk.vertexData, vertices.data(), vertices.size());
                if (chunk.indexData != nullptr)
                    std::memcpy(chunk.indexData, indices.data(), indices.size());
                buffer.ReleaseChunk(chunk, c.verticesWritten, c.indicesWritten);
            },
            &start);
        EXPECT_EQ(buffer.GetStagedBytes(), 0u) << "the staging memory goes at the release";
        if (c.sentVertices == 0)
        {
            EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes sent";
            run.Replay();
            EXPECT_EQ(run.backend.chunks, nullptr) << "no chunk reaches the back end";
            continue;
        }
        ASSERT_EQ(WordAt(bytes, 0), uint32_t(kGfxCmd_DynamicGeometryReleaseChunk));
        const size_t record = RecordOffset(start);
        EXPECT_EQ(WordAt(bytes, record + 0), c.vertexStride);
        EXPECT_EQ(WordAt(bytes, record + 4), c.indexStride);
        EXPECT_EQ(WordAt(bytes, record + 8), c.sentVertices);
        EXPECT_EQ(WordAt(bytes, record + 12), c.sentIndices);
        EXPECT_EQ(WordAt(bytes, record + 16), uint32_t(kPrimitiveLines));
        DynamicGeometryChunkHandle sentHandle;
        std::memcpy(&sentHandle, bytes.data() + record + 24, sizeof(sentHandle));
        EXPECT_EQ(sentHandle.chunkIndex, chunk.chunkIndex);
        EXPECT_EQ(sentHandle.frameAndSide, chunk.frameAndSide);
        // Each part streamed: its size word, then its bytes (one piece under 4096 bytes).
        const size_t vertexBytes = size_t(c.vertexStride) * c.sentVertices;
        size_t at = record + 48;
        EXPECT_EQ(WordAt(bytes, at), vertexBytes);
        ASSERT_LE(at + 4 + vertexBytes, bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at + 4), bytes.begin() + ptrdiff_t(at + 4 + vertexBytes)),
                  std::vector<uint8_t>(vertices.begin(), vertices.begin() + ptrdiff_t(vertexBytes)));
        at += 4 + ((vertexBytes + 3) & ~size_t(3));
        if (c.sentIndices != 0)
        {
            const size_t indexBytes = size_t(c.indexStride) * c.sentIndices;
            EXPECT_EQ(WordAt(bytes, at), indexBytes);
            at += 4 + ((indexBytes + 3) & ~size_t(3));
        }
        EXPECT_EQ(bytes.size(), at) << "nothing else is sent";

        run.Replay();
        ASSERT_NE(run.backend.chunks, nullptr);
        ASSERT_EQ(run.backend.chunks->chunks.count(chunk.chunkIndex), 1u);
        const BackendChunk& got = run.backend.chunks->chunks[chunk.chunkIndex];
        EXPECT_EQ(got.vertexStride, c.vertexStride);
        EXPECT_EQ(got.maxVertices, c.sentVertices) << "the back end's chunk holds exactly what was written";
        EXPECT_EQ(got.maxIndices, c.sentIndices);
        EXPECT_EQ(got.topology, int32_t(kPrimitiveLines));
        EXPECT_TRUE(got.released);
        EXPECT_EQ(got.verticesReleased, c.sentVertices);
        EXPECT_EQ(got.indicesReleased, c.sentIndices);
        EXPECT_EQ(got.vertices, std::vector<uint8_t>(vertices.begin(), vertices.begin() + ptrdiff_t(vertexBytes)));
        EXPECT_EQ(got.indices, std::vector<uint8_t>(indices.begin(), indices.begin() + ptrdiff_t(got.indices.size())));
    }
}

// Which draws are sent, with what, and what the back end's buffer is asked to draw.
TEST(ThreadedDynamicGeometryBuffer, ADrawIsSentUnlessItDrawsNothing)
{
    const DynamicChunkRange two[2] = {{12, 0, 3, 2, 0, 3}, {12, 36, 3, 2, 6, 3}};
    const DynamicChunkRange empty[1] = {{12, 0, 0, 2, 0, 3}};
    struct Case
    {
        const char* name;
        uint32_t verticesWritten;
        const DynamicChunkRange* ranges;
        int rangeCount;
        bool sent;
    };
    const Case cases[] = {
        {"the whole chunk", 6, nullptr, 0, true},
        {"two ranges", 6, two, 2, true},
        {"a range count of 0 is the whole chunk", 6, two, 0, true},
        {"the whole chunk of a release that sent nothing", 0, nullptr, 0, false},
        {"a first range without vertices", 6, empty, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingRun run;
        ThreadedDynamicGeometryBuffer& buffer = run.Buffer();
        VertexDeclarationKey key;
        key.words[0] = 3u << 24;
        VertexDeclaration* declaration = run.client->GetVertexDeclaration(key);
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(buffer.GetChunk(12, 6, 2, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertexData, 1, 72);
        buffer.ReleaseChunk(chunk, c.verticesWritten, 0);
        uint32_t start = 0;
        const std::vector<uint8_t> bytes =
            run.Recorded([&] { buffer.DrawChunk(chunk, 0x81, 0x83, declaration, c.ranges, c.rangeCount); }, &start);
        run.Replay();
        if (!c.sent)
        {
            EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes sent";
            EXPECT_TRUE(run.backend.chunks == nullptr || run.backend.chunks->draws.empty());
            continue;
        }
        const uint32_t rangeCount = c.ranges != nullptr ? uint32_t(c.rangeCount) : 0u;
        ASSERT_EQ(WordAt(bytes, 0), uint32_t(kGfxCmd_DynamicGeometryDrawChunk));
        const size_t record = RecordOffset(start);
        EXPECT_EQ(WordAt(bytes, record + 0), 0x81u);
        EXPECT_EQ(WordAt(bytes, record + 4), 0x83u);
        EXPECT_EQ(WordAt(bytes, record + 40), rangeCount);
        EXPECT_EQ(bytes.size(), record + 48 + 24 * rangeCount);

        ASSERT_NE(run.backend.chunks, nullptr);
        ASSERT_EQ(run.backend.chunks->draws.size(), 1u);
        const BackendDraw& draw = run.backend.chunks->draws[0];
        EXPECT_EQ(draw.chunk, chunk.chunkIndex);
        EXPECT_EQ(draw.channelMask, 0x81u);
        EXPECT_EQ(draw.layoutChannelMask, 0x83u);
        // The client's declaration became the back end's on this first draw.
        EXPECT_EQ(draw.declaration, reinterpret_cast<VertexDeclaration*>(&run.backend.declaration));
        EXPECT_EQ(AsClientVertexDeclaration(declaration)->backend, draw.declaration);
        ASSERT_EQ(draw.ranges.size(), rangeCount);
        for (uint32_t i = 0; i < rangeCount; ++i)
            EXPECT_EQ(std::memcmp(&draw.ranges[i], &c.ranges[i], sizeof(DynamicChunkRange)), 0) << "range " << i;
    }
}

// With the back end lost (as the frame's check found it) the geometry is read and dropped, and
// the commands after it replay; once the back end is back, chunks reach it again.
TEST(ThreadedDynamicGeometryBuffer, ALostBackEndDropsTheBytesAndTheNextCommandsReplay)
{
    RecordingRun run;
    ThreadedDynamicGeometryBuffer& buffer = run.Buffer();
    run.backend.valid = false;
    EXPECT_FALSE(run.client->IsValidState());
    DynamicGeometryChunkHandle lost;
    ASSERT_TRUE(buffer.GetChunk(32, 200, 2, 12, kPrimitiveTriangles, lost));
    std::memset(lost.vertexData, 9, 32 * 200);
    std::memset(lost.indexData, 0, 2 * 12);
    buffer.ReleaseChunk(lost, 200, 12);
    buffer.DrawChunk(lost, 1, 1, nullptr, nullptr, 0);
    run.client->SetViewport(RectInt{1, 2, 30, 40});
    run.Replay();
    EXPECT_TRUE(run.backend.chunks == nullptr || run.backend.chunks->gets == 0) << "no chunk is asked of a lost back end";
    EXPECT_TRUE(run.backend.chunks == nullptr || run.backend.chunks->draws.empty());
    const std::vector<std::string> log = run.backend.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "SetViewport((1,2,30,40))"), log.end()) << testing::PrintToString(log);

    // With the render thread running, the back end is asked where the question stands: the
    // answer is the one noted last, and the chunks recorded after it reach the back end.
    run.backend.valid = true;
    EXPECT_FALSE(run.client->IsValidState());
    DynamicGeometryChunkHandle back;
    ASSERT_TRUE(buffer.GetChunk(32, 3, 2, 0, kPrimitiveTriangles, back));
    std::memset(back.vertexData, 5, 96);
    buffer.ReleaseChunk(back, 3, 0);
    buffer.DrawChunk(back, 1, 1, nullptr, nullptr, 0);
    run.Replay();
    ASSERT_NE(run.backend.chunks, nullptr);
    EXPECT_EQ(run.backend.chunks->chunks[back.chunkIndex].vertices, std::vector<uint8_t>(96, 5));
    ASSERT_EQ(run.backend.chunks->draws.size(), 1u);
    EXPECT_EQ(run.backend.chunks->draws[0].chunk, back.chunkIndex);
    EXPECT_TRUE(run.client->IsValidState());
}

// A chunk's handle is valid in the frame it was taken only. A display list that released the
// chunk it draws is kept: called again (in a later frame, where the back end numbers the chunk
// afresh) it releases the same bytes and draws the chunk they went into. A list that draws a
// chunk released before it began is not kept (a later call would draw nothing); it still draws
// once now. A chunk that sent nothing leaves the list keepable and draws nothing.
TEST(ThreadedDynamicGeometryBuffer, ARecordingKeepsTheChunksItReleasesItself)
{
    struct Case
    {
        const char* name;
        bool releasedInside;
        uint32_t verticesWritten;
        bool kept;
        size_t draws;
    };
    const Case cases[] = {
        {"a chunk released and drawn", true, 3, true, 1},
        {"a chunk released before the recording", false, 3, false, 1},
        {"a chunk released empty", true, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingRun run;
        ThreadedDynamicGeometryBuffer& buffer = run.Buffer();
        DynamicGeometryChunkHandle chunk;
        const auto release = [&] {
            ASSERT_TRUE(buffer.GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk));
            std::memset(chunk.vertexData, 6, 48);
            buffer.ReleaseChunk(chunk, c.verticesWritten, 0);
        };
        if (!c.releasedInside)
            release();
        ASSERT_TRUE(run.client->BeginRecording());
        run.client->SetViewport(RectInt{0, 0, 8, 8});
        if (c.releasedInside)
            release();
        buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        GfxDisplayList* list = nullptr;
        EXPECT_EQ(run.client->EndRecording(&list, nullptr), c.kept);
        EXPECT_EQ(list != nullptr, c.kept);
        run.Replay();
        const size_t drawn = run.backend.chunks != nullptr ? run.backend.chunks->draws.size() : 0u;
        EXPECT_EQ(drawn, c.draws);
        if (list == nullptr)
            continue;
        if (c.draws != 0)
        {
            // The next frame: the back end gives the release a chunk of another number.
            run.backend.chunks->renumberFrom = 500;
            list->Replay(nullptr);
            run.Replay();
            ASSERT_EQ(run.backend.chunks->draws.size(), 2u);
            EXPECT_EQ(run.backend.chunks->draws[1].chunk, 500);
            EXPECT_EQ(run.backend.chunks->chunks[500].vertices, std::vector<uint8_t>(48, 6));
            // And the frame after that: the list's draw follows its release again.
            list->Replay(nullptr);
            run.Replay();
            ASSERT_EQ(run.backend.chunks->draws.size(), 3u);
            EXPECT_EQ(run.backend.chunks->draws[2].chunk, 501);
        }
        list->Release();
    }
}

// A chunk many times larger than the command ring passes while the render thread reads.
TEST(ThreadedDynamicGeometryBuffer, AChunkLargerThanTheRingStreamsThrough)
{
    RecordingRun run(16384);
    run.Replay();
    ThreadedDynamicGeometryBuffer& buffer = run.Buffer();
    const std::vector<uint8_t> vertices = Pattern(size_t(48) * 4000, 17);
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(buffer.GetChunk(48, 4000, 2, 0, kPrimitiveTriangles, chunk));
    std::memcpy(chunk.vertexData, vertices.data(), vertices.size());
    buffer.ReleaseChunk(chunk, 4000, 0);
    run.Replay();
    ASSERT_NE(run.backend.chunks, nullptr);
    EXPECT_EQ(run.backend.chunks->chunks[chunk.chunkIndex].vertices, vertices);
}

// While the client holds the back end it does not record: chunks come from the back end's own
// buffer at once, and the draw names the back end's declaration.
TEST(ThreadedDynamicGeometryBuffer, WhileTheClientHoldsTheBackEndChunksAreTheBackEndsOwn)
{
    RecordingRun run;
    ThreadedDynamicGeometryBuffer& buffer = run.Buffer();
    VertexDeclarationKey key;
    key.words[0] = 2u << 24;
    VertexDeclaration* declaration = run.client->GetVertexDeclaration(key);
    run.client->AcquireThreadOwnership();
    DynamicGeometryChunkHandle chunk;
    const std::vector<uint8_t> bytes = run.Recorded([&] {
        ASSERT_TRUE(buffer.GetChunk(16, 3, 2, 0, kPrimitiveTriangles, chunk));
        std::memset(chunk.vertexData, 4, 48);
        buffer.ReleaseChunk(chunk, 3, 0);
        buffer.DrawChunk(chunk, 1, 3, declaration, nullptr, 0);
    });
    EXPECT_EQ(buffer.GetStagedBytes(), 0u);
    ASSERT_NE(run.backend.chunks, nullptr);
    EXPECT_EQ(run.backend.chunks->gets, 1);
    EXPECT_EQ(run.backend.chunks->chunks[chunk.chunkIndex].vertices, std::vector<uint8_t>(48, 4)) << "written in place";
    ASSERT_EQ(run.backend.chunks->draws.size(), 1u);
    EXPECT_EQ(run.backend.chunks->draws[0].declaration, reinterpret_cast<VertexDeclaration*>(&run.backend.declaration));
    run.client->ReleaseThreadOwnership();
    // Only the hand-over of the back end was recorded.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        EXPECT_NE(WordAt(bytes, at), uint32_t(kGfxCmd_DynamicGeometryReleaseChunk));
        EXPECT_NE(WordAt(bytes, at), uint32_t(kGfxCmd_DynamicGeometryDrawChunk));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
