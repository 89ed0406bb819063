/*
 * Keeps the process's OpenGL context records with the pointers to the master and the active one,
 * and creates, activates, presents and destroys contexts through SDL. The master is made on first
 * demand by GetMasterGraphicsContext; HasMasterGraphicsContext asks without creating. MakeCurrent
 * switches SDL's context first and then lets an OpenGL device bring its own caches in line.
 * Destruction moves the active pointer off a record before freeing it, so the pointer does not
 * dangle.
 */
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"

#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"

namespace morix
{
namespace
{
// Relaxed order is enough: the number is a plain count and guards no other data.
std::atomic<int> s_RecordCount{0};
GLContext* s_MasterContext = nullptr;
GLContext* s_ActiveContext = nullptr;
GLContextLevel s_CreatedLevel = kGLContextLevelNone;
GLContextLevel s_DefaultLevel = kGLContextLevelCore45;

// The bracket the make-current calls take: on the main thread while a device exists.
class MainThreadOwnershipScope
{
public:
    // A null device turns both ends of the bracket into no-ops. The pointer is kept so that the
    // release goes to the device that was acquired.
    MainThreadOwnershipScope() : m_Device(CurrentThreadIsMainThread() && HasMainGfxDevice() ? GetMainGfxDevice() : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    ~MainThreadOwnershipScope()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    MainThreadOwnershipScope(const MainThreadOwnershipScope&) = delete;
    MainThreadOwnershipScope& operator=(const MainThreadOwnershipScope&) = delete;

private:
    GfxDevice* m_Device;
};

void FreeContextRecord(GLContext* context)
{
    DeleteGLContext(context->GetContext());
    MORIX_DELETE(context, kMemGfxDevice);
    s_RecordCount.fetch_sub(1, std::memory_order_relaxed);
}
} // namespace

GLContext* NewGraphicsContextRecord(SDL_Window* window, SdlGLContext context)
{
    s_RecordCount.fetch_add(1, std::memory_order_relaxed);
    return MORIX_NEW(GLContext, kMemGfxDevice, window, context);
}

int GetGraphicsContextRecordCount() { return s_RecordCount.load(std::memory_order_relaxed); }

void SetGLContextVersion(GLContextLevel level)
{
    if (!IsGLCoreContextLevel(level))
        level = kGLContextLevelCore45;
    const GLContextVersion version = GetGLContextLevelVersion(level);
    SetGLCoreProfileVersion(version.major, version.minor);
}

GLContextLevel GetGLContextLevel()
{
    int major = 0, minor = 0;
    GetGLRequestedVersion(major, minor);
    return FindGLContextLevel(major, minor, false);
}

SdlGLContext CreateGLContextForWindow(SDL_Window* window)
{
    // SDL makes a newly created context current, so the one in force on entry is remembered and
    // put back after success.
    SdlGLContext previous = GetCurrentGLContext();
    for (;;)
    {
        SdlGLContext context = CreateSdlGLContext(window);
        if (context != nullptr)
        {
            LogPrintf("New context %p created with attributes:\n", context);
            MakeGLContextCurrent(window, previous);
            return context;
        }
        const GLContextLevel refused = GetGLContextLevel();
        if (refused == kGLContextLevelCore32)
        {
            LogPrintf("Unable to find a supported OpenGL core profile\n");
            return nullptr;
        }
        // Levels run from 5 (3.2) to 12 (4.5): a refused 4.3 is level 10, so 9 (4.2) is tried
        // next. A version outside the table reads as 0 and starts over at 4.5. The loop ends
        // because 3.2 returns above. The lowered version stays in force, so GetGLContextLevel
        // reports the granted level afterwards.
        const int next = refused > kGLContextLevelCore32 ? refused - 1 : kGLContextLevelCore45;
        const GLContextVersion version = GetGLContextLevelVersion(static_cast<GLContextLevel>(next));
        SetGLCoreProfileVersion(version.major, version.minor);
    }
}

void GLContext::InitFromCurrent()
{
    m_Window = GetMainWindow();
    m_Context = GetCurrentGLContext();
}

bool GLContext::Activate()
{
    if (MakeGLContextCurrent(m_Window, m_Context))
        return true;
    LogPrintf("GLContext: failed to activate %p\n", m_Context);
    return false;
}

bool GLContext::MakeCurrent(bool skipNotification)
{
    bool activated;
    {
        MainThreadOwnershipScope ownership;
        activated = Activate();
    }
    // The ownership bracket has closed by now, so another context, or none, may be current.
    // GfxDeviceGLES::OnContextActivated compares the handles and activates again where needed.
    if (!skipNotification && HasMainGfxDevice())
    {
        GfxDevice* device = CurrentThreadIsMainThread() ? CurrentGfxDevice() : BackendGfxDevice();
        if (device != nullptr && IsOpenGLRenderer(device->GetRenderer()))
            device->SetActiveContext(this);
    }
    return activated;
}

GLContext* GetMasterGraphicsContext()
{
    // Creation stores the record itself through SetMasterGraphicsContext. A failure leaves the
    // pointer null, so the next call tries again.
    if (s_MasterContext == nullptr)
        CreateMasterContextForMainWindow(GetRequestedContextLevel());
    return s_MasterContext;
}

bool HasMasterGraphicsContext() { return s_MasterContext != nullptr; }
void SetMasterGraphicsContext(GLContext* context) { s_MasterContext = context; }
GLContext* GetActiveGraphicsContext() { return s_ActiveContext; }
void SetActiveGraphicsContext(GLContext* context) { s_ActiveContext = context; }
void SetCreatedContextLevel(GLContextLevel level) { s_CreatedLevel = level; }
GLContextLevel GetCreatedContextLevel() { return s_CreatedLevel; }
void SetDefaultContextLevel(GLContextLevel level) { s_DefaultLevel = level; }

GLContextLevel GetRequestedContextLevel()
{
    const int forced = GetForcedContextLevel();
    return forced != 0 ? static_cast<GLContextLevel>(forced) : s_DefaultLevel;
}

bool ActivateMasterGraphicsContext()
{
    GLContext* master = GetMasterGraphicsContext();
    if (master == nullptr || !master->IsValid())
    {
        PostAssertMessage("!ctx.IsValid()", "", __LINE__);
        return false;
    }
    return master->MakeCurrent(false);
}

bool ActivateActiveGraphicsContext()
{
    if (s_ActiveContext == nullptr)
        return false;
    return s_ActiveContext->MakeCurrent(false);
}

GLContext* ReturnToMasterGraphicsContext()
{
    GfxDeviceOwnershipScope ownership;
    GLContext* master = GetMasterGraphicsContext();
    if (s_ActiveContext != master)
    {
        if (s_ActiveContext != nullptr)
        {
            // The order matters: work queued in the context being left is finished, the master
            // becomes current, and then the old context is destroyed. Destroying it first would
            // pull the context away from unfinished work.
            GfxDevice* backend = BackendGfxDevice();
            if (backend != nullptr && IsOpenGLRenderer(backend->GetRenderer()))
                backend->FinishRendering();
            if (master != nullptr)
                master->MakeCurrent(false);
            // A copy is passed, not the address of s_ActiveContext: DestroyGraphicsContext sets
            // s_ActiveContext to the master before it frees *handle, and with the two being one
            // variable it would free the master's record.
            GLContext* left = s_ActiveContext;
            DestroyGraphicsContext(&left);
        }
        s_ActiveContext = master;
    }
    return s_ActiveContext;
}

void DestroyGraphicsContext(GLContext** handle)
{
    GLContext* master = GetMasterGraphicsContext();
    if (handle != nullptr && *handle != nullptr && *handle == master)
    {
        // The master goes only with DestroyMasterGraphicsContext; it stays usable.
        PostAssertMessage("GetMasterGraphicsContext() == contextHandle", "", __LINE__);
        return;
    }
    if (handle == nullptr || *handle == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    if (s_ActiveContext == *handle)
        s_ActiveContext = master;
    FreeContextRecord(*handle);
    *handle = nullptr;
}

void DestroyMasterGraphicsContext()
{
    if (s_MasterContext == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    // The thread lets go of whatever context it holds, so the master is not deleted while current
    // here.
    MakeGLContextCurrent(nullptr, nullptr);
    if (s_ActiveContext == s_MasterContext)
        s_ActiveContext = nullptr;
    FreeContextRecord(s_MasterContext);
    s_MasterContext = nullptr;
}

void PresentGraphicsContext(GLContext* context)
{
    GfxDeviceOwnershipScope ownership;
    if (context == nullptr)
        return;
    // Must run before the swap, or the copied picture would miss this frame.
    if (ScreenManagerLinux* screen = GetScreenManagerLinux())
        screen->PresentDownscaledViewport();
    SwapGLWindow(context->GetWindow());
    if (GfxDevice* backend = BackendGfxDevice(); backend != nullptr && HasMainGfxDevice())
        backend->AfterPresent();
}
} // namespace morix
