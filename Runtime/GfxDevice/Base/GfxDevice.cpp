/*
 * Holds the process-wide slots through which code finds its graphics device, and the parts of the
 * device base classes that need no particular back end. A thread draws through its own binding and
 * falls back on the main device when it has none; the back-end device sits in a slot of its own,
 * beside the id of the thread that may drive it. Another thread wraps its calls in a
 * GfxDeviceOwnershipScope, which borrows that right and hands it back. Bindings are thread-local
 * but linked in one list under a mutex, so that a runtime initialisation can empty them from a
 * single thread. The command line's choices of renderer and threading are parsed here into plain
 * variables, so the parse has to come before other threads read them.
 */
#include "Runtime/GfxDevice/Base/GfxDevice.h"

#include <atomic>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Base/GpuFencePolling.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Records/RenderTextureHooks.h"
#include "Runtime/GfxDevice/Records/SubProgram.h"

namespace morix
{
// The calling thread's device. Plain thread-local storage (constant-initialised, no guard)
// so the read every draw makes costs one load; the registration below lets the runtime
// initialisation clear every thread's binding.
namespace gfx_device_slots
{
// Atomic although it is thread-local, because ResetCurrentGfxDeviceSlots stores null into it from
// whichever thread runs the initialisation.
thread_local constinit std::atomic<GfxDevice*> t_CurrentDevice{nullptr};
}

namespace
{
// ---- Slots.

// Every thread that ever bound a device, so that the slot can be emptied on all of them.
struct CurrentDeviceSlotRegistration
{
    // The links belong to the shared list: neighbours on other threads rewrite them, so they are
    // touched only under SlotRegistrationMutex.
    CurrentDeviceSlotRegistration* next = nullptr;
    CurrentDeviceSlotRegistration* previous = nullptr;
    // The address of the owning thread's t_CurrentDevice, which no other thread could reach by
    // name.
    std::atomic<GfxDevice*>* slot = nullptr;
    // Read and written by the owning thread alone, which is why it can be tested before the mutex
    // is taken.
    bool linked = false;
    ~CurrentDeviceSlotRegistration();
};
constinit CurrentDeviceSlotRegistration* s_SlotRegistrations = nullptr;
// The mutex is built on the first call, so a device bound during another file's static
// initialisation still finds it ready.
Mutex& SlotRegistrationMutex()
{
    static Mutex mutex;
    return mutex;
}
// Kept apart from t_CurrentDevice because its destructor needs per-thread registration, a cost
// that the plain pointer's readers do not pay.
thread_local CurrentDeviceSlotRegistration t_SlotRegistration;

// Runs as the thread ends and takes its node out of the list. Without this the next reset would
// store through a pointer into thread storage that is gone.
CurrentDeviceSlotRegistration::~CurrentDeviceSlotRegistration()
{
    if (!linked)
        return;
    MutexLock lock(SlotRegistrationMutex());
    // A node without a predecessor is the head, so the head itself moves on to the next node.
    if (previous != nullptr)
        previous->next = next;
    else
        s_SlotRegistrations = next;
    if (next != nullptr)
        next->previous = previous;
    linked = false;
}

// Links the calling thread at the head of the list, once: later calls return at the flag without
// locking, so rebinding a device stays cheap.
void RegisterCurrentThreadSlot()
{
    CurrentDeviceSlotRegistration& registration = t_SlotRegistration;
    if (registration.linked)
        return;
    MutexLock lock(SlotRegistrationMutex());
    registration.slot = &gfx_device_slots::t_CurrentDevice;
    registration.next = s_SlotRegistrations;
    registration.previous = nullptr;
    if (s_SlotRegistrations != nullptr)
        s_SlotRegistrations->previous = &registration;
    s_SlotRegistrations = &registration;
    registration.linked = true;
}

// The runtime initialisation starts every thread without a device binding.
void RecreateCurrentDeviceSlots(void*) { ResetCurrentGfxDeviceSlots(); }
// Clean-up leaves the bindings as they are; the next initialisation is what empties them.
void ForgetCurrentDeviceSlots(void*) {}
RegisterRuntimeInitializeAndCleanup s_CurrentDeviceSlotEntry(&RecreateCurrentDeviceSlots, &ForgetCurrentDeviceSlots,
                                                             kRuntimeInitializeOrderThreadLocalSlots);

// Stored with release and loaded with acquire, so a thread that finds a device here also sees the
// writes that built it.
std::atomic<GfxDevice*> s_MainDevice{nullptr};
std::atomic<GfxDevice*> s_BackendDevice{nullptr};
// The thread allowed to drive the back-end device: the thread that runs static initialisation.
std::atomic<ThreadId> s_OwnerThread{Thread::CurrentId()};
std::atomic<GfxThreadingMode> s_ThreadingMode{kGfxThreadingModeDirect};
std::atomic<GfxDeviceRenderer> s_ChosenRenderer{GfxDeviceRenderer::None};

constinit UpCallSlot<const GfxTextureReloadHooks*> s_TextureReloadHooks;
std::atomic<void (*)()> s_GpuFencePoller{nullptr};

// Plain variables without synchronisation: ParseGfxDeviceOptions and SetForcedGfxRenderer must not
// run while another thread reads them.
GfxThreadingRequest s_ThreadingRequest = kGfxThreadingRequestAutomatic;
GfxDeviceRenderer s_ForcedRenderer = GfxDeviceRenderer::None;
GLContextLevel s_ForcedContextLevel = kGLContextLevelNone;

constexpr int kDeviceKindCount = 24;
// Indexed by RendererNumber, so the position is the meaning: entry 4 is Null and entry 21 is
// Vulkan. The empty strings hold the place of numbers without a name, and removing one would shift
// the names after it.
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

void StoreOwnerThread(ThreadId thread) { s_OwnerThread.store(thread, std::memory_order_release); }
} // namespace

void SetGfxTextureReloadHooks(const GfxTextureReloadHooks* hooks) { s_TextureReloadHooks.Set(hooks); }
const GfxTextureReloadHooks* GetGfxTextureReloadHooks() { return s_TextureReloadHooks.Get(); }

void SetGpuFencePoller(void (*poll)()) { s_GpuFencePoller.store(poll, std::memory_order_release); }
bool HasGpuFencePoller() { return s_GpuFencePoller.load(std::memory_order_acquire) != nullptr; }
void PollGpuFences()
{
    // The pointer is loaded once and tested and called from the same copy, so a poller cleared in
    // between cannot turn into a call through null.
    if (void (*poll)() = s_GpuFencePoller.load(std::memory_order_acquire))
        poll();
}

// ---- Construction and the base state.

void GfxDevice::ResetMatricesToIdentity()
{
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_BuiltinParams.GetWritableMatrix(kShaderMatProj).SetIdentity();
    m_BuiltinParams.GetWritableMatrix(kShaderMatView).SetIdentity();
    m_BuiltinParams.GetWritableMatrix(kShaderMatViewProj).SetIdentity();
    m_BuiltinParams.changed = true;
    // World and view are both identity now, so the identity stored in m_WorldViewMatrix is already
    // their product and needs no recomputing.
    m_WorldViewStale = false;
}

// Puts the buffer at the head of the device's list, using links inside the buffer itself, so
// nothing is allocated and a buffer can be in one list at a time. Null or an already linked buffer
// changes nothing, which also keeps the object count right.
void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || buffer->linked)
        return;
    buffer->previous = nullptr;
    buffer->next = m_BufferListHead;
    if (m_BufferListHead != nullptr)
        m_BufferListHead->previous = buffer;
    m_BufferListHead = buffer;
    buffer->linked = true;
    m_ObjectCounts.NoteCreated(GfxDeviceObjectKind::Buffer);
}

// Takes the buffer out without a search. It has to be the device that registered the buffer: for a
// first buffer it is this device's head that moves, and the count drops here. A second call finds
// linked false and does nothing.
void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || !buffer->linked)
        return;
    if (buffer->previous != nullptr)
        buffer->previous->next = buffer->next;
    else
        m_BufferListHead = buffer->next;
    if (buffer->next != nullptr)
        buffer->next->previous = buffer->previous;
    buffer->previous = nullptr;
    buffer->next = nullptr;
    buffer->linked = false;
    m_ObjectCounts.NoteReleased(GfxDeviceObjectKind::Buffer);
}

void GfxDevice::DrawMeshBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    // The first range decides the topology handed on for the whole call. Without an index buffer
    // or without ranges it is quads, so ranges that come with no index buffer do not have their
    // topology read here.
    const GfxPrimitiveType topology = indexBuffer != nullptr && rangeCount > 0 && ranges != nullptr ? ranges[0].topology : kPrimitiveQuads;
    DrawBuffersWithTopology(topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration,
                            instanceCount);
}

JobGroupHandle GfxDevice::AddJobFence(JobFunction function, void* data, const JobGroupHandle& dependency, JobBatcher& batcher)
{
    // A graphics job frees its record and ends its stream: one not added runs here.
    JobGroupHandle fence;
    batcher.AddOrRunHere(fence, function, data, dependency);
    // A job that ran on the spot leaves the fence unset, so there is nothing to wait for later and
    // the pending list gets no entry.
    if (fence.IsSet())
        m_PendingJobFences.push_back(fence);
    return fence;
}

void GfxDevice::SetStereoActiveEye(StereoscopicEye eye)
{
    m_StereoActiveEye = eye;
    // Shaders get the eye as a float: 0 for eye 0 and 1 for any other value.
    m_BuiltinParams.GetWritableVector(kShaderVecStereoEyeIndex).x = eye != 0 ? 1.0f : 0.0f;
    m_BuiltinStateDirty = true;
}

// True when the viewport starts at the origin and covers the active mip level exactly. With no
// colour surface bound the answer is false.
bool GfxDevice::IsViewportFullTarget()
{
    const RectInt viewport = GetViewport();
    if (viewport.x != 0 || viewport.y != 0 || GetActiveRenderColorSurface(0) == nullptr)
        return false;
    // The surface's size as the device answers it: a client's record of the back buffer holds
    // none of its own, the back end's surface does.
    const int width = GetActiveRenderSurfaceWidth() >> m_ActiveMipLevel;
    const int height = GetActiveRenderSurfaceHeight() >> m_ActiveMipLevel;
    // A mip level is never smaller than one pixel, though the shift can reach 0: a target 256 wide
    // at level 3 compares with 32, and one 4 wide at level 3 compares with 1, not 0.
    return viewport.width == (width < 1 ? 1 : width) && viewport.height == (height < 1 ? 1 : height);
}

// Mirrors a rectangle vertically within surfaces whose rows run the other way: back buffers and
// those flagged as flipped like one. Other surfaces, and null, get the rectangle back unchanged.
RectInt GfxDevice::FlipRectForBackBuffer(RenderSurfaceHandle surface, const RectInt& rect) const
{
    if (surface == nullptr || (surface->backBuffer == 0 && (surface->flags & kSurfaceFlippedLikeBackBuffer) == 0))
        return rect;
    RectInt flipped = rect;
    // With a height of 100, a rectangle at y 10 of height 20 lands at 100 - 10 - 20 = 70.
    const int y = surface->height - rect.y - rect.height;
    flipped.y = y < 0 ? 0 : y;
    // The part that falls below 0 is cut from the height as well, or the far edge would move. With
    // a height of 100, y 90 and height 20 give -10, so the result is y 0 and height 10. A
    // rectangle wholly outside ends with height 0.
    const int kept = rect.height + (y < 0 ? y : 0);
    flipped.height = kept < 0 ? 0 : kept;
    return flipped;
}

// The flags are independent and may be combined. Textures and the back buffer are reached through
// hooks, and a missing hook table or entry skips that step quietly; a request for shaders logs an
// error and the rest still runs.
void GfxDevice::ReloadResources(GfxReloadFlags flags)
{
    if ((flags & kGfxReloadTextures) != 0)
    {
        if (const GfxTextureReloadHooks* hooks = s_TextureReloadHooks.Get(); hooks != nullptr && hooks->ReloadAllTextures != nullptr)
            hooks->ReloadAllTextures();
    }
    if ((flags & kGfxReloadShaders) != 0)
        MORIX_LOG_ERROR("Cannot reload shaders on this platform");
    if ((flags & kGfxReloadBackBuffer) != 0)
    {
        if (const RenderTextureHooks* hooks = GetRenderTextureHooks(); hooks != nullptr && hooks->SetActiveBackBuffer != nullptr)
            hooks->SetActiveBackBuffer();
    }
}

// ---- The threadable base.

void GfxThreadableDevice::SetShadersMainThread(const GpuProgramBindings&, const ShaderPropertyBlock*)
{
    MORIX_LOG_ERROR("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// Deletes the program under the shader memory label, so the caller must not use it afterwards;
// null is accepted.
void GfxThreadableDevice::DestroySubProgram(SubProgram* subProgram)
{
    if (subProgram != nullptr)
        MORIX_DELETE(subProgram, kMemShader);
}

namespace
{
// Compute resource ids start at 1, as texture and buffer ids do; 0 names none.
std::atomic<uint64_t> s_NextComputeResourceID{1};
} // namespace

// Relaxed order is enough, since the addition alone makes each id distinct and no other data is
// published with it. The first call returns 1, the next 2.
uint64_t GfxDevice::NewComputeResourceId() { return s_NextComputeResourceID.fetch_add(1, std::memory_order_relaxed); }
uint32_t GfxDevice::CreateGeometryJobFence() { return m_GeometryJobFences.AllocateHandle(); }

// The operation list is expanded into method bodies here, with the Kind column picking the macro.
// Operations of kind Base expand to nothing.
#define MORIX_THREADABLE_DEFINE_Base(Name, Return, Params, Args)
// An Abstract operation gets a body that returns NeutralGfxAnswer for its return type. Args
// carries its own parentheses, so it forms the call. A MORIX_THREADABLE_DEFINES_ macro with the
// operation's name governs whether the body is emitted, which leaves room for one written by hand.
#define MORIX_THREADABLE_DEFINE_Abstract(Name, Return, Params, Args)                                                                       \
    MORIX_GFX_OVERRIDE_UNLESS(                                                                                                             \
        MORIX_THREADABLE_DEFINES_##Name, Return GfxThreadableDevice::Name Params { return NeutralGfxAnswer<Return> Args; })
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_THREADABLE_DEFINE_##Kind(Name, Return, Params, Args)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_THREADABLE_DEFINE_Abstract
#undef MORIX_THREADABLE_DEFINE_Base

void GfxThreadableDevice::ActivateContextForWorker(int) {}
void GfxThreadableDevice::SetShadersThreadable(const GpuProgramBindings&, const ShaderPropertyBlock*) {}

namespace
{
// One pair serves each threadable device that asks for it. The records are static, so devices hold
// pointers to them without owning them.
RenderSurfaceBase s_SharedBackBufferColor;
RenderSurfaceBase s_SharedBackBufferDepth;

void ResetBackBufferRecord(RenderSurfaceBase& record, bool color)
{
    // Starts from a fresh record so that nothing from an earlier device survives, then sets the
    // fields that mark a back buffer: one sample, a 2D texture and no size of its own.
    record = RenderSurfaceBase();
    record.textureID = 0;
    record.width = 0;
    record.height = 0;
    record.volumeDepth = 0;
    record.samples = 1;
    record.flags = 0;
    record.dimension = kTexDim2D;
    record.colorSurface = color ? 1 : 0;
    record.backBuffer = 1;
}
} // namespace

RenderSurfaceBase& GfxThreadableDevice::SharedBackBufferColor() { return s_SharedBackBufferColor; }
RenderSurfaceBase& GfxThreadableDevice::SharedBackBufferDepth() { return s_SharedBackBufferDepth; }

// Resets the contents before handing out the addresses. The addresses never change, so a second
// device that calls this also resets what the first one sees.
void GfxThreadableDevice::UseSharedBackBuffers()
{
    ResetBackBufferRecord(s_SharedBackBufferColor, true);
    ResetBackBufferRecord(s_SharedBackBufferDepth, false);
    SetBackBufferSurfaces(&s_SharedBackBufferColor, &s_SharedBackBufferDepth);
}

const char* GetDeviceKindName(GfxDeviceRenderer renderer)
{
    const int kind = RendererNumber(renderer);
    // Negative kinds are no kind either: they would index before the table.
    if (kind < 0 || kind >= kDeviceKindCount)
        return "Unknown device type";
    // A number inside the table but without a name gives an empty string, not the text for unknown
    // kinds.
    return kDeviceKindNames[kind];
}

// ---- The slots.

void ResetCurrentGfxDeviceSlots()
{
    MutexLock lock(SlotRegistrationMutex());
    for (CurrentDeviceSlotRegistration* registration = s_SlotRegistrations; registration != nullptr; registration = registration->next)
        registration->slot->store(nullptr, std::memory_order_relaxed);
}

// Registers the thread before storing, so that a device is not bound in a slot the reset cannot
// find. Passing null unbinds, and the thread then falls back on the main device.
void SetCurrentGfxDevice(GfxDevice* device)
{
    RegisterCurrentThreadSlot();
    gfx_device_slots::t_CurrentDevice.store(device, std::memory_order_relaxed);
}

GfxDevice* CurrentOrMainGfxDevice()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device : GetMainGfxDevice();
}

// Binds the device to the calling thread too. Bindings of other threads are left alone: one that
// still names the old device keeps it until it is rebound or reset.
void SetMainGfxDevice(GfxDevice* device)
{
    s_MainDevice.store(device, std::memory_order_release);
    SetCurrentGfxDevice(device);
}

bool HasMainGfxDevice() { return s_MainDevice.load(std::memory_order_acquire) != nullptr; }
GfxDevice* GetMainGfxDevice() { return s_MainDevice.load(std::memory_order_acquire); }
void SetBackendGfxDevice(GfxDevice* device) { s_BackendDevice.store(device, std::memory_order_release); }
GfxDevice* BackendGfxDevice() { return s_BackendDevice.load(std::memory_order_acquire); }

// The slot owns its device. It is emptied before the deletion, so later readers get null while the
// destructor runs, and a second call finds nothing to delete.
void DestroyBackendGfxDevice()
{
    if (GfxDevice* device = s_BackendDevice.exchange(nullptr, std::memory_order_acq_rel))
        MORIX_DELETE(device, kMemGfxDevice);
}

void SetBackendGfxDeviceOwnerThread(ThreadId thread)
{
    // The new owner is stored first, so a device that asks for the owner inside
    // OnOwnerThreadChanged gets the new thread.
    StoreOwnerThread(thread);
    if (GfxDevice* backend = BackendGfxDevice())
        backend->OnOwnerThreadChanged(thread);
}

ThreadId GetBackendGfxDeviceOwnerThread() { return s_OwnerThread.load(std::memory_order_acquire); }

bool IsBackendGfxDeviceOwnerThread() { return Thread::EqualIds(s_OwnerThread.load(std::memory_order_acquire), Thread::CurrentId()); }

void SetGfxThreadingMode(GfxThreadingMode mode) { s_ThreadingMode.store(mode, std::memory_order_release); }
GfxThreadingMode GetGfxThreadingMode() { return s_ThreadingMode.load(std::memory_order_acquire); }

void SyncCurrentDeviceJobs()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->SyncAsyncJobs();
}

// Acquires ownership only when a main device exists and the caller is not the owner thread
// already. On the owner thread, or before a main device is set, m_Device stays null and the scope
// costs nothing more.
GfxDeviceOwnershipScope::GfxDeviceOwnershipScope() : m_Device(nullptr)
{
    if (HasMainGfxDevice() && !IsBackendGfxDeviceOwnerThread())
    {
        m_Device = CurrentGfxDevice() != nullptr ? CurrentGfxDevice() : GetMainGfxDevice();
        m_Device->AcquireThreadOwnership();
    }
}

// Releases through the device remembered at the start, so acquire and release stay paired even if
// the thread's binding changed inside the scope.
GfxDeviceOwnershipScope::~GfxDeviceOwnershipScope()
{
    if (m_Device != nullptr)
        m_Device->ReleaseThreadOwnership();
}

// ---- Options.

void SetChosenRendererKind(GfxDeviceRenderer renderer) { s_ChosenRenderer.store(renderer, std::memory_order_relaxed); }
GfxDeviceRenderer GetChosenRendererKind() { return s_ChosenRenderer.load(std::memory_order_relaxed); }

// Resets each result before reading the options, so parsing again keeps nothing from before; that
// includes a renderer set through SetForcedGfxRenderer.
void ParseGfxDeviceOptions()
{
    s_ThreadingRequest = kGfxThreadingRequestAutomatic;
    // The order is the precedence: direct wins over the single-threaded client, and that over the
    // threaded one.
    if (HasCommandLineOption(command_line::kForceGfxDirect))
        s_ThreadingRequest = kGfxThreadingRequestDirect;
    else if (HasCommandLineOption(command_line::kForceGfxST))
        s_ThreadingRequest = kGfxThreadingRequestNonThreadedClient;
    else if (HasCommandLineOption(command_line::kForceGfxMT))
        s_ThreadingRequest = kGfxThreadingRequestThreaded;
    // The jobs option comes last and overrides the choice above, so "off" gives the threaded
    // request even beside the direct option. A missing or unfamiliar value leaves the decision to
    // the settings.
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
    s_ForcedContextLevel = kGLContextLevelNone;
    // The options of core 3.2 to 4.5, in the order of their levels.
    for (int i = 0; i < 8 && s_ForcedContextLevel == kGLContextLevelNone; ++i)
    {
        // Index i is the distance from core 3.2, so kForceGLCore43 at index 5 gives
        // kGLContextLevelCore32 + 5. The table and the enum must keep the same order. If several
        // are given, the lowest level wins.
        if (HasCommandLineOption(kLevelOptions[i]))
            s_ForcedContextLevel = static_cast<GLContextLevel>(kGLContextLevelCore32 + i);
    }
    // The options without a version count only when no exact level was given, and they ask for
    // core 4.5.
    if (s_ForcedContextLevel == kGLContextLevelNone &&
        (HasCommandLineOption(command_line::kForceGLCore) || HasCommandLineOption(command_line::kForceOpenGL)))
        s_ForcedContextLevel = kGLContextLevelCore45;
    if (s_ForcedContextLevel != kGLContextLevelNone)
        s_ForcedRenderer = GfxDeviceRenderer::OpenGLCore;
    // Checked last, so Vulkan wins over the OpenGL options. A context level parsed above stays set
    // beside it.
    if (HasCommandLineOption(command_line::kForceVulkan))
        s_ForcedRenderer = GfxDeviceRenderer::Vulkan;
}

GfxThreadingRequest GetGfxThreadingRequest() { return s_ThreadingRequest; }
GfxDeviceRenderer GetForcedGfxRenderer() { return s_ForcedRenderer; }
void SetForcedGfxRenderer(GfxDeviceRenderer renderer) { s_ForcedRenderer = renderer; }
GLContextLevel GetForcedContextLevel() { return s_ForcedContextLevel; }
} // namespace morix
