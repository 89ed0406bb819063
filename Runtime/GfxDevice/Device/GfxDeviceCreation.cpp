/*
 * Picks a threading mode and a device kind at start-up, makes the device, and later destroys it
 * with what came along. CreateMainGfxDevice walks the candidate kinds through TryKind, which fits
 * the mode to the kind and lets CreateClientDevice put a client in front of the back end where the
 * mode asks for one. The back end itself comes from a table of creators indexed by kind number.
 * The process-wide threading mode is the shared state: it must be settled before a device is made,
 * and afterwards it decides whether the frame step paces a render thread.
 */
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"

#include <atomic>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace morix
{
namespace
{
// Slots for kind numbers 0 to 23. The upper limit of 23 in KindInSet is the same bound and has to
// move with it.
constexpr int kCreatorKindCount = 24;
// Kinds 2 to 23 that may run behind a client device, one bit per kind - 2.
constexpr uint32_t kClientCapableKinds = 0x3dde45;
// Kinds 13 to 23 with native graphics jobs, one bit per kind - 13.
constexpr uint32_t kNativeJobsKinds = 0x521;

GfxDevice* CreateNullDeviceForKind(const GfxDeviceCreationParams&) { return CreateNullGfxDevice(); }

void* XRGraphicsDevice(GfxDeviceRenderer kind)
{
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    // Null stands for both cases: no XR module installed, or one without this entry.
    return xr != nullptr && xr->GetGraphicsDevice != nullptr ? xr->GetGraphicsDevice(RendererNumber(kind)) : nullptr;
}

bool XRWantsNoVSync()
{
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    return xr != nullptr && xr->WantsNoVSync != nullptr && xr->WantsNoVSync();
}

// An empty slot is null, so a kind whose back end did not register cannot be made. Stores release
// and loads acquire, so whatever a back end set up before registering is visible to the thread
// that reads the pointer.
std::atomic<GfxDeviceCreator> s_Creators[kCreatorKindCount];
std::atomic<GfxDeviceProbe> s_Probes[kCreatorKindCount];
constinit UpCallSlot<const GfxDeviceFrameHooks*> s_FrameHooks;

bool IsCreatorKind(GfxDeviceRenderer kind) { return RendererNumber(kind) >= 0 && RendererNumber(kind) < kCreatorKindCount; }

bool KindInSet(GfxDeviceRenderer renderer, int first, uint32_t set)
{
    const int kind = RendererNumber(renderer);
    // The range test comes first because a shift by a negative count is undefined. Example with
    // kNativeJobsKinds: kind 18 tests bit 18 - 13 = 5, and 0x521 >> 5 is 0x29, whose low bit is
    // set; kind 14 tests bit 1, which is clear.
    return kind >= first && kind <= 23 && ((set >> static_cast<uint32_t>(kind - first)) & 1u) != 0;
}

bool BuildListsKind(GfxDeviceRenderer kind)
{
    const BuildSettings* build = GetBuildSettingsIfPresent();
    // Without build settings no kind counts as listed, so forcing a kind other than the null
    // device then needs the command line option.
    if (build == nullptr)
        return false;
    for (int32_t number : build->m_GraphicsAPIs)
    {
        const GfxDeviceRenderer listed = static_cast<GfxDeviceRenderer>(number);
        // A build that lists D3D11 also satisfies a forced D3D12. The reverse does not hold: D3D11
        // must be listed itself.
        if (listed == kind || (kind == GfxDeviceRenderer::D3D12 && listed == GfxDeviceRenderer::D3D11))
            return true;
    }
    return false;
}

// 8 x 1024 x 1024, the stream size every client made here is given.
constexpr size_t kClientStreamSize = 8388608;

// The client CreateClientDevice made last: the main device, when it is a client, is this one.
std::atomic<GfxDeviceClient*> s_LastCreatedClient{nullptr};
} // namespace

GfxDevice* CreateClientDevice(GfxDeviceRenderer kind, GfxDeviceClientFlags flags)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeDirect || mode == kGfxThreadingModeNativeJobs)
    {
        // No client exists in these two modes. The back end is the device the engine draws
        // through, so the main device and the back-end device are one object; DestroyMainGfxDevice
        // tells this case by comparing the two pointers.
        GfxDevice* device = CreateGfxDevice(kind);
        if (device != nullptr)
        {
            SetBackendGfxDevice(device);
            SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        }
        return device;
    }
    const bool threaded = mode != kGfxThreadingModeNonThreadedClient;
    LogPrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDeviceClient* client = MORIX_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, flags, kClientStreamSize);
    GfxDevice* backend = CreateGfxDevice(kind);
    if (backend == nullptr)
    {
        // Neither the back-end pointer nor s_LastCreatedClient has been set for this attempt yet,
        // so no global refers to the client deleted here.
        MORIX_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    // Attaching and publishing the back end come before StartRenderThread, because the render
    // thread works on that back end from its start.
    client->AttachBackend(backend);
    SetBackendGfxDevice(backend);
    s_LastCreatedClient.store(client, std::memory_order_release);
    // The render thread runs before this returns; the activation below borrows the back end.
    if (threaded)
        client->StartRenderThread();
    client->AcquireThreadOwnership();
    // A back end that is not a threadable device has no context to activate and is passed over.
    if (GfxThreadableDevice* threadable = AsThreadableDevice(backend))
        threadable->ActivateContextForWorker(0);
    client->ReleaseThreadOwnership();
    return client;
}

namespace
{
// Remember the mode, adjust it to the kind, create; the mode comes back on failure.
GfxDevice* TryKind(GfxDeviceRenderer kind)
{
    const GfxThreadingMode remembered = GetGfxThreadingMode();
    SetGfxThreadingMode(ThreadingModeForKind(remembered, kind));
    if (GfxDevice* device = CreateClientDevice(kind, kGfxDeviceClientPrimary))
        return device;
    // Without this the next candidate would start from a mode bent to the failed kind. Example:
    // mode 4 tried with kind 3 becomes 0; restored to 4, a following kind 18 can still run native
    // jobs. On success the adjusted mode stays and the rest of creation reads it.
    SetGfxThreadingMode(remembered);
    return nullptr;
}

void SetFrameBoundaryCallback(void (*callback)())
{
    // The player's loop may have installed no hooks, or hooks without this entry; the request is
    // then dropped and no frame step is installed or removed.
    if (const GfxDeviceFrameHooks* hooks = s_FrameHooks.Get(); hooks != nullptr && hooks->SetFrameBoundaryCallback != nullptr)
        hooks->SetFrameBoundaryCallback(callback);
}
} // namespace

void RegisterGfxDeviceCreator(GfxDeviceRenderer kind, GfxDeviceCreator creator)
{
    // The null kind is refused here because GetGfxDeviceCreator answers it without looking at the
    // table. Kinds outside the table are ignored.
    if (IsCreatorKind(kind) && kind != GfxDeviceRenderer::Null)
        s_Creators[RendererNumber(kind)].store(creator, std::memory_order_release);
}

GfxDeviceCreator GetGfxDeviceCreator(GfxDeviceRenderer kind)
{
    if (kind == GfxDeviceRenderer::Null)
        return &CreateNullDeviceForKind;
    return IsCreatorKind(kind) ? s_Creators[RendererNumber(kind)].load(std::memory_order_acquire) : nullptr;
}

void RegisterGfxDeviceProbe(GfxDeviceRenderer kind, GfxDeviceProbe probe)
{
    if (IsCreatorKind(kind))
        s_Probes[RendererNumber(kind)].store(probe, std::memory_order_release);
}

GfxDeviceProbe GetGfxDeviceProbe(GfxDeviceRenderer kind)
{
    return IsCreatorKind(kind) ? s_Probes[RendererNumber(kind)].load(std::memory_order_acquire) : nullptr;
}

void SetGfxDeviceFrameHooks(const GfxDeviceFrameHooks* hooks) { s_FrameHooks.Set(hooks); }
const GfxDeviceFrameHooks* GetGfxDeviceFrameHooks() { return s_FrameHooks.Get(); }

GfxThreadingMode ThreadingModeForKind(GfxThreadingMode mode, GfxDeviceRenderer kind)
{
    // The second test overrides the first. Starting from mode 4: kind 18 is in both sets and keeps
    // 4, kind 14 has no native jobs and gets 3, kind 3 cannot take a client and gets 0.
    if (mode == kGfxThreadingModeNativeJobs && !KindInSet(kind, 13, kNativeJobsKinds))
        mode = kGfxThreadingModeLegacyJobs;
    if (!KindInSet(kind, 2, kClientCapableKinds))
        mode = kGfxThreadingModeDirect;
    return mode;
}

GfxThreadingMode ResolveGfxThreadingMode(GfxThreadingRequest request, bool batchMode)
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const bool jobsFromSettings = settings != nullptr && settings->graphicsJobs;
    // Missing player settings count as native job mode but not as a wish for jobs: the automatic
    // request then goes on to the processor count, while kGfxThreadingRequestJobsFromSettings
    // yields native jobs.
    const bool nativeJobs = settings == nullptr || settings->graphicsJobMode == 0;
    switch (request)
    {
        case kGfxThreadingRequestAutomatic:
            // Tested before the job settings, so a run without a human gets the non-threaded
            // client even when the player settings ask for graphics jobs.
            if (batchMode || !IsHumanControllingUs())
                return kGfxThreadingModeNonThreadedClient;
            if (jobsFromSettings)
                return nativeJobs ? kGfxThreadingModeNativeJobs : kGfxThreadingModeLegacyJobs;
            return OnlineProcessorCount() >= 2 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
        case kGfxThreadingRequestJobsFromSettings: return nativeJobs ? kGfxThreadingModeNativeJobs : kGfxThreadingModeLegacyJobs;
        // The remaining requests carry the number of the mode they ask for, so the two
        // enumerations must keep the same values.
        default: return static_cast<GfxThreadingMode>(request);
    }
}

GfxDeviceCreationParams GetGfxDeviceCreationParams(GfxDeviceRenderer kind)
{
    GfxDeviceCreationParams params;
    params.kind = kind;
    const PlayerSettings* player = GetPlayerSettingsIfPresent();
    params.backBufferWithoutDepth = player != nullptr && player->disableDepthAndStencilBuffers;
    params.linearColorSpace = GetActiveColorSpace() == kColorSpaceLinear;
    params.xrGraphicsDevice = &XRGraphicsDevice;
    params.xrWantsNoVSync = &XRWantsNoVSync;
    return params;
}

GfxDevice* CreateGfxDevice(GfxDeviceRenderer kind)
{
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    const GfxDeviceCreator creator = GetGfxDeviceCreator(kind);
    return creator != nullptr ? creator(GetGfxDeviceCreationParams(kind)) : nullptr;
}

GfxDevice* CreateMainGfxDevice(bool batchMode)
{
    // Resolved before any candidate is tried, since each TryKind starts from the mode stored here.
    SetGfxThreadingMode(ResolveGfxThreadingMode(GetGfxThreadingRequest(), batchMode));
    GetEngineCallbacks().beforeGfxDeviceCreate.Invoke();
    // The map exists before the first creator runs, so a back end can register native textures
    // while it is being made. Both failure exits below destroy it again.
    CreateTextureIdMap();

    GfxDevice* device = nullptr;
    const GfxDeviceRenderer forced = GetForcedGfxRenderer();
    // A forced kind outside 0 to 23 counts as no forced kind, and the build settings' list decides
    // alone.
    if (IsCreatorKind(forced))
    {
        LogPrintf("Forcing GfxDevice: %s\n", GetDeviceKindName(forced));
        if (forced != GfxDeviceRenderer::Null && !BuildListsKind(forced))
        {
            MORIX_LOG_ERROR("Forced GfxDevice '%s' was not built from editor, shaders will not be available\n", GetDeviceKindName(forced));
            // Giving up here is deliberate: a forced kind the build does not list ends creation
            // without trying the list, unless the option allows it. The null device is exempt from
            // this test.
            if (!HasCommandLineOption(command_line::kForceGfxWithoutBuild))
            {
                DestroyTextureIdMap();
                return nullptr;
            }
        }
        device = TryKind(forced);
    }
    // Also reached when a forced kind was tried and could not be made, so forcing a kind sets the
    // first candidate and does not rule out the others.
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
    {
        DestroyTextureIdMap();
        return nullptr;
    }

    SetMainGfxDevice(device);
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetBackendGfxDevice(device);
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    GraphicsCapabilitiesInstance().OnCapsReady();
    GetEngineCallbacks().graphicsDeviceCreated.Invoke();
    // The GPU fence manager, made when the capabilities report fences, installs its own poll;
    // without one the frame step polls nothing.
    if (GraphicsCapabilitiesInstance().supportsGPUFence)
        CreateGpuFenceManager();
    if (const RenderTextureHooks* hooks = GetRenderTextureHooks(); hooks != nullptr && hooks->SetActiveBackBuffer != nullptr)
        hooks->SetActiveBackBuffer();
    ResetRenderThreadFramePace();
    // Installed last, so the first frame step finds the main device bound, the capabilities ready
    // and the fence manager decided.
    SetFrameBoundaryCallback(&OnGfxDeviceFrameBoundary);
    return device;
}

CallbackList<void()>& GetGfxDeviceCleanupCallbacks()
{
    // Built on first use, so code may register before anything else here has run.
    static CallbackList<void()> callbacks;
    return callbacks;
}

void DestroyMainGfxDevice()
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return;
    // Runs while the device is still bound and complete, since the listeners release device
    // objects through it.
    GetGfxDeviceCleanupCallbacks().Invoke();
    SetFrameBoundaryCallback(nullptr);
    ResetRenderThreadFramePace();
    DestroyGpuFenceManager();
    // In the modes without a client both pointers name the same object. Clearing the back-end
    // pointer keeps the last step below from destroying the device a second time.
    if (BackendGfxDevice() == device)
        SetBackendGfxDevice(nullptr);
    // The job clients go first: their clean-up records into the main client's stream.
    if (GfxDeviceClient* client = s_LastCreatedClient.exchange(nullptr, std::memory_order_acq_rel); client == device)
        GetGfxDeviceClientPool().Shutdown(*client);
    SetMainGfxDevice(nullptr);
    MORIX_DELETE(device, kMemGfxDevice);
    // A client never owns its back end: the back end goes after the client that forwarded to it.
    if (BackendGfxDevice() != nullptr)
        DestroyBackendGfxDevice();
    GraphicsCapabilitiesInstance().ReleaseStrings();
    DestroyTextureIdMap();
}

namespace
{
// The fences of the last two frame steps of the device they were taken on (main thread only).
struct RenderThreadFramePace
{
    GfxDevice* device = nullptr;
    // Oldest first; 0 means no fence was taken.
    uint32_t fences[2] = {0, 0};
};
RenderThreadFramePace s_FramePace;

// With a render thread, memory handed to it in a frame (a job stream's block list, constant
// buffer blocks, both "TempJobAlloc") is freed when it replays that frame's commands, and that
// memory must go within four frames. Presents keep the main thread one frame ahead; frames
// without one (batch mode) are paced here: the main thread waits until the render thread has
// replayed everything recorded before the frame step two steps back, so it never lags more than
// two frames however little processor time it gets.
void PaceRenderThread(GfxDevice& device)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    // While this thread holds the back end the render thread replays nothing: no wait for it.
    if ((mode != kGfxThreadingModeThreaded && mode != kGfxThreadingModeLegacyJobs) || IsBackendGfxDeviceOwnerThread())
        return;
    // Fence numbers mean something only to the device that issued them, so another device starts
    // with an empty history.
    if (s_FramePace.device != &device)
        s_FramePace = RenderThreadFramePace{&device, {0, 0}};
    // Example: frame steps take fences 10, 11 and 12. The first leaves {0, 10}, the second {10,
    // 11}, and neither waits; the third reads 10, stores {11, 12} and waits for 10.
    const uint32_t twoStepsBack = s_FramePace.fences[0];
    s_FramePace.fences[0] = s_FramePace.fences[1];
    s_FramePace.fences[1] = device.InsertCpuFence();
    if (twoStepsBack != 0)
        device.WaitOnCpuFence(twoStepsBack);
}
} // namespace

void ResetRenderThreadFramePace() { s_FramePace = RenderThreadFramePace{}; }

void OnGfxDeviceFrameBoundary()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    PaceRenderThread(*device);
    // Such a device does the remaining work itself. Pacing comes before this test, so it applies
    // to both sorts of device.
    if (device->ManagesJobSync())
        return;
    device->SyncAsyncJobs();
    // The pending jobs have ended by now. A chunk is valid in its own frame only, so the frame
    // number must not advance while a job still fills one.
    device->SetDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
    PollGpuFences();
}

String CheckGraphicsCapsForStartup()
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const GfxDevice* device = CurrentGfxDevice();
    const GfxDeviceRenderer kind = device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None;
    // Two-digit form for the comparisons below: 3.1 becomes 31, and an unreported version is 0.
    const int version = caps.glMajorVersion * 10 + caps.glMinorVersion;
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    const char* renderer = caps.rendererString.c_str();
    if (!caps.hasSRGBReadWrite && linear && kind != GfxDeviceRenderer::Null)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", renderer);
    if (kind == GfxDeviceRenderer::OpenGLES20 || kind == GfxDeviceRenderer::OpenGLES3x)
    {
        if (caps.glesLevel == 1 && version < 20)
            return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer,
                                caps.glMajorVersion, caps.glMinorVersion);
        // Must precede the next test: 0 is also below 30, and the message would then quote a
        // version the driver never reported.
        if (caps.glesLevel == 2 && version == 0)
            return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", renderer);
        if (caps.glesLevel == 2 && version < 30)
            return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer,
                                caps.glMajorVersion, caps.glMinorVersion);
        // Version 30 is refused here, since these two levels need 3.1: 30 fails and 31 passes.
        if ((caps.glesLevel == 3 || caps.glesLevel == 4) && version <= 30)
            return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", renderer,
                                caps.glMajorVersion, caps.glMinorVersion);
    }
    if (kind == GfxDeviceRenderer::OpenGLCore && version < 32)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", renderer,
                            caps.glMajorVersion, caps.glMinorVersion);
    // An empty string tells the caller that no check objected.
    return String(kMemGfxDevice);
}
} // namespace morix
