#pragma once
// Draws without a mesh: the vertex program makes the vertices from their ids (and the instance
// ids), directly or with the counts an arguments buffer holds. The script draws and the command
// buffers both draw this way, with the pass they applied; each draw is counted in the device's
// frame statistics.
//
// Threads: the thread that renders, with that thread's device.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// Two or more instances need instancing support ("Can't do instanced Graphics.DrawProcedural").
void DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount);
// Needs instancing and compute ("Can't do indirect Graphics.DrawProcedural") and a buffer
// ("Graphics.DrawProceduralIndirect with invalid buffer").
void DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t argumentsOffset);
} // namespace morix
