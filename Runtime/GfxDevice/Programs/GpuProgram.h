#pragma once
// GpuProgram: the device-side form of one compiled shader program (one sub-program of a pass
// for one keyword combination). Every back end derives its program class from it and calls
// this constructor first; GfxDevice::DestroyGpuProgram deletes a program through the virtual
// destructor. Which device makes which program type is decided by the program-type rules
// (Programs/GpuProgramTypes.h), which the base GfxDevice::CreateGpuProgram forwards to.
//
// Threads: a program is made and destroyed on the thread that drives its device; its fields
// are read by the threads that record draws once it is published.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
constexpr int kGpuProgramChannelCount = 8;

// The stage a program serves: a single stage (in ShaderStage's numbering); the OpenGL back
// end's linked programs serve several (the recording client counts the vertex and fragment
// stages for them).
enum GpuProgramStageKind : int32_t
{
    kGpuProgramStageKindUnset = -1,
    kGpuProgramStageKindNone = kShaderStageNone,
    kGpuProgramStageKindVertex = kShaderStageVertex,
    kGpuProgramStageKindFragment = kShaderStageFragment,
    kGpuProgramStageKindGeometry = kShaderStageGeometry,
    kGpuProgramStageKindHull = kShaderStageHull,
    kGpuProgramStageKindDomain = kShaderStageDomain,
    kGpuProgramStageKindLinked = 6,
};

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // No back end overrides it: a program that cannot run keeps existing with the flag set.
    virtual bool IsSupported() const { return !m_NotSupported; }

    GpuProgramStageKind GetStageKind() const { return m_StageKind; }
    void SetStageKind(GpuProgramStageKind kind) { m_StageKind = kind; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported; }
    // For each of the eight vertex source channels, the texture-coordinate index (0 to 15) it
    // feeds, or -1.
    const int32_t* GetChannelMap() const { return m_ChannelMap; }
    void SetChannelMap(const int32_t (&channels)[kGpuProgramChannelCount]);

protected:
    GpuProgramStageKind m_StageKind = kGpuProgramStageKindUnset;
    bool m_NotSupported = false;
    // Left to the back ends.
    bool m_BackendFlag = false;
    int32_t m_BackendValue = 1;
    int32_t m_ChannelMap[kGpuProgramChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// The work a graphics job runs with its own device, finished through its own operation.
// Counted: a device that runs the job on another thread holds a reference until the job is
// done; the last release destroys it under its label (so a counted context is made with it).
struct GraphicsJobContext
{
    virtual ~GraphicsJobContext() = default;
    virtual void Finish() {}
    void AddReference() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    MemoryLabel label = kMemGfxDevice;
    std::atomic<int32_t> referenceCount{1};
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
