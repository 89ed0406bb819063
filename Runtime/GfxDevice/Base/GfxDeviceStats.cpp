// The device's frame statistics: the record's group operations and the base operations on the
// current record and its saved copy.
#include "Runtime/GfxDevice/Base/GfxDevice.h"

#include <cstring>

#include "Foundation/Time/Clocks.h"

namespace morix
{
// Zeroes the counters only. The screen values, the timing fields and both thread times keep their
// values, so ResetFrameStats does not restart the measured time.
void GfxDeviceStats::ClearCounters()
{
    batches = 0;
    batchedDraws = 0;
    batchedPrimitives = 0;
    batchedVertices = 0;
    drawCalls = 0;
    triangles = 0;
    vertices = 0;
    setPassCalls = 0;
    dynamicBatchingMicroseconds = 0;
    clientCounter = 0;
    clientTotals[0] = 0;
    clientTotals[1] = 0;
    std::memset(furtherCounters, 0, sizeof(furtherCounters));
}

// The two bits are tested independently: a 256-byte upload to a buffer with both set adds 1 and
// 256 to the vertex pair and to the index pair. With neither set, nothing is counted.
void GfxDeviceStats::CountBufferUpload(const GfxBufferDesc& desc, uint64_t bytes)
{
    const uint32_t targetFlags = uint32_t(desc.target);
    if ((targetFlags & 0x1u) != 0)
    {
        furtherCounters[kGfxStatVertexUploads] += 1;
        furtherCounters[kGfxStatVertexUploadBytes] += int64_t(bytes);
    }
    if ((targetFlags & 0x2u) != 0)
    {
        furtherCounters[kGfxStatIndexUploads] += 1;
        furtherCounters[kGfxStatIndexUploadBytes] += int64_t(bytes);
    }
}

// Leaves out the screen values, timing and frameStartTime, so a restore does not move the start of
// a running measurement. A counter added to the record needs a line here and in ClearCounters.
void GfxDeviceStats::CopyDrawStatsFrom(const GfxDeviceStats& other)
{
    batches = other.batches;
    batchedDraws = other.batchedDraws;
    batchedPrimitives = other.batchedPrimitives;
    batchedVertices = other.batchedVertices;
    drawCalls = other.drawCalls;
    triangles = other.triangles;
    vertices = other.vertices;
    setPassCalls = other.setPassCalls;
    dynamicBatchingMicroseconds = other.dynamicBatchingMicroseconds;
    clientCounter = other.clientCounter;
    clientTotals[0] = other.clientTotals[0];
    clientTotals[1] = other.clientTotals[1];
    std::memcpy(furtherCounters, other.furtherCounters, sizeof(furtherCounters));
    mainThreadSeconds = other.mainThreadSeconds;
    renderThreadSeconds = other.renderThreadSeconds;
}

void GfxDevice::SetScreenParams(int width, int height, int colorBytesPerPixel, int depthBytesPerPixel, int backBufferBytesPerPixel)
{
    m_Stats.screenWidth = width;
    m_Stats.screenHeight = height;
    const int given[3] = {colorBytesPerPixel, depthBytesPerPixel, backBufferBytesPerPixel};
    for (int i = 0; i < 3; ++i)
    {
        // A negative size keeps the earlier value; zero is stored.
        if (given[i] >= 0)
            m_Stats.screenBytesPerPixel[i] = given[i];
    }
    const int64_t perPixel =
        int64_t(m_Stats.screenBytesPerPixel[0]) + int64_t(m_Stats.screenBytesPerPixel[1]) + int64_t(m_Stats.screenBytesPerPixel[2]);
    // Widened before multiplying: 16384 x 16384 at 12 bytes is 3221225472, more than a 32-bit int
    // holds.
    m_Stats.screenMemoryBytes = int64_t(width) * int64_t(height) * perPixel;
}

void GfxDevice::ResetFrameStats() { m_Stats.ClearCounters(); }

void GfxDevice::BeginFrameStats()
{
    m_Stats.timing = true;
    m_Stats.frameStartTime = SecondsSinceLaunch();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.timing = false;
    // Adds to the time already recorded, so several begin and end pairs accumulate. The sum is
    // made in double and narrowed once.
    m_Stats.mainThreadSeconds = static_cast<float>(double(m_Stats.mainThreadSeconds) + (SecondsSinceLaunch() - m_Stats.frameStartTime));
}

// There is one saved copy, so a second save replaces the first and saves cannot be nested.
void GfxDevice::SaveDrawStats() { m_SavedStats.CopyDrawStatsFrom(m_Stats); }
void GfxDevice::RestoreDrawStats() { m_Stats.CopyDrawStatsFrom(m_SavedStats); }
void GfxDevice::IncrementSetPassCount() { ++m_Stats.setPassCalls; }
} // namespace morix
