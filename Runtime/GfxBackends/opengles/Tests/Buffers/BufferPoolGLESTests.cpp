// The frame-fenced GL buffer pool, the constant-buffer set over it and the device's buffer
// writes, on a real llvmpipe context. Each test makes its own pool so that frame numbers start
// from the pool's first frame.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/ConstantBufferSetGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests drive a pool through Acquire, MarkUsed, Release and AdvanceFrame and read the result
// from its counters and from the identity of the buffers it hands back. A released buffer goes
// straight to its usage's free list if its last frame is complete, and waits as pending if not;
// AdvanceFrame moves the completed frame on, by fences or by a fixed distance, and trims. The
// constant-buffer set draws its GL buffers from such a pool at Flush, so the same frame rule
// decides whether it may write in place. The last test goes through the device's own buffers
// instead.
class BufferPoolGLESTest : public test::GLDeviceTest
{
protected:
    GLApi& Api() { return m_Device->GetGLApi(); }
};

// One free buffer of freeSize is put in the pool, then request is asked for. resultSize is the
// size of the buffer that comes back: the old one's if it is reused, else that of the new one.
struct ReuseCase
{
    const char* name;
    uint64_t freeSize;
    int freeUsage;
    uint64_t request;
    int requestUsage;
    bool reused;
    uint64_t resultSize;
};

TEST_F(BufferPoolGLESTest, AcquireReusesFreeBuffersWithinTheBound)
{
    // The minimum size is applied before the bound: a request for 40 counts as 64 and takes the
    // 64-byte buffer, which 3/2 x 40 = 60 would have refused. The compute row with 128 and 100
    // lies within 150 and is still refused, so that usage asks for equality.
    const ReuseCase cases[] = {
        {"140 <= 3/2 x 100", 140, 1, 100, 1, true, 140},
        {"151 > 3/2 x 100", 151, 1, 100, 1, false, 100},
        {"minimum size made for 10 bytes, taken for 40", 10, 8, 40, 8, true, 64},
        {"small requests reach the minimum size", 64, 8, 1, 8, true, 64},
        {"smaller free buffer never fits", 90, 1, 100, 1, false, 100},
        {"compute takes an exact fit", 128, 9, 128, 9, true, 128},
        {"compute refuses a larger one", 128, 9, 100, 9, false, 100},
        {"compute is not rounded to the minimum", 8, 9, 4, 9, false, 4},
        {"lists are per usage", 140, 2, 100, 1, false, 100},
    };
    for (const ReuseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A pool per case, so that a buffer left free by one row cannot satisfy the next.
        BufferManagerGLES pool(&Api());
        DataBufferGLES* first = pool.Acquire(c.freeSize, c.freeUsage, false);
        pool.Release(first);
        // Nothing marked the buffer used, so it is free at once, without a frame going by. The
        // second Acquire depends on that.
        ASSERT_EQ(pool.GetFreeCount(c.freeUsage), 1u);
        DataBufferGLES* second = pool.Acquire(c.request, c.requestUsage, false);
        EXPECT_EQ(second == first, c.reused);
        EXPECT_EQ(second->GetSize(), c.resultSize);
        pool.Release(second);
    }
}

TEST_F(BufferPoolGLESTest, AcquireTakesTheSmallestFittingBuffer)
{
    BufferManagerGLES pool(&Api());
    // Both sizes are within 3/2 x 100 = 150, so the bound alone does not choose between them.
    DataBufferGLES* large = pool.Acquire(148, 0, false);
    DataBufferGLES* small = pool.Acquire(120, 0, false);
    pool.Release(large);
    pool.Release(small);
    EXPECT_EQ(pool.Acquire(100, 0, false), small);
    EXPECT_EQ(pool.Acquire(100, 0, false), large);
    pool.Release(small);
    pool.Release(large);
    // 148 + 120 = 268: both requests were met from the free list and no third buffer was made.
    EXPECT_EQ(pool.TotalSize(), 268u);
}

TEST_F(BufferPoolGLESTest, ZeroFilledBuffersReadBackZeros)
{
    BufferManagerGLES pool(&Api());
    DataBufferGLES* buffer = pool.Acquire(256, 0, true);
    ASSERT_TRUE(buffer->HasStorage());
    std::vector<uint8_t> bytes(256, 0xAB);
    // The bytes are dirtied first, so zeros read back later can come only from the second
    // Acquire's own fill and not from fresh storage.
    buffer->Upload(0, bytes.size(), bytes.data());
    pool.Release(buffer);
    // 256 is within 3/2 x 200 = 300, so the same buffer returns, larger than asked. Only the 200
    // requested bytes are compared below.
    ASSERT_EQ(pool.Acquire(200, 0, true), buffer);
    void* mapped = nullptr;
    if (Api().GetGLCapabilities().hasMapBufferRange)
        mapped = buffer->Map(0, 200, 0x1); // read
    if (mapped != nullptr)
    {
        const std::vector<uint8_t> zeros(200, 0);
        EXPECT_EQ(std::memcmp(mapped, zeros.data(), zeros.size()), 0);
        buffer->Unmap();
    }
    pool.Release(buffer);
}

TEST_F(BufferPoolGLESTest, BuffersInUseReturnOnlyOnceTheirFrameIsComplete)
{
    BufferManagerGLES pool(&Api());
    // With sync objects off the completed frame depends on the swap count alone, not on how fast
    // the driver works.
    pool.SetUsesSyncObjects(false);
    EXPECT_EQ(pool.GetCurrentFrame(), 4u);
    EXPECT_EQ(pool.GetCompletedFrame(), 0u);
    DataBufferGLES* buffer = pool.Acquire(100, 1, false);
    buffer->MarkUsed();
    pool.Release(buffer);
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    // The buffer made here is not released, so it cannot be the one the last Acquire of this test
    // finds.
    EXPECT_NE(pool.Acquire(100, 1, false), buffer) << "a buffer the GPU may read is not handed out";
    // Without fences the completed frame trails the current one by 4.
    for (int swap = 0; swap < 3; ++swap)
    {
        pool.AdvanceFrame();
        EXPECT_EQ(pool.GetPendingCount(), 1u) << "swap " << swap;
    }
    // The buffer was used in frame 4. The three swaps above complete frames 1 to 3; this one moves
    // to frame 8 and completes 8 - 4 = 4, which frees it.
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetPendingCount(), 0u);
    EXPECT_EQ(pool.Acquire(100, 1, false), buffer);
    pool.Release(buffer);
}

TEST_F(BufferPoolGLESTest, FencesCompleteTheFramesTheGPUFinished)
{
    if (Level().es && Level().major == 2)
        GTEST_SKIP() << "no sync objects";
    BufferManagerGLES pool(&Api());
    DataBufferGLES* buffer = pool.Acquire(100, 1, false);
    buffer->MarkUsed();
    pool.Release(buffer);
    pool.AdvanceFrame(); // fences frame 4
    EXPECT_EQ(pool.GetFenceCount(), 1u);
    EXPECT_EQ(pool.GetCompletedFrame(), 0u);
    // Waits for the GPU, so that frame 4's fence has certainly signalled when the next swap looks
    // at it. Two swaps then complete frame 4, where the fixed distance would take four.
    Api().gl.glFinish();
    pool.AdvanceFrame(); // frame 4's fence has signalled
    EXPECT_EQ(pool.GetCompletedFrame(), 4u);
    EXPECT_EQ(pool.GetFenceCount(), 1u) << "the signalled fence is gone, the new frame has one";
    EXPECT_EQ(pool.GetPendingCount(), 0u);
    EXPECT_EQ(pool.GetFreeCount(1), 1u);
}

TEST_F(BufferPoolGLESTest, TrimAgesLargeBuffersFaster)
{
    BufferManagerGLES pool(&Api());
    pool.SetUsesSyncObjects(false);
    // Stops one frame short of the trim, so that the buffers can be set up with the idle times
    // they will have at frame 60.
    while (pool.GetCurrentFrame() != 59)
        pool.AdvanceFrame();
    struct Aged
    {
        uint64_t size;
        uint32_t idleAtTrim;
        bool kept;
        DataBufferGLES* buffer;
    };
    // Idle times either side of the limits: 600000 bytes go at 9 frames and stay at 8, 1000 bytes
    // stay at 57 and go at 59.
    Aged aged[] = {{600000, 9, false, nullptr}, {600000, 8, true, nullptr}, {1000, 57, true, nullptr}, {1000, 59, false, nullptr}};
    for (Aged& a : aged)
    {
        a.buffer = pool.Acquire(a.size, 0, false);
        // An idle time of 9 gives last use 60 - 9 = 51. The completed frame is 59 - 4 = 55 by now
        // and the four last uses are no later than 52, so Release puts them on the free list and
        // not among the pending.
        a.buffer->SetLastUseFrame(60 - a.idleAtTrim);
    }
    // Released in a loop of their own: done in the loop above, the second 600000 request would get
    // the first one's buffer back.
    for (Aged& a : aged)
        pool.Release(a.buffer);
    ASSERT_EQ(pool.GetFreeCount(0), 4u);
    pool.AdvanceFrame(); // frame 60 trims
    EXPECT_EQ(pool.GetFreeCount(0), 2u);
    EXPECT_EQ(pool.TotalSize(), 601000u);
    // Frame 61 does not trim again.
    for (Aged& a : aged)
        if (a.kept)
            a.buffer->SetLastUseFrame(0);
    // The two survivors now count as 61 frames idle, past either limit, so their staying shows
    // that no trim ran. The other two pointers must not be touched, as the trim has dropped their
    // buffers.
    pool.AdvanceFrame();
    EXPECT_EQ(pool.GetFreeCount(0), 2u);
}

TEST_F(BufferPoolGLESTest, AnInvalidUsageLogsOnceAndIsNotKept)
{
    BufferManagerGLES pool(&Api());
    test::ConsoleCapture console(true);
    DataBufferGLES* buffer = pool.Acquire(100, kDataBufferUsageCount, false);
    ASSERT_NE(buffer, nullptr);
    const std::string text = console.Take();
    const std::string message = "ERROR: Invalid DataBufferGLES usage: 11\n";
    EXPECT_EQ(text.find(message), 0u) << text;
    // The message stands at position 0 and fills the whole text, so neither a repeat nor another
    // line was logged.
    EXPECT_EQ(text.size(), message.size()) << "logged once";
    buffer->Upload(0, 4, "abcd"); // no target: nothing happens
    EXPECT_FALSE(buffer->HasStorage());
    pool.Release(buffer);
    EXPECT_EQ(pool.TotalSize(), 0u);
}

TEST_F(BufferPoolGLESTest, ConstantBufferWritesMarkDirtyOnlyOnChange)
{
    BufferManagerGLES pool(&Api());
    pool.SetUsesSyncObjects(false);
    ConstantBufferSetGLES set;
    set.SetPool(&pool);
    const uint64_t id = ConstantBufferSetGLES::MakeId(32, 7);
    EXPECT_EQ(id, (uint64_t(32) << 32) | 7u);
    // Null data still makes the entry, with the 32 bytes its id asks for. They start as zeros,
    // which the first two writes below rely on.
    const int entry = set.SetData(id, nullptr, 0);
    ASSERT_EQ(entry, 0);
    EXPECT_EQ(set.Find(id), 0);
    EXPECT_EQ(set.Find(ConstantBufferSetGLES::MakeId(16, 7)), -1) << "the size is part of the id";
    EXPECT_EQ(set.GetEntry(0).data.size(), 32u);
    EXPECT_TRUE(set.GetEntry(0).dirty);
    set.Flush(Api());
    EXPECT_FALSE(set.GetEntry(0).dirty);

    const float one = 1.0f, zero = 0.0f;
    const float four[4] = {0, 0, 0, 0};
    struct WriteCase
    {
        const char* name;
        int entry;
        size_t offset;
        const void* data;
        size_t size;
        bool dirties;
    };
    // The rows run in order on one entry, so the zero writes come before the word at 4 becomes 1.
    // The last row offers 16 bytes at 28, of which 32 - 28 = 4 fit; those are zeros already, so
    // nothing is dirtied.
    const WriteCase writes[] = {
        {"same word", entry, 4, &zero, 4, false},
        {"same bytes", entry, 0, four, 16, false},
        {"changed word", entry, 4, &one, 4, true},
        {"past the end", entry, 32, &one, 4, false},
        {"negative entry", -1, 0, &one, 4, false},
        {"entry past the list", 1, 0, &one, 4, false},
        {"cut at the end", entry, 28, four, 16, false},
    };
    for (const WriteCase& w : writes)
    {
        SCOPED_TRACE(w.name);
        set.Write(w.entry, w.offset, w.data, w.size);
        EXPECT_EQ(set.GetEntry(0).dirty, w.dirties);
        // Clears the dirty flag, so that the next row's result is its own.
        set.Flush(Api());
    }
    float stored = 0;
    std::memcpy(&stored, set.GetEntry(0).data.data() + 4, 4);
    EXPECT_EQ(stored, 1.0f);
    set.ReleaseAll();
    EXPECT_EQ(set.GetCount(), 0u);
}

TEST_F(BufferPoolGLESTest, FlushSwapsABufferTheGPUStillReads)
{
    if (Level().es && Level().major == 2)
        GTEST_SKIP() << "no uniform buffers";
    BufferManagerGLES pool(&Api());
    pool.SetUsesSyncObjects(false);
    ConstantBufferSetGLES set;
    set.SetPool(&pool);
    const int entry = set.SetData(ConstantBufferSetGLES::MakeId(16, 3), nullptr, 0);
    set.SetBindingIndex(entry, 2);
    set.Flush(Api());
    DataBufferGLES* first = set.GetEntry(0).buffer;
    ASSERT_NE(first, nullptr);
    // Marks the buffer as read in the current frame. No swap follows, so it stays in use and the
    // changed data has to go into another buffer.
    set.MarkUsed();
    const float value = 2.0f;
    set.Write(entry, 0, &value, 4);
    set.Flush(Api());
    EXPECT_NE(set.GetEntry(0).buffer, first);
    EXPECT_EQ(pool.GetPendingCount(), 1u);
    // Unchanged data is not uploaded again, so the buffer stays.
    DataBufferGLES* second = set.GetEntry(0).buffer;
    // The second buffer is in use too, so its staying rests on the entry not being dirty.
    set.MarkUsed();
    set.Flush(Api());
    EXPECT_EQ(set.GetEntry(0).buffer, second);
    set.ReleaseAll();
}

TEST_F(BufferPoolGLESTest, BufferWritesPastTheEndMapNothing)
{
    for (int mode : {kBufferModeStatic, kBufferModeDynamic, kBufferModeStreamed})
    {
        SCOPED_TRACE(mode);
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = int32_t(kBufferTargetVertex);
        desc.usage = mode;
        desc.stride = 16;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, nullptr);
        ASSERT_NE(buffer, nullptr);
        // 32 + 64 = 96 runs past the 64 bytes. The next two start past the end with nothing to
        // write, and at the end with one byte.
        EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 32, 64), nullptr);
        EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 65, 0), nullptr);
        EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 64, 1), nullptr);
        // 48 + 16 = 64 ends exactly at the buffer's end, which is allowed.
        void* memory = m_Device->BeginBufferWrite(buffer, 48, 16);
        if (mode == kBufferModeStatic && Api().GetGLCapabilities().hasMapBufferRange)
        {
            // Static buffers are not mapped: their callers update them whole.
            EXPECT_EQ(memory, nullptr);
            m_Device->DeleteBuffer(buffer);
            continue;
        }
        ASSERT_NE(memory, nullptr);
        std::memset(memory, 0x11, 16);
        m_Device->EndBufferWrite(buffer, 16);
        m_Device->DeleteBuffer(buffer);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
