/*
 * Issues draws that bind no geometry and adds them to the device's frame statistics. Both entry
 * points check capabilities first, then fetch the current device, draw and count. A missing
 * capability or arguments buffer logs an error, while a missing device returns silently; neither
 * is counted.
 */
#include "Runtime/Rendering/Drawing/ProceduralDraws.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
void CountProceduralDraw(GfxDevice& device, int64_t perCounter)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    ++stats.drawCalls;
    ++stats.batches;
    stats.triangles += perCounter;
    stats.batchedPrimitives += perCounter;
    stats.vertices += perCounter;
}
} // namespace

void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    // Counts of 0 or 1 pass without the instancing capability.
    if (instanceCount > 1 && (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireInstancing) == 0)
    {
        MORIX_LOG_ERROR("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->DrawNullGeometry(topology, vertexCount, instanceCount);
    // Widening before multiplying avoids 32-bit overflow: 100000 vertices times 50000 instances is
    // 5 billion.
    CountProceduralDraw(*device, int64_t(vertexCount) * int64_t(instanceCount));
}

void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t argumentsOffset)
{
    const uint32_t needed = kShaderRequireInstancing | kShaderRequireCompute;
    // Comparing with the whole mask demands both capabilities; a non-zero test would accept
    // either.
    if ((GraphicsCapabilitiesInstance().shaderCaps & needed) != needed)
    {
        MORIX_LOG_ERROR("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (arguments == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->DrawNullGeometryIndirect(topology, arguments, argumentsOffset);
    // The real counts are in the arguments buffer, which isn't read here, so 1 is added instead.
    CountProceduralDraw(*device, 1);
}
} // namespace morix
