/*
 * Creates the main graphics device and tears it down again. The threading request is first
 * resolved to a mode, then candidate kinds are tried in turn, each with the mode adjusted to what
 * that kind supports, until one yields a device. The result is bound to the slots in GfxDevice.cpp
 * before the callbacks that announce it run. Mode and slots are shared process state, so a failed
 * attempt has to put the mode back.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Platform/ProcessorCount.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderTextureHooks.h"

namespace morix
{
namespace
{
constexpr int kDeviceKindCount = 24;
constexpr const char* kDeviceKindNames[kDeviceKindCount] = {"",
                                                            "",
                                                            "Direct3D 11",
                                                            "",
                                                            "Null",
                                                            "",
                                                            "",
                                                            "",
                                                            "OpenGL ES 2",
                                                            "",
                                                            "",
                                                            "OpenGL ES 3",
                                                            "PS Vita",
                                                            "PS4",
                                                            "Xbox One",
                                                            "",
                                                            "Metal",
                                                            "OpenGL Core",
                                                            "Direct3D 12",
                                                            "Nintendo 3DS",
                                                            "Wii U",
                                                            "Vulkan",
                                                            "Nintendo Switch (NVN)",
                                                            "Xbox One D3D12"};
// Kinds 2 to 23 that may run behind a client device, one bit per kind - 2.
constexpr uint32_t kClientCapableKinds = 0x3dde45;
// Kinds 13 to 23 with native graphics jobs, one bit per kind - 13.
constexpr uint32_t kNativeJobsKinds = 0x521;

// The range test comes before the shift, which keeps the shift count between 0 and 21. For kind 4
// with first 2, bit 2 of 0x3dde45 is set, so the null device counts as able to run behind a
// client.
bool KindInSet(GfxDeviceRenderer renderer, int first, uint32_t set)
{
    const int kind = RendererNumber(renderer);
    return kind >= first && kind <= 23 && ((set >> static_cast<uint32_t>(kind - first)) & 1u) != 0;
}

// Without build settings no kind counts as listed, so forcing anything but Null then needs the
// kForceGfxWithoutBuild option.
bool BuildListsKind(GfxDeviceRenderer kind)
{
    const BuildSettings* build = GetBuildSettingsIfPresent();
    if (build == nullptr)
        return false;
    for (int32_t number : build->m_GraphicsAPIs)
    {
        const GfxDeviceRenderer listed = static_cast<GfxDeviceRenderer>(number);
        // A build that lists D3D11 also satisfies a forced D3D12, but not the reverse.
        if (listed == kind || (kind == GfxDeviceRenderer::D3D12 && listed == GfxDeviceRenderer::D3D11))
            return true;
    }
    return false;
}

// The real device of the kind in the given mode: directly in modes 0 and 4; modes 1 to 3 put
// a client device in front of it, which this build does not have.
GfxDevice* CreateClientDevice(GfxDeviceRenderer kind, GfxThreadingMode mode)
{
    if (mode != kGfxThreadingModeDirect && mode != kGfxThreadingModeNativeJobs)
        return nullptr;
    return CreateGfxDevice(kind);
}

// Remember the mode, adjust it to the kind, create; the mode comes back on failure.
GfxDevice* TryKind(GfxDeviceRenderer kind)
{
    const GfxThreadingMode remembered = GetGfxThreadingMode();
    SetGfxThreadingMode(ThreadingModeForKind(remembered, kind));
    if (GfxDevice* device = CreateClientDevice(kind, GetGfxThreadingMode()))
        return device;
    // The next candidate must start from the resolved mode: after 4 was lowered to 3 for OpenGL
    // Core (17), a following Vulkan (21) can be tried with 4 again.
    SetGfxThreadingMode(remembered);
    return nullptr;
}
} // namespace

const char* GetDeviceKindName(GfxDeviceRenderer renderer)
{
    const int kind = RendererNumber(renderer);
    if (kind < 0 || kind >= kDeviceKindCount)
        return "Unknown device type";
    return kDeviceKindNames[kind];
}

// Mode 4 for OpenGL Core (17): bit 4 of 0x521 is clear, so it becomes 3; bit 15 of 0x3dde45 is
// set, so 3 stays. Kind 19 has bit 17 clear there and ends in mode 0 whatever the input.
GfxThreadingMode ThreadingModeForKind(GfxThreadingMode mode, GfxDeviceRenderer kind)
{
    if (mode == kGfxThreadingModeNativeJobs && !KindInSet(kind, 13, kNativeJobsKinds))
        mode = kGfxThreadingModeLegacyJobs;
    if (!KindInSet(kind, 2, kClientCapableKinds))
        mode = kGfxThreadingModeDirect;
    return mode;
}

GfxThreadingMode ResolveGfxThreadingMode(GfxThreadingRequest request)
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const bool jobsFromSettings = settings != nullptr && settings->graphicsJobs;
    // Missing settings count as native jobs. That matters for the JobsFromSettings request alone,
    // because the automatic one first needs jobsFromSettings to be true.
    const bool nativeJobs = settings == nullptr || settings->graphicsJobMode == 0;
    switch (request)
    {
        case kGfxThreadingRequestAutomatic:
            // Tested before the jobs settings, so without a human at the controls they have no
            // effect on the automatic request.
            if (!IsHumanControllingUs())
                return kGfxThreadingModeNonThreadedClient;
            if (jobsFromSettings)
                return nativeJobs ? kGfxThreadingModeNativeJobs : kGfxThreadingModeLegacyJobs;
            return OnlineProcessorCount() >= 2 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
        case kGfxThreadingRequestJobsFromSettings: return nativeJobs ? kGfxThreadingModeNativeJobs : kGfxThreadingModeLegacyJobs;
        // Requests 0 to 4 carry the same numbers as the modes, which the cast relies on;
        // renumbering one enum alone would break it.
        default: return static_cast<GfxThreadingMode>(request);
    }
}

GfxDevice* CreateGfxDevice(GfxDeviceRenderer kind)
{
    // The owner changes even when the kind yields no device and null is returned.
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    if (kind == GfxDeviceRenderer::Null)
        return CreateNullGfxDevice();
    // The OpenGL (8, 11, 17) and Vulkan (21) devices are not part of this build.
    return nullptr;
}

GfxDevice* CreateMainGfxDevice()
{
    SetGfxThreadingMode(ResolveGfxThreadingMode(GetGfxThreadingRequest()));
    // The mode is already set when these callbacks run, and the forced renderer is read after
    // them, so a change they make to it still counts.
    GetEngineCallbacks().beforeGfxDeviceCreate.Invoke();

    GfxDevice* device = nullptr;
    const GfxDeviceRenderer forced = GetForcedGfxRenderer();
    if (RendererNumber(forced) >= 0 && RendererNumber(forced) < kDeviceKindCount)
    {
        LogPrintf("Forcing GfxDevice: %s\n", GetDeviceKindName(forced));
        if (forced != GfxDeviceRenderer::Null && !BuildListsKind(forced))
        {
            MORIX_LOG_ERROR("Forced GfxDevice '%s' was not built from editor, shaders will not be available\n", GetDeviceKindName(forced));
            // Ends the whole creation: neither the build's list nor OpenGL Core is tried
            // afterwards.
            if (!HasCommandLineOption(command_line::kForceGfxWithoutBuild))
                return nullptr;
        }
        device = TryKind(forced);
    }
    // A forced kind that passed the check but gave no device ends up here too, and the build's
    // kinds are tried in list order.
    if (device == nullptr)
    {
        if (const BuildSettings* build = GetBuildSettingsIfPresent())
        {
            for (size_t i = 0; i < build->m_GraphicsAPIs.size() && device == nullptr; ++i)
                device = TryKind(static_cast<GfxDeviceRenderer>(build->m_GraphicsAPIs[i]));
        }
    }
    if (device == nullptr)
        device = TryKind(GfxDeviceRenderer::OpenGLCore);
    if (device == nullptr)
        return nullptr;

    SetMainGfxDevice(device);
    // TryKind may have lowered the mode, so it is read again here. In the other modes the back-end
    // slot is left as it was.
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetBackendGfxDevice(device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    // Runs after the binding, so the callbacks can reach the device through the slots.
    GetEngineCallbacks().graphicsCapsReady.Invoke();
    if (const RenderTextureHooks* hooks = GetRenderTextureHooks(); hooks != nullptr && hooks->SetActiveBackBuffer != nullptr)
        hooks->SetActiveBackBuffer();
    return device;
}

void DestroyMainGfxDevice()
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return;
    // The slots are emptied before the delete so that they don't lead to a destroyed object. A
    // back end that is a different object keeps its slot.
    if (BackendGfxDevice() == device)
        SetBackendGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
    MORIX_DELETE(device, kMemGfxDevice);
}
} // namespace morix
