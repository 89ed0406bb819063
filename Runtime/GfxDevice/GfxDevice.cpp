/*
 * Holds the process-wide graphics state: the device slots, the threading mode, the capabilities
 * and the choices read from the command line. The options have to be parsed before device
 * creation, which reads the request and the forced renderer and then fills the slots. An ownership
 * scope decides from those slots whether its thread must take the device over. The slots are
 * atomics, while the parsed options are plain variables.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>

#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/StaticObjectHolder.h"

namespace morix
{
namespace
{
std::atomic<GfxDevice*> s_MainDevice{nullptr};
std::atomic<GfxDevice*> s_BackendDevice{nullptr};
thread_local GfxDevice* t_CurrentDevice = nullptr;
ThreadId s_OwnerThread = Thread::CurrentId();
// Until this is true, s_OwnerThread holds just the id of the thread that ran static
// initialisation, which must not count as an owner.
std::atomic<bool> s_OwnerThreadSet{false};
std::atomic<GfxThreadingMode> s_ThreadingMode{kGfxThreadingModeDirect};
StaticObject<GraphicsCapabilities> s_Capabilities(kMemGfxDevice, "GraphicsCaps", "gGraphicsCaps");
std::atomic<GfxDeviceRenderer> s_ChosenRenderer{GfxDeviceRenderer::None};

GfxThreadingRequest s_ThreadingRequest = kGfxThreadingRequestAutomatic;
GfxDeviceRenderer s_ForcedRenderer = GfxDeviceRenderer::None;
int s_ForcedContextLevel = 0;
} // namespace

GfxDevice::~GfxDevice() = default;

// Null resets the per-thread pointer of the calling thread alone, so the thread that bound the
// device has to clear it, or its pointer would outlive the device.
void SetMainGfxDevice(GfxDevice* device)
{
    s_MainDevice.store(device, std::memory_order_release);
    t_CurrentDevice = device;
}

bool HasMainGfxDevice() { return s_MainDevice.load(std::memory_order_acquire) != nullptr; }
GfxDevice* GetMainGfxDevice() { return s_MainDevice.load(std::memory_order_acquire); }
GfxDevice* CurrentGfxDevice() { return t_CurrentDevice; }
void SetBackendGfxDevice(GfxDevice* device) { s_BackendDevice.store(device, std::memory_order_release); }
GfxDevice* BackendGfxDevice() { return s_BackendDevice.load(std::memory_order_acquire); }

void SetBackendGfxDeviceOwnerThread(ThreadId thread)
{
    // The id goes first and the release store second, so a thread whose acquire load sees the flag
    // also sees this id.
    s_OwnerThread = thread;
    s_OwnerThreadSet.store(true, std::memory_order_release);
}

bool IsBackendGfxDeviceOwnerThread()
{
    return s_OwnerThreadSet.load(std::memory_order_acquire) && Thread::EqualIds(s_OwnerThread, Thread::CurrentId());
}

void SetGfxThreadingMode(GfxThreadingMode mode) { s_ThreadingMode.store(mode, std::memory_order_relaxed); }
GfxThreadingMode GetGfxThreadingMode() { return s_ThreadingMode.load(std::memory_order_relaxed); }

GfxDeviceOwnershipScope::GfxDeviceOwnershipScope() : m_Device(nullptr)
{
    if (HasMainGfxDevice() && !IsBackendGfxDeviceOwnerThread())
    {
        // A thread without its own device falls back to the main one. The destructor releases the
        // object kept in m_Device, even if the slots change meanwhile; null there means nothing
        // was acquired.
        m_Device = CurrentGfxDevice() != nullptr ? CurrentGfxDevice() : GetMainGfxDevice();
        m_Device->AcquireThreadOwnership();
    }
}

GfxDeviceOwnershipScope::~GfxDeviceOwnershipScope()
{
    if (m_Device != nullptr)
        m_Device->ReleaseThreadOwnership();
}

GraphicsCapabilities& GraphicsCapabilitiesInstance() { return s_Capabilities.GetOrCreate(); }

bool SupportsMotionVectors() { return GraphicsCapabilitiesInstance().hasMotionVectors; }

void SetChosenRendererKind(GfxDeviceRenderer renderer) { s_ChosenRenderer.store(renderer, std::memory_order_relaxed); }
GfxDeviceRenderer GetChosenRendererKind() { return s_ChosenRenderer.load(std::memory_order_relaxed); }

void ParseGfxDeviceOptions()
{
    s_ThreadingRequest = kGfxThreadingRequestAutomatic;
    if (HasCommandLineOption(command_line::kForceGfxDirect))
        s_ThreadingRequest = kGfxThreadingRequestDirect;
    else if (HasCommandLineOption(command_line::kForceGfxST))
        s_ThreadingRequest = kGfxThreadingRequestNonThreadedClient;
    else if (HasCommandLineOption(command_line::kForceGfxMT))
        s_ThreadingRequest = kGfxThreadingRequestThreaded;
    // Checked apart from the chain above, so the jobs option overrides the other three: direct
    // together with jobs set to "off" ends as Threaded.
    if (HasCommandLineOption(command_line::kForceGfxJobs))
    {
        const String value = GetCommandLineOptionValue(command_line::kForceGfxJobs);
        if (value == "native")
            s_ThreadingRequest = kGfxThreadingRequestNativeJobs;
        else if (value == "legacy")
            s_ThreadingRequest = kGfxThreadingRequestLegacyJobs;
        else if (value == "off")
            s_ThreadingRequest = kGfxThreadingRequestThreaded;
        else
            s_ThreadingRequest = kGfxThreadingRequestJobsFromSettings;
    }

    static constexpr CommandLineFlag kLevelOptions[] = {
        command_line::kForceGLCore32, command_line::kForceGLCore33, command_line::kForceGLCore40, command_line::kForceGLCore41,
        command_line::kForceGLCore42, command_line::kForceGLCore43, command_line::kForceGLCore44, command_line::kForceGLCore45};
    s_ForcedRenderer = GfxDeviceRenderer::None;
    s_ForcedContextLevel = 0;
    // Stops at the first option present, so the lowest level wins: with 4.1 and 4.5 both given, i
    // is 3 and the level is 8.
    for (int i = 0; i < 8 && s_ForcedContextLevel == 0; ++i)
    {
        if (HasCommandLineOption(kLevelOptions[i]))
            s_ForcedContextLevel = 5 + i;
    }
    if (s_ForcedContextLevel == 0 && (HasCommandLineOption(command_line::kForceGLCore) || HasCommandLineOption(command_line::kForceOpenGL)))
        s_ForcedContextLevel = 12;
    if (s_ForcedContextLevel != 0)
        s_ForcedRenderer = GfxDeviceRenderer::OpenGLCore;
    // Comes last, so Vulkan wins over the OpenGL options; s_ForcedContextLevel keeps its value
    // even then.
    if (HasCommandLineOption(command_line::kForceVulkan))
        s_ForcedRenderer = GfxDeviceRenderer::Vulkan;
}

GfxThreadingRequest GetGfxThreadingRequest() { return s_ThreadingRequest; }
GfxDeviceRenderer GetForcedGfxRenderer() { return s_ForcedRenderer; }
void SetForcedGfxRenderer(GfxDeviceRenderer renderer) { s_ForcedRenderer = renderer; }
int GetForcedContextLevel() { return s_ForcedContextLevel; }
} // namespace morix
