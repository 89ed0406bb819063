#pragma once
// A device's GPU program, made from a compiled program blob and destroyed through its own
// virtual destructor. The back ends derive their programs from it.
//
// Threads: the thread that drives its device; a shared object's count changes on any thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // Binds the program's parameters for a draw; nothing in the base.
    virtual void ApplyGpuProgram() {}
};

// The work a graphics job runs with its own device, finished through its own operation.
struct GraphicsJobContext
{
    virtual ~GraphicsJobContext() = default;
    virtual void Finish() {}
    GfxDevice* device = nullptr;
};

// A device-side object shared by reference count; the last release destroys it.
struct GfxSharedObject
{
    virtual ~GfxSharedObject() = default;
    std::atomic<int32_t> referenceCount{1};
    MemoryLabel label = kMemGfxDevice;
};
} // namespace morix
