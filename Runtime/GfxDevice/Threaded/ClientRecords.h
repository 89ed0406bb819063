#pragma once
// The records a recording client device hands out in place of the back end's objects. A
// command that names such an object carries the record's address; the render thread passes
// the back-end object the record holds, and a creating command stores the back end's result
// there. Each record begins with what callers of the device read (the state description, the
// surface description, the buffer's links and description), so the client can hand the record
// out as the device type itself.
//
// Threads: the recording thread makes and reads a record; the `backend` field is written by
// the render thread while it replays the creating command and read by it afterwards (the
// recorder reads it only after a synchronous command or when it drives the back end itself).

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValues.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
// State objects: the description, padded to 8 bytes, then the back end's state object.
struct ClientBlendState : DeviceBlendState
{
    const DeviceBlendState* backend = nullptr;
};
struct ClientDepthState : DeviceDepthState
{
    const DeviceDepthState* backend = nullptr;
};
struct ClientStencilState : DeviceStencilState
{
    const DeviceStencilState* backend = nullptr;
};
struct ClientRasterState : DeviceRasterState
{
    const DeviceRasterState* backend = nullptr;
};

// A render surface: the shared 32-byte description, then the back end's own record.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceHandle backend = nullptr;
    uint64_t reserved = 0;
};
static_assert(sizeof(ClientRenderSurface) == 48, "the client's render-surface record is 48 bytes");
// offsetof is not portable on a derived record; the base's size says the same.
static_assert(sizeof(RenderSurfaceBase) == 32, "the back-end surface follows the shared 32-byte description");
// The render thread stores a surface's back-end surface when it replays the surface's
// allocation, and points the back-buffer records at the back end's on every display change,
// while the recording thread reads them (to measure the active target, for one): stored with
// release and loaded with acquire ordering, so the reader sees the back end's record as made.
inline RenderSurfaceHandle LoadSurfaceBackend(const ClientRenderSurface& record) { return __atomic_load_n(&record.backend, __ATOMIC_ACQUIRE); }
inline void StoreSurfaceBackend(ClientRenderSurface& record, RenderSurfaceHandle backend)
{
    __atomic_store_n(&record.backend, backend, __ATOMIC_RELEASE);
}

// A buffer: the device's list links and description, the staging memory of a recorded
// BeginBufferWrite (zero outside one), then the back end's buffer.
struct ClientBuffer : GfxBuffer
{
    uint8_t* stagingMemory = nullptr;
    uint64_t stagingOffset = 0;
    uint64_t stagingSize = 0;
    GfxBuffer* backend = nullptr;
};

// A vertex declaration of the shared client cache: the back end's declaration is made on the
// first draw that uses it, from the key.
struct ClientVertexDeclaration
{
    VertexDeclaration* backend = nullptr;
    VertexDeclarationKey key;
};

// Compute objects travel as handles whose object word is the record's address.
struct ClientComputeProgram
{
    ComputeProgramHandle backend;
};
struct ClientConstantBuffer
{
    uint32_t size = 0;
    ConstantBufferHandle backend;
};

// GPU skinning data: a value the record answers, then the back end's object. Callers hold the
// record as the device's GpuSkinningData pointer.
struct ClientGpuSkinningData
{
    uint32_t value = 0;
    GpuSkinningData* backend = nullptr;
};

// Callers hold a client declaration as the device's VertexDeclaration pointer.
inline ClientVertexDeclaration* AsClientVertexDeclaration(VertexDeclaration* declaration)
{
    return reinterpret_cast<ClientVertexDeclaration*>(declaration);
}
inline VertexDeclaration* AsDeviceVertexDeclaration(ClientVertexDeclaration* declaration)
{
    return reinterpret_cast<VertexDeclaration*>(declaration);
}
inline ClientGpuSkinningData* AsClientSkinningData(GpuSkinningData* data) { return reinterpret_cast<ClientGpuSkinningData*>(data); }
inline GpuSkinningData* AsDeviceSkinningData(ClientGpuSkinningData* data) { return reinterpret_cast<GpuSkinningData*>(data); }
inline ComputeProgramHandle AsComputeHandle(ClientComputeProgram* program) { return ComputeProgramHandle{reinterpret_cast<uintptr_t>(program)}; }
inline ClientComputeProgram* AsClientComputeProgram(ComputeProgramHandle handle) { return reinterpret_cast<ClientComputeProgram*>(handle.object); }

// What a call of a display list replays: the recorded commands (ending with
// kGfxCmd_DisplayListEnd) and where the values its calls refresh lie in them. The client's
// list (Client/ClientDisplayList.h) adds how it is called.
//
// A list may call other lists (a frame recorded whole calls the lists of the passes it
// applies): it holds one reference of each list it calls, dropped when it goes, and the replay
// of a call inside a list's bytes leaves the callee's count alone, so the list can be called
// any number of times.
struct DisplayListRecord : GfxDisplayList
{
    explicit DisplayListRecord(MemoryLabel label) : GfxDisplayList(label) {}
    ~DisplayListRecord() override
    {
        for (GfxDisplayList* callee : calledLists)
            callee->Release();
    }
    dynamic_array<uint8_t> bytes{kMemDynamicArray};
    ValuePatchList patches;
    dynamic_array<GfxDisplayList*> calledLists{kMemDynamicArray};
};
} // namespace morix
