/*
 * Checks how a graphics device maps, fills, ends and releases the memory that geometry jobs write,
 * using real worker threads and a recording device. Range jobs receive pointers from
 * BeginBufferWrite and are ended by job index or fence; dynamic jobs share one chunk per schedule
 * call, which stays pending until it is released. The fills bump an atomic counter as their last
 * step, and the recording buffer writes that counter into its event text at each release, so one
 * string comparison proves both order and waiting. The job structs live on the test's stack, so
 * their jobs must finish before they leave scope.
 */
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A dynamic geometry buffer that hands out real memory and writes down every chunk it grants and
// every release, with how many fills had finished at the time of the release.
class RecordingDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    // The arguments of one GetChunk call, kept in call order, so a test can check the strides and
    // counts that the scheduler worked out from its records.
    struct Grant
    {
        uint32_t vertexStride, vertexCount, indexStride, indexCount;
        GfxPrimitiveType topology;
    };

    // The counter is borrowed, not owned, and is read at every release, so it must outlive this
    // buffer.
    RecordingDynamicGeometryBuffer(GfxDevice* device, const std::atomic<int>* finishedFills)
        : DynamicGeometryBuffer(device, kDynamicGeometryBufferPerChunk, 0, 0)
        , m_FinishedFills(finishedFills)
    {
    }

    // Grants every request and numbers it from 1, since the event is written after the push: the
    // first call logs "get 1". The memory starts as 0xCD, so bytes that no fill touched can be
    // told from filled ones.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& outChunk) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Grants.push_back({vertexStride, maxVertices, indexSize, maxIndices, topology});
        m_Events.push_back("get " + std::to_string(m_Grants.size()));
        MakeChunkHandle(outChunk, *this);
        // The second emplace_back must not invalidate this reference, nor may later grants move
        // earlier blocks. A deque guarantees both when it grows at its end.
        std::vector<uint8_t>& vertices = m_Memory.emplace_back(size_t(vertexStride) * maxVertices, uint8_t(0xCD));
        std::vector<uint8_t>& indices = m_Memory.emplace_back(size_t(indexSize) * maxIndices, uint8_t(0xCD));
        // A kind with a stride or count of 0 gives an empty vector, whose data() is not required
        // to be null, so null is set explicitly.
        outChunk.vertexData = vertices.empty() ? nullptr : vertices.data();
        outChunk.indexData = indices.empty() ? nullptr : indices.data();
        return true;
    }
    // Logs the counts together with the fills finished at this moment, as in "release 3 6 after 3
    // fills". The chunk's memory is kept, which lets a test compare its bytes after the release.
    void ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back("release " + std::to_string(verticesWritten) + " " + std::to_string(indicesWritten) + " after " +
                           std::to_string(m_FinishedFills->load()) + " fills");
        m_ReleasedVertexData.push_back(chunk.vertexData);
        m_ReleaseThreads.push_back(std::this_thread::get_id());
    }

    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    // Returns a copy made under the lock, as the two getters below do, so the caller can go
    // through it while another thread is still recording.
    std::vector<Grant> Grants()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Grants;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    std::vector<std::thread::id> ReleaseThreads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_ReleaseThreads;
    }

private:
    const std::atomic<int>* m_FinishedFills;
    // Guards the records below, because in the native jobs mode a release can arrive from a job
    // worker while the test's thread is reading.
    std::mutex m_Mutex;
    std::vector<Grant> m_Grants;
    std::vector<std::string> m_Events;
    std::vector<void*> m_ReleasedVertexData;
    std::vector<std::thread::id> m_ReleaseThreads;
    // Holds two blocks per grant, vertices then indices, until the buffer is destroyed.
    std::deque<std::vector<uint8_t>> m_Memory;
};

// The spy with mappable buffers (or, when told, mappings that fail as on the null device) and the
// recording dynamic buffer.
class GeometrySpy : public test::SpyGfxDevice
{
public:
    // Ending comes first because it can still release a pending chunk into the dynamic buffer, and
    // running fills write into m_Storage. Both steps belong in this destructor: once the base
    // destructor runs, the overrides and members of this class are gone, including the counter
    // that the buffer reads.
    ~GeometrySpy() override
    {
        EndAllGeometryJobs();
        DestroyDynamicGeometryBuffer();
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // Logged before the failure check, so a mapping that fails is still recorded as a call.
        test::SpyGfxDevice::BeginBufferWrite(buffer, offset, size);
        if (m_FailMappings)
            return nullptr;
        // Each mapping gets its own zeroed block, long enough to hold the offset as well: offset
        // 32 with size 25 allocates 57 bytes and returns the address of byte 32. Two mappings of
        // one buffer therefore never share bytes, and the deque keeps earlier pointers valid.
        std::vector<uint8_t>& storage = m_Storage.emplace_back(offset + size, uint8_t(0));
        return storage.data() + offset;
    }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        // Called for its log entry, which lets a test prove that no dynamic buffer was ever
        // created; the result is not used.
        test::SpyGfxDevice::CreateDynamicGeometryBuffer();
        return MORIX_NEW(RecordingDynamicGeometryBuffer, GetMemoryLabel(), this, &finishedFills);
    }
    // The cast holds because the override above creates the buffer as this type.
    RecordingDynamicGeometryBuffer& Recording() { return *static_cast<RecordingDynamicGeometryBuffer*>(GetDynamicGeometryBuffer()); }
    // The calls named, without those of the dynamic buffer's creation.
    std::vector<std::string> CallsNamed(const std::string& name)
    {
        std::vector<std::string> matching;
        // Searching backwards from position 0 can match only at the start of the entry, and the
        // added parenthesis keeps a name from matching a longer one that begins with it.
        for (const std::string& entry : Log())
            if (entry.rfind(name + "(", 0) == 0)
                matching.push_back(entry);
        return matching;
    }

    bool m_FailMappings = false;
    // Shared by the fills, which raise it, and the recording buffer, which reads it. It counts
    // across all dynamic jobs of one device, so a second job of four fills ends at 8.
    std::atomic<int> finishedFills{0};

private:
    std::deque<std::vector<uint8_t>> m_Storage;
};

// Two job workers, the device owned by the test's thread.
class GeometryJobs : public testing::Test
{
protected:
    void SetUp() override
    {
        // The override has to be in place while the job system starts, as three processors give
        // the two workers asserted below. It is set back to 0 right after, so it does not carry
        // over into later code.
        SetOnlineProcessorCountOverride(3);
        InitializeJobSystem();
        SetOnlineProcessorCountOverride(0);
        ASSERT_EQ(GetJobWorkerCount(), 2);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        m_SavedMode = GetGfxThreadingMode();
    }
    void TearDown() override
    {
        // The threading mode is global state that some tests change, so it is put back for the
        // next test.
        SetGfxThreadingMode(m_SavedMode);
        StopJobWorkers();
        ShutdownJobSystem();
    }
    GfxThreadingMode m_SavedMode = kGfxThreadingModeDirect;
};

// ---- Buffer-range jobs.

struct RangeJob
{
    GeometryJobOutput output; // first: the fill function receives this address
    // Vertex bytes receive this value and index bytes the value plus one, so the two ranges cannot
    // be mistaken for each other.
    uint8_t value = 0;
    // When set, the fill spins until the flag turns true, which lets a test hold the job open;
    // null means it runs straight through.
    std::atomic<bool>* release = nullptr;
    std::atomic<int>* fills = nullptr;
    // A plain bool is enough: it is written before the counter is raised and read after the raised
    // counter has been seen.
    bool sawNullVertices = false;
};

void FillRange(void* data)
{
    RangeJob& job = *static_cast<RangeJob*>(data);
    if (job.release != nullptr)
        while (!job.release->load())
            std::this_thread::yield();
    if (job.output.vertexData != nullptr)
        std::memset(job.output.vertexData, job.value, job.output.vertexBytes);
    else
        job.sawNullVertices = true;
    if (job.output.indexData != nullptr)
        std::memset(job.output.indexData, job.value + 1, job.output.indexBytes);
    // Raised last, so a thread that sees the new count also sees the bytes written above and knows
    // the job struct is no longer touched.
    if (job.fills != nullptr)
        job.fills->fetch_add(1);
}

// Supplies four distinct addresses, for n from 0 to 3, that serve as buffer identities. The bytes
// themselves come from the spy's own storage.
GfxBuffer* FakeBuffer(int n)
{
    static GfxBuffer buffers[4];
    return &buffers[n];
}

TEST_F(GeometryJobs, RangesAreMappedFilledAndEndedWithTheirByteCounts)
{
    GeometrySpy device;
    RangeJob jobs[3];
    GeometryJobData data[3];
    for (int i = 0; i < 3; ++i)
    {
        jobs[i].value = static_cast<uint8_t>(0x10 * (i + 1));
        data[i].jobIndex = static_cast<uint32_t>(i + 1) | 0x05000000u; // a fence's generation bits are ignored
        data[i].output = &jobs[i].output;
        data[i].vertexBuffer = FakeBuffer(0);
        data[i].vertexOffset = 32u * i;
        // The lengths 24, 25 and 26 differ so that each job can be recognised in the log, where
        // the buffer appears merely as "ptr".
        data[i].vertexBytes = 24 + i;
        data[i].indexBuffer = i == 1 ? nullptr : FakeBuffer(1);
        data[i].indexOffset = 4;
        data[i].indexBytes = 6;
    }
    device.ScheduleGeometryJobs(&FillRange, data, 3);
    // Three vertex ranges and two index ranges, since the middle job has no index buffer.
    EXPECT_EQ(device.CallsNamed("BeginBufferWrite").size(), 5u);
    // Entries are addressed by job index, so a highest index of 3 needs four of them, counting
    // entry 0, which no job uses here.
    EXPECT_EQ(device.GetGeometryJobTasks().GetEntryCount(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(device.GetGeometryJobTasks().IsJobMapped(static_cast<uint32_t>(i + 1)));

    // Index 2 is jobs[1]: 25 vertex bytes and no indices, hence a single unmapping. The wait for
    // the fill happens inside this call, which is why the bytes can be read straight afterwards.
    device.GetGeometryJobTasks().EndGeometryJob(device, 2);
    EXPECT_EQ(device.CallsNamed("EndBufferWrite"), (std::vector<std::string>{"EndBufferWrite(ptr, 25)"}));
    const uint8_t* vertices = static_cast<const uint8_t*>(jobs[1].output.vertexData);
    ASSERT_NE(vertices, nullptr);
    for (uint32_t b = 0; b < 25; ++b)
        ASSERT_EQ(vertices[b], 0x20) << "the fill had finished before its range was ended";
    EXPECT_EQ(jobs[1].output.indexData, nullptr);
    EXPECT_FALSE(device.GetGeometryJobTasks().IsJobMapped(2));

    device.ClearCalls();
    device.GetGeometryJobTasks().EndAllGeometryJobs(device);
    // Entries end in ascending index, vertices before indices within each. Job 2 adds nothing
    // because it has already been ended.
    EXPECT_EQ(device.CallsNamed("EndBufferWrite"), (std::vector<std::string>{"EndBufferWrite(ptr, 24)", "EndBufferWrite(ptr, 6)",
                                                                             "EndBufferWrite(ptr, 26)", "EndBufferWrite(ptr, 6)"}));
    for (int i : {0, 2})
    {
        const uint8_t* indices = static_cast<const uint8_t*>(jobs[i].output.indexData);
        for (uint32_t b = 0; b < 6; ++b)
            ASSERT_EQ(indices[b], jobs[i].value + 1);
    }
}

TEST_F(GeometryJobs, AJobIndexOfAThousandGrowsTheEntriesToOneThousandAndOne)
{
    RangeJob job; // outlives the device, whose end waits for the unmapped job
    GeometrySpy device;
    device.m_FailMappings = true;
    GeometryJobData data;
    data.jobIndex = 1000;
    data.output = &job.output;
    // The entries must grow to cover indices 0 to 1000 even though this job has no buffers and
    // maps nothing.
    device.GetGeometryJobTasks().ScheduleGeometryJobs(device, &FillRange, &data, 1, nullptr);
    EXPECT_EQ(device.GetGeometryJobTasks().GetEntryCount(), 1001u);
    device.EndAllGeometryJobs();
}

// The null device maps nothing: the job still runs, with null pointers and sizes 0, and its entry
// holds no buffer, so ending it calls nothing on the device and does not wait.
TEST_F(GeometryJobs, FailedMappingsGiveNullPointersAndEndingWaitsForNothing)
{
    GeometrySpy device;
    device.m_FailMappings = true;
    std::atomic<bool> release{false};
    std::atomic<int> fills{0};
    RangeJob job;
    job.release = &release;
    job.fills = &fills;
    // Starts as non-null so that the check for null below proves the schedule call wrote the
    // field.
    job.output.vertexData = &job; // overwritten by the schedule
    GeometryJobData data;
    data.jobIndex = 3;
    data.output = &job.output;
    data.vertexBuffer = FakeBuffer(0);
    data.vertexBytes = 64;
    data.indexBuffer = FakeBuffer(1);
    data.indexBytes = 12;
    device.GetGeometryJobTasks().ScheduleGeometryJobs(device, &FillRange, &data, 1, nullptr);
    EXPECT_EQ(job.output.vertexData, nullptr);
    EXPECT_EQ(job.output.indexData, nullptr);
    EXPECT_EQ(job.output.vertexBytes, 0u);
    EXPECT_EQ(job.output.indexBytes, 0u);
    EXPECT_FALSE(device.GetGeometryJobTasks().IsJobMapped(3));

    device.ClearCalls();
    // The job is let go a while later; an end that waited would return only after its fill.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release.store(true);
    });
    // The fill cannot finish before the flag is set about 300 ms from now, so a count still at 0
    // after this call shows that it returned without waiting.
    device.GetGeometryJobTasks().EndGeometryJob(device, 3);
    EXPECT_EQ(fills.load(), 0) << "ending the job did not wait for it";
    EXPECT_TRUE(device.CallsNamed("EndBufferWrite").empty());
    releaser.join();
    // The job, its flag and its counter are declared after the device and die before it, so the
    // test must see the fill finish before it leaves the scope.
    while (fills.load() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(job.sawNullVertices);
}

TEST_F(GeometryJobs, WrappedBuffersAreMappedThroughTheirBackEndBuffer)
{
    GeometrySpy device;
    RangeJob job;
    GeometryJobData data;
    data.jobIndex = 1;
    data.output = &job.output;
    data.vertexBuffer = FakeBuffer(2);
    data.vertexBytes = 8;
    // The last argument turns a wrapper into the buffer to be mapped. This one answers only for
    // the buffer handed over in the job data and gives null for any other pointer.
    device.GetGeometryJobTasks().ScheduleGeometryJobs(device, &FillRange, &data, 1,
                                                      [](GfxBuffer* wrapper) { return wrapper == FakeBuffer(2) ? FakeBuffer(3) : nullptr; });
    EXPECT_EQ(device.CallsNamed("BeginBufferWrite").size(), 1u);
    device.GetGeometryJobTasks().EndGeometryJob(device, 1);
    ASSERT_EQ(device.Calls().back().name, "EndBufferWrite");
}

// The device's operations go through its fences: a fence ends its job once, a stale one nothing.
TEST_F(GeometryJobs, TheDeviceEndsAJobOnlyThroughAValidFence)
{
    GeometrySpy device;
    const uint32_t fence = device.CreateGeometryJobFence();
    ASSERT_NE(fence, 0u);
    RangeJob job;
    GeometryJobData data;
    data.jobIndex = fence;
    data.output = &job.output;
    data.vertexBuffer = FakeBuffer(0);
    data.vertexBytes = 4;
    device.ScheduleGeometryJobs(&FillRange, &data, 1);
    // Adding 1 << 24 leaves the low 24 bits, the slot, unchanged and alters just the generation
    // above them, so the fence names the right slot but is stale.
    device.EndGeometryJob(fence + (1u << 24)); // another generation of the slot
    EXPECT_TRUE(device.CallsNamed("EndBufferWrite").empty());
    device.EndGeometryJob(fence);
    EXPECT_EQ(device.CallsNamed("EndBufferWrite").size(), 1u);
    EXPECT_FALSE(device.IsGeometryJobFenceValid(fence));
    // The first end made the fence invalid, so repeating it must leave the count of unmappings at
    // 1.
    device.EndGeometryJob(fence);
    EXPECT_EQ(device.CallsNamed("EndBufferWrite").size(), 1u);
}

// ---- Dynamic geometry jobs.

struct DynamicJob
{
    DynamicGeometryJobData head; // first: the functions receive this block
    // Four is the most any test here uses. Each test points head.records at this array before
    // scheduling.
    DynamicGeometryJobRecord records[4];
    std::atomic<int>* fills = nullptr;
    std::atomic<int> combines{0};
    std::atomic<int> finishes{0};
    // Tells whether the finish step was handed a fence for scheduled work; it stays false when the
    // fills ran in place or did not run at all.
    bool finishFenceSet = false;
};

// Each record's vertex block is filled with the record's number, its indices with the number + 0x40.
void FillDynamic(void* data, uint32_t index)
{
    DynamicJob& job = *static_cast<DynamicJob*>(data);
    const DynamicGeometryJobRecord& record = job.records[index];
    // Records without memory of a kind carry a null pointer, so each kind is checked on its own.
    if (record.vertexData != nullptr)
        std::memset(record.vertexData, int(index + 1), size_t(record.vertexCount) * record.vertexStride);
    if (record.indexData != nullptr)
        std::memset(record.indexData, int(index + 0x41), size_t(record.indexCount) * record.indexStride);
    // Makes the fill slow enough that a release which failed to wait would log a count that is too
    // low.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    job.fills->fetch_add(1);
}
void CombineDynamic(void* data) { static_cast<DynamicJob*>(data)->combines.fetch_add(1); }
// The tests expect this step to have run by the time the schedule call returns, whereas the
// combine step may still be outstanding until the chunk is released.
void FinishDynamic(void* data, const JobGroupHandle& fence)
{
    DynamicJob& job = *static_cast<DynamicJob*>(data);
    job.finishes.fetch_add(1);
    job.finishFenceSet = fence.IsSet();
}

void SetRecord(DynamicJob& job, int i, uint32_t vertexCount, uint32_t vertexStride, uint32_t indexCount, uint32_t indexStride)
{
    // Resets the whole record first, so no pointer from an earlier use remains.
    job.records[i] = DynamicGeometryJobRecord();
    job.records[i].vertexCount = vertexCount;
    job.records[i].vertexStride = vertexStride;
    job.records[i].indexCount = indexCount;
    job.records[i].indexStride = indexStride;
}

// Strides 12 and 16 share a chunk stride of 48. Worked by hand: record 0 takes bytes 0..59, record
// 1 starts at 64 (the multiple of 16 after 60) and ends at 112, record 2 (no vertices) rounds the
// total up to 120: 3 chunk vertices. Indices: strides 2 and 4 give 4; 12 bytes, then 12..23: 6 units.
TEST_F(GeometryJobs, DynamicRecordsShareOneChunkAtTheirOwnStrideMultiples)
{
    GeometrySpy device;
    DynamicJob job;
    job.head.records = job.records;
    job.fills = &device.finishedFills;
    SetRecord(job, 0, 5, 12, 6, 2);
    SetRecord(job, 1, 3, 16, 3, 4);
    SetRecord(job, 2, 0, 12, 0, 2);
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, &FinishDynamic, &job.head, 3, kPrimitiveLines, chunk);

    RecordingDynamicGeometryBuffer& buffer = device.Recording();
    const std::vector<RecordingDynamicGeometryBuffer::Grant> grants = buffer.Grants();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].vertexStride, 48u);
    // The 120 bytes are two and a half strides of 48, rounded up to 3.
    EXPECT_EQ(grants[0].vertexCount, 3u);
    EXPECT_EQ(grants[0].indexStride, 4u);
    EXPECT_EQ(grants[0].indexCount, 6u);
    EXPECT_EQ(grants[0].topology, kPrimitiveLines);
    ASSERT_NE(chunk.vertexData, nullptr);
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertexData);
    uint8_t* indices = static_cast<uint8_t*>(chunk.indexData);
    EXPECT_EQ(job.records[0].vertexData, vertices);
    EXPECT_EQ(job.records[1].vertexData, vertices + 64);
    EXPECT_EQ(job.records[2].vertexData, nullptr) << "no vertices, no pointer, though the others have memory";
    EXPECT_EQ(job.records[0].indexData, indices);
    EXPECT_EQ(job.records[1].indexData, indices + 12);
    EXPECT_EQ(job.records[2].indexData, nullptr);
    EXPECT_EQ(job.finishes.load(), 1);
    EXPECT_TRUE(job.finishFenceSet);

    // Waits for the fills and the combine step before releasing. The count is 3 because the record
    // without vertices or indices still gets its fill call.
    device.GetGeometryJobTasks().ReleasePendingChunk(device);
    EXPECT_EQ(buffer.Events(), (std::vector<std::string>{"get 1", "release 3 6 after 3 fills"}));
    EXPECT_EQ(job.combines.load(), 1);
    EXPECT_FALSE(device.GetGeometryJobTasks().HasPendingChunk());
    // Covers the whole chunk, 3 times 48 bytes. The gap at 60 to 63 and the tail from 112 must
    // still hold 0xCD, which shows that no fill wrote beyond its own block.
    for (int b = 0; b < 144; ++b)
    {
        const uint8_t expected = b < 60 ? 1 : (b >= 64 && b < 112 ? 2 : 0xCD);
        ASSERT_EQ(vertices[b], expected) << "vertex byte " << b;
    }
    for (int b = 0; b < 24; ++b)
        ASSERT_EQ(indices[b], b < 12 ? 0x41 : 0x42) << "index byte " << b;
}

// In both the ordinary and the graphics-jobs modes a second schedule releases the first chunk,
// after all of its fills, before it takes its own.
TEST_F(GeometryJobs, ThePendingChunkIsReleasedBeforeTheNextOneInBothModes)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeThreaded, kGfxThreadingModeLegacyJobs})
    {
        SCOPED_TRACE("threading mode " + std::to_string(int(mode)));
        SetGfxThreadingMode(mode);
        GeometrySpy device;
        DynamicJob first;
        DynamicJob second;
        for (DynamicJob* job : {&first, &second})
        {
            job->head.records = job->records;
            job->fills = &device.finishedFills;
            // Four records of 4 vertices with stride 8 make 128 bytes, or 16 chunk vertices and no
            // indices, which gives the "release 16 0" below.
            for (int i = 0; i < 4; ++i)
                SetRecord(*job, i, 4, 8, 0, 2);
        }
        DynamicGeometryChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, nullptr, &first.head, 4, kPrimitiveTriangles, chunk);
        EXPECT_TRUE(device.GetGeometryJobTasks().HasPendingChunk());
        device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, nullptr, &second.head, 4, kPrimitiveTriangles, chunk);
        RecordingDynamicGeometryBuffer& buffer = device.Recording();
        EXPECT_EQ(buffer.Events(), (std::vector<std::string>{"get 1", "release 16 0 after 4 fills", "get 2"}));
        // Both jobs are declared after the device and destroyed before it, so the second must be
        // finished here and not in the device's destructor.
        device.EndAllGeometryJobs();
        EXPECT_EQ(buffer.Events().back(), "release 16 0 after 8 fills");
        EXPECT_FALSE(device.GetGeometryJobTasks().HasPendingChunk());
        EXPECT_EQ(first.combines.load() + second.combines.load(), 2);
    }
}

// Outside the native graphics-jobs mode the thread that drives the device releases every chunk
// itself, the legacy jobs mode too: there the render thread alone drives the back end, whose
// buffer writes (an OpenGL context's unmap) end only on that thread; a release job on a worker
// left the buffer mapped for good. In the native mode a job releases each chunk after its fills.
TEST_F(GeometryJobs, TheDevicesThreadReleasesTheChunksOutsideTheNativeJobsMode)
{
    struct Case
    {
        GfxThreadingMode mode;
        // When false, the releasing thread is not checked; the order of events still is.
        bool releasedHere;
    };
    for (const Case& row : {Case{kGfxThreadingModeThreaded, true}, Case{kGfxThreadingModeLegacyJobs, true},
                            Case{kGfxThreadingModeNativeJobs, false}})
    {
        SCOPED_TRACE("threading mode " + std::to_string(int(row.mode)));
        SetGfxThreadingMode(row.mode);
        GeometrySpy device;
        constexpr int kRounds = 12;
        std::deque<DynamicJob> jobs(kRounds);
        DynamicGeometryChunkHandle chunk;
        for (DynamicJob& job : jobs)
        {
            job.head.records = job.records;
            job.fills = &device.finishedFills;
            for (int i = 0; i < 4; ++i)
                SetRecord(job, i, 4, 8, 0, 2);
            device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, nullptr, &job.head, 4, kPrimitiveTriangles, chunk);
        }
        // The last chunk has no following schedule to release it, so without this call its release
        // event would be absent.
        device.EndAllGeometryJobs();
        RecordingDynamicGeometryBuffer& buffer = device.Recording();
        const std::vector<std::string> events = buffer.Events();
        ASSERT_EQ(events.size(), size_t(2 * kRounds));
        for (int round = 0; round < kRounds; ++round)
        {
            EXPECT_EQ(events[size_t(2 * round)], "get " + std::to_string(round + 1));
            // Round 0 expects 4 fills and round 11 expects 48. The exact number means that all
            // fills of a round were done and none of the next had finished, in the native jobs
            // mode as well.
            EXPECT_EQ(events[size_t(2 * round + 1)], "release 16 0 after " + std::to_string(4 * (round + 1)) + " fills");
        }
        const std::vector<std::thread::id> threads = buffer.ReleaseThreads();
        ASSERT_EQ(threads.size(), size_t(kRounds));
        if (row.releasedHere)
        {
            for (int round = 0; round < kRounds; ++round)
                EXPECT_EQ(threads[size_t(round)], std::this_thread::get_id()) << "chunk " << round << " released on another thread";
        }
        EXPECT_FALSE(device.GetGeometryJobTasks().HasPendingChunk());
    }
}

// On a queue that has stopped (quitting) nothing is scheduled: the range fills, the dynamic
// fills and their combine, and in the native jobs mode the chunk's release job, run on the
// calling thread, so no mapped range is left unwritten and no chunk unreleased.
TEST_F(GeometryJobs, OnAStoppedQueueTheFillsAndTheReleaseRunHere)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeThreaded, kGfxThreadingModeNativeJobs})
    {
        SCOPED_TRACE("threading mode " + std::to_string(int(mode)));
        SetGfxThreadingMode(mode);
        // Declared before the device, so the queue remains stopped until the device has been
        // destroyed.
        test::ScopedStoppedJobQueue stopped;
        test::LogCapture log;
        GeometrySpy device;
        RangeJob range;
        range.value = 0x30;
        GeometryJobData data;
        data.jobIndex = 1;
        data.output = &range.output;
        data.vertexBuffer = FakeBuffer(0);
        data.vertexBytes = 16;
        device.ScheduleGeometryJobs(&FillRange, &data, 1);
        const uint8_t* vertices = static_cast<const uint8_t*>(range.output.vertexData);
        ASSERT_NE(vertices, nullptr);
        for (uint32_t b = 0; b < 16; ++b)
            ASSERT_EQ(vertices[b], 0x30) << "the range was filled before the schedule returned";
        DynamicJob job;
        job.head.records = job.records;
        job.fills = &device.finishedFills;
        for (int i = 0; i < 4; ++i)
            SetRecord(job, i, 4, 8, 0, 2);
        DynamicGeometryChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, &FinishDynamic, &job.head, 4, kPrimitiveTriangles, chunk);
        // Read without ending anything first: the fills and the combine step have to be complete
        // when the schedule call returns.
        EXPECT_EQ(device.finishedFills.load(), 4);
        EXPECT_EQ(job.combines.load(), 1);
        EXPECT_EQ(job.finishes.load(), 1);
        // Nothing was put on the queue, so there is no job for a fence to refer to.
        EXPECT_FALSE(job.finishFenceSet);
        device.EndAllGeometryJobs();
        EXPECT_EQ(device.Recording().Events(), (std::vector<std::string>{"get 1", "release 16 0 after 4 fills"}));
        EXPECT_FALSE(device.GetGeometryJobTasks().HasPendingChunk());
        EXPECT_TRUE(log.Contains("shut down"));
    }
}

// A kind with a stride of 0 asks for no memory of that kind (its least common multiple is 0);
// when no kind asks for any, no chunk is taken and no fill runs, but the combine step (which owns
// the job data) and the finish step still do.
TEST_F(GeometryJobs, AStrideOfZeroAsksForNoMemoryOfThatKind)
{
    GeometrySpy device;
    DynamicJob job;
    job.head.records = job.records;
    job.fills = &device.finishedFills;
    // The stride of 0 makes the common vertex stride 0 for the whole schedule, so record 1 gets no
    // vertex memory either, despite its 2 vertices of 12 bytes. The indices are unaffected: 3 of 2
    // bytes each.
    SetRecord(job, 0, 4, 0, 3, 2);
    SetRecord(job, 1, 2, 12, 0, 2);
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, &FinishDynamic, &job.head, 2, kPrimitiveTriangles, chunk);
    ASSERT_EQ(device.Recording().Grants().size(), 1u);
    EXPECT_EQ(device.Recording().Grants()[0].vertexStride, 0u);
    EXPECT_EQ(device.Recording().Grants()[0].vertexCount, 0u);
    EXPECT_EQ(device.Recording().Grants()[0].indexCount, 3u);
    EXPECT_EQ(job.records[0].vertexData, nullptr);
    EXPECT_EQ(job.records[1].vertexData, nullptr);
    EXPECT_NE(job.records[0].indexData, nullptr);
    // Must come before the counter is reset below, or late fills of this job would be counted
    // against the next one.
    device.EndAllGeometryJobs();

    DynamicJob empty;
    empty.head.records = empty.records;
    empty.fills = &device.finishedFills;
    SetRecord(empty, 0, 4, 0, 3, 0);
    device.finishedFills.store(0);
    device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, &FinishDynamic, &empty.head, 1, kPrimitiveTriangles, chunk);
    EXPECT_EQ(device.Recording().Grants().size(), 1u) << "no second chunk";
    EXPECT_EQ(device.finishedFills.load(), 0);
    EXPECT_EQ(empty.combines.load(), 1);
    EXPECT_EQ(empty.finishes.load(), 1);
    EXPECT_FALSE(empty.finishFenceSet);
    EXPECT_FALSE(device.GetGeometryJobTasks().HasPendingChunk());
    EXPECT_EQ(chunk.vertexData, nullptr);
}

// Past 32 bits the writes would land outside any chunk the buffer can describe: refused.
TEST_F(GeometryJobs, StridesOrTotalsBeyondThirtyTwoBitsAreRefused)
{
    struct Case
    {
        const char* name;
        uint32_t countA, strideA, countB, strideB;
        const char* message;
    };
    // The strides 65537 and 65539 share no factor, so their least common multiple is their
    // product, 4295229443, which is above 4294967295. In the second case 0x40000000 vertices of 4
    // bytes already make 2^32 bytes before the other record is added.
    const Case cases[] = {
        {"coprime strides", 1, 65537, 1, 65539, "least common multiple exceeds 32 bits"},
        {"byte total", 0x40000000u, 4, 1, 4, "exceed 32 bits"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeometrySpy device;
        DynamicJob job;
        job.head.records = job.records;
        job.fills = &device.finishedFills;
        SetRecord(job, 0, c.countA, c.strideA, 0, 2);
        SetRecord(job, 1, c.countB, c.strideB, 0, 2);
        DynamicGeometryChunkHandle chunk;
        test::LogCapture log;
        device.ScheduleDynamicGeometryJobs(&FillDynamic, &CombineDynamic, &FinishDynamic, &job.head, 2, kPrimitiveTriangles, chunk);
        EXPECT_TRUE(log.Contains(c.message));
        // The refusal comes before the device creates its dynamic buffer, so even the creation
        // call is missing from the log.
        EXPECT_TRUE(device.CallsNamed("CreateDynamicGeometryBuffer").empty()) << "no chunk is asked for";
        EXPECT_EQ(device.finishedFills.load(), 0);
        // Even a refused schedule runs the combine step once, because that step owns the job data.
        EXPECT_EQ(job.combines.load(), 1);
        EXPECT_EQ(job.records[0].vertexData, nullptr);
        EXPECT_FALSE(device.GetGeometryJobTasks().HasPendingChunk());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
