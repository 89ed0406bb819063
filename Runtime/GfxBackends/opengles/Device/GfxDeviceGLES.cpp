/*
 * Drives OpenGL as a graphics device: it turns requests for states, targets, surfaces and presents
 * into GL calls. Init takes the master context, builds the context set and publishes global
 * pointers that the destructor takes back. OnContextActivated handles context switches: it selects
 * that context's bookkeeping, resets cached bindings and republishes the back buffer. Target work
 * goes through the current context's framebuffer manager, and many methods do nothing while there
 * is none. Code that changes GL state outside the device has to be followed by InvalidateState, or
 * later requests may be skipped as already in force.
 */
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"

#include <algorithm>
#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GfxBackends/opengles/Api/GLErrorCheck.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/GfxBackends/opengles/Device/SurfaceStorage.h"
#include "Runtime/GfxBackends/opengles/Skinning/TransformFeedbackSkinning.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
namespace
{
constexpr const char* kPluginErrorContext = "OPENGL NATIVE PLUG-IN ERROR";
constexpr const char* kDeviceSourceFile = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
constexpr int kGraphicsFormatRGBA8 = 8;
constexpr int kGraphicsFormatDepth16 = 87;
constexpr int kGraphicsFormatDepth24Stencil8 = 89;

struct LevelName
{
    const char* plain;
    const char* clamped;
};
// Indexed directly by context level, so the rows must stay in the order of the level values: level
// 8 gives " <OpenGL 4.1>". Row 0 also serves levels outside the table.
constexpr LevelName kLevelNames[13] = {
    {" <OpenGL>", " <OpenGL>"},
    {" <OpenGL ES 2.0>", " <OpenGL ES 2.0 (no extensions)>"},
    {" <OpenGL ES 3.0>", " <OpenGL ES 3.0 (no extensions)>"},
    {" <OpenGL ES 3.1>", " <OpenGL ES 3.1 (no extensions)>"},
    {" <OpenGL ES 3.1 AEP>", " <OpenGL ES 3.1 AEP (no extensions)>"},
    {" <OpenGL 3.2>", " <OpenGL 3.2 (no extensions)>"},
    {" <OpenGL 3.3>", " <OpenGL 3.3 (no extensions)>"},
    {" <OpenGL 4.0>", " <OpenGL 4.0 (no extensions)>"},
    {" <OpenGL 4.1>", " <OpenGL 4.1 (no extensions)>"},
    {" <OpenGL 4.2>", " <OpenGL 4.2 (no extensions)>"},
    {" <OpenGL 4.3>", " <OpenGL 4.3 (no extensions)>"},
    {" <OpenGL 4.4>", " <OpenGL 4.4 (no extensions)>"},
    {" <OpenGL 4.5>", " <OpenGL 4.5 (no extensions)>"},
};

// Null records and records without a context both become kGLNoContext, so the result can be
// compared directly with GLApi::GetCurrentGLContext.
uint64_t PlatformHandle(const GLContext* context)
{
    return context != nullptr && context->GetContext() != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(context->GetContext())) : kGLNoContext;
}

SurfaceGLES* AsSurface(RenderSurfaceHandle surface) { return static_cast<SurfaceGLES*>(surface); }

} // namespace

GLContextLevel GetRequestedLevelForKind(GfxDeviceRenderer kind)
{
    switch (kind)
    {
    case GfxDeviceRenderer::OpenGLES20: return kGLContextLevelES20;
    case GfxDeviceRenderer::OpenGLES3x: return kGLContextLevelES31AEP;
    case GfxDeviceRenderer::OpenGLCore: return kGLContextLevelCore45;
    default: return kGLContextLevelNone;
    }
}

const char* GetRendererNameForLevel(GLContextLevel level, bool clamped)
{
    if (level <= kGLContextLevelNone || level > kGLContextLevelCore45)
        return kLevelNames[0].plain;
    return clamped ? kLevelNames[level].clamped : kLevelNames[level].plain;
}

GfxDeviceRenderer GetRendererKindForLevel(GLContextLevel level, GfxDeviceRenderer otherwise)
{
    // Tested before the general ES check, so that ES 2.0 gets its own kind while the other ES
    // levels share OpenGLES3x.
    if (level == kGLContextLevelES20)
        return GfxDeviceRenderer::OpenGLES20;
    if (IsGLESLevel(level))
        return GfxDeviceRenderer::OpenGLES3x;
    if (IsGLDesktopLevel(level))
        return GfxDeviceRenderer::OpenGLCore;
    return otherwise;
}

GfxDevice* CreateGfxDeviceGLES(const GfxDeviceCreationParams& params)
{
    const GfxDeviceRenderer kind = params.kind;
    GLContextLevel level = GetRequestedLevelForKind(kind);
    // A forced level wins over the one derived from the kind. The device is still constructed with
    // the requested kind, and Init corrects it from the level: OpenGLCore with ES 3.1 forced ends
    // up as OpenGLES3x.
    if (const GLContextLevel forced = GetForcedContextLevel(); forced != kGLContextLevelNone)
        level = forced;
    GfxDeviceGLES* device = MORIX_NEW(GfxDeviceGLES, kMemGfxDevice, kind);
    if (device == nullptr)
        return nullptr;
    // Init fails only when no master context can be had. The destructor then finds no master and
    // skips its GL work, so deleting the half-built device issues no GL clean-up calls.
    if (!device->Init(level))
    {
        MORIX_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

GfxDeviceGLES::GfxDeviceGLES(GfxDeviceRenderer kind) : GfxThreadableDevice(kind), m_MipQueue(kMemGfxDevice)
{
    // Until a context's back buffer exists the shared records stand in for it; the frames the
    // driver queues are its own choice.
    UseSharedBackBuffers();
    SetMaxBufferedFrames(-1);
}

bool GfxDeviceGLES::Init(GLContextLevel level)
{
    // 1-3. The master context at the requested level, current on this thread.
    SetDefaultContextLevel(level);
    // The default level is set before this call because a missing master is created here at
    // GetRequestedContextLevel, which falls back to that default. A master that the window glue
    // made earlier is reused as it is.
    GLContext* master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    m_HasMaster = true;
    SetActiveGraphicsContext(master);
    // Plain Activate leaves out the device notification; step 9 does that work once the context
    // set exists.
    if (GLApi::GetCurrentGLContext() != PlatformHandle(master))
        master->Activate();
    // 4-8. State record, renderer kind, context set, GLApi.
    SetCurrentDeviceStateGLES(&m_State);
    SetRendererKind(GetRendererKindForLevel(level, GetRenderer()));
    // OnContextActivated returns early without this set, so it has to exist before step 9.
    m_Contexts = MORIX_NEW(ContextSetGLES, kMemGfxDevice, this);
    m_Api.SetObjectCounts(&GetObjectCounts());
    m_Api.Init(level);
    m_Level = level;
    SetRendererKind(GetRendererKindForLevel(level, GetRenderer()));
    m_State.api = &m_Api;
    // The record points at members of this device. It is published globally below, and the
    // destructor withdraws it before those members go.
    m_ProgramContext = GLSLProgramContext{&m_Api, &m_State, &m_ConstantBuffers, this};
    PublishGLSLProgramTypes(m_Api.GetCapabilities(), m_Api.GetGLCapabilities());
    SetCurrentGLSLProgramContext(&m_ProgramContext);
    // 9. The master context's record, caches and back buffer.
    OnContextActivated(master);
    // 10, 11. The debug stream and the log line.
    m_Api.InsertDebugMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GraphicsCapabilitiesGL& glCaps = m_Api.GetGLCapabilities();
    int major = glCaps.majorVersion, minor = glCaps.minorVersion;
    // With a major version of 0 in the capabilities, the log line takes the version from the level
    // table instead.
    if (major == 0)
    {
        const GLContextVersion version = GetGLContextLevelVersion(level);
        major = version.major;
        minor = version.minor;
    }
    LogPrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n", IsGLESLevel(level) ? " ES " : " ",
              major, minor, GetRendererNameForLevel(level, HasCommandLineOption(command_line::kForceClamped)),
              int(reinterpret_cast<uintptr_t>(master->GetContext())));
    // 12-14. Default states, a clean slate, the base device's state.
    m_State.CreateDefaultStates();
    InvalidateState();
    SetGlobalDepthBias(0.0f, 0.0f);
    StoreInvertCulling(false);
    SetBuiltinStateDirty(true);
    // No random-write target, no barrier owed, every counter slot free.
    m_Compute.Init();
    // Passes bind their programs here through SetShadersThreadable, with their value streams.
    SetThreadableShaders(true);
    // 15, 16. The base device's own start (its default vertex buffers).
    CreateDefaultVertexBuffers();
    // 17, 18. Plug-ins hear of the device; one presenter per display.
    SendPluginDeviceEvent(GetRenderer(), kPluginDeviceInitialize);
    // This makes empty slots only; a display's window and context are opened later through
    // OpenDisplayOutput.
    m_Presenters.Resize();
    return true;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // This half needs a live master context and frees GL objects. The part after it runs in both
    // cases and drops the records on the CPU side, so it must tolerate what was already released
    // here.
    if (m_HasMaster && HasMasterGraphicsContext())
    {
        GLContext* master = GetMasterGraphicsContext();
        // The window's context that the player made after the device started is the active one
        // to the end, and nothing else frees it: it goes here, once the master is current.
        GLContext* left = GetActiveGraphicsContext();
        SetActiveGraphicsContext(master);
        if (GLApi::GetCurrentGLContext() != PlatformHandle(master))
            master->Activate();
        if (left != nullptr && left != master)
            DestroyGraphicsContext(&left);
        // The bookkeeping follows the switch to the master, so the releases below work on the
        // record of the context that is really current.
        if (m_Contexts != nullptr)
            m_Contexts->MakeCurrent(m_Api, PlatformHandle(master));
        // Closed while the master still exists: DestroyGraphicsContext looks it up through
        // GetMasterGraphicsContext, which would create a new master if it were already gone.
        m_Presenters.Clear();
        SendPluginDeviceEvent(GetRenderer(), kPluginDeviceShutdown);
        // Fill jobs still writing into the device's buffers finish before the buffers go.
        EndAllGeometryJobs();
        ReleaseTransformFeedbackSkinning(m_Api);
        ReleaseOwnTextures(true);
        ReleaseDeviceResources();
        DestroyDynamicGeometryBuffer();
        // Their pooled buffers go back before the pool goes.
        m_Compute.Release();
        ReleaseProgramsAndBuffers();
        // The syncs held on the driver's batches go while their context is current.
        m_Api.GetBatchFences().Release();
        if (m_Api.GetGLCapabilities().hasSamplerObjects || (m_Api.GetCapabilities().shaderCaps & kShaderRequireCompute) != 0)
        {
            for (GLuint& sampler : m_State.samplers)
                if (sampler != 0)
                {
                    // Deleting needs the context, so it happens before
                    // DestroyMasterGraphicsContext; the zero marks the slot as empty.
                    m_Api.DeleteSampler(sampler);
                    sampler = 0;
                }
        }
        m_Api.ReleaseCachedVertexArrays(true);
        if (m_Contexts != nullptr)
        {
            m_Contexts->DestroyAll();
            MORIX_DELETE(m_Contexts, kMemGfxDevice);
            // Nulled so that the common tail below does not delete the set a second time.
            m_Contexts = nullptr;
        }
        DestroyMasterGraphicsContext();
    }
    // Without the context the GL names went with it; the records still leave the shared map.
    ReleaseOwnTextures(false);
    m_Api.ReleaseCachedVertexArrays(false);
    // The global is cleared only if it still names this device, so a device that has published its
    // own record since then keeps it. The state pointer below follows the same rule.
    if (GetCurrentGLSLProgramContext() == &m_ProgramContext)
        SetCurrentGLSLProgramContext(nullptr);
    // Step 11 of every tear-down.
    m_Presenters.Clear();
    m_MipQueue.clear();
    m_MipQueue.shrink_to_fit();
    m_State.Release();
    if (m_Contexts != nullptr)
        MORIX_DELETE(m_Contexts, kMemGfxDevice);
    m_Contexts = nullptr;
    if (GetCurrentDeviceStateGLES() == &m_State)
        SetCurrentDeviceStateGLES(nullptr);
    // The back-buffer records of the managers are gone: the base must not hand them out.
    SetBackBufferSurfaces(&SharedBackBufferColor(), &SharedBackBufferDepth());
}

void GfxDeviceGLES::SetActiveContext(GLContext* context) { OnContextActivated(context); }

void GfxDeviceGLES::AcquireThreadOwnership()
{
    GLContext* context = GetActiveGraphicsContext();
    // HasMasterGraphicsContext guards the lookup, because taking ownership must not create a
    // context as a side effect.
    if (context == nullptr && HasMasterGraphicsContext())
        context = GetMasterGraphicsContext();
    if (context == nullptr || !context->IsValid() || GLApi::GetCurrentGLContext() == PlatformHandle(context))
        return;
    // Activate and not MakeCurrent: MakeCurrent takes device ownership on the main thread and
    // could come straight back into this method.
    context->Activate();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Everything issued so far reaches the driver before another thread makes the context
    // current.
    if (m_Contexts != nullptr && m_Contexts->CurrentRecord() != nullptr)
        m_Api.Flush(kGLFlush);
    GLContext* master = HasMasterGraphicsContext() ? GetMasterGraphicsContext() : nullptr;
    // A null context releases whatever this thread holds. A GL context can be current on one
    // thread at a time, so the next owner could not take it otherwise.
    MakeGLContextCurrent(master != nullptr ? master->GetWindow() : nullptr, nullptr);
    // The render thread may end after this; it takes the device back through another make-current.
    if (!CurrentThreadIsMainThread())
        ReleaseSdlThreadState();
}

void GfxDeviceGLES::OnContextActivated(GLContext* context)
{
    // Notifications that arrive while there is no context set, before Init makes it or after the
    // destructor frees it, are ignored.
    if (context == nullptr || m_Contexts == nullptr)
        return;
    const uint64_t handle = PlatformHandle(context);
    if (GLApi::GetCurrentGLContext() != handle && !context->Activate())
    {
        // Binding into whatever context is current would corrupt its state: stop with the caches
        // distrusted, so the next activation rebuilds them.
        m_Api.cacheValid = false;
        return;
    }
    // The set is switched first, because the steps below depend on its current record: the cache
    // reset works on the set, and CurrentFramebufferManager answers for the context just selected.
    m_Contexts->MakeCurrent(m_Api, handle);
    ResetBindingCaches(*m_Contexts, m_State);
    // Mip generation issues GL calls, so the queue is worked off here, where a context is known to
    // be current.
    ProcessMipQueue();
    FramebufferManagerGLES* manager = m_Contexts->CurrentFramebufferManager();
    manager->OnContextMadeCurrent(&m_BackBufferColor, &m_BackBufferDepth);
    // The base device hands these surfaces out as the back buffer. They come from the new
    // context's manager, so they are replaced on each completed activation.
    SetBackBufferSurfaces(m_BackBufferColor, m_BackBufferDepth);
}

// Clockwise is the front when the two flags agree: both false or both true give GL_CW, exactly one
// true gives GL_CCW. Inverting the culling and flipping the winding together therefore cancel out.
void GfxDeviceGLES::SendFrontFace() { m_Api.gl.glFrontFace(GetInvertCulling() == m_WindingFlip ? GL_CW : GL_CCW); }

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Before a context has a record there are no GL caches to distrust, and the GL calls below
    // would have no context to go to.
    if (m_Contexts == nullptr || m_Contexts->CurrentRecord() == nullptr)
        return;
    m_State.bindingsStale = true;
    ResetBindingCaches(*m_Contexts, m_State);
    // The reset turned sRGB writes and the scissor test off: the next request must reach GL.
    m_SRGBWriteApplied = false;
    m_ScissorEnabled = false;
    // Wireframe and front face are sent again from the device's own fields, since GL may no longer
    // hold them.
    if (m_Wireframe)
        m_Api.SetWireframe(true);
    SendFrontFace();
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ResetBindingState();
}

void GfxDeviceGLES::SetWireframe(bool wireframe)
{
    // GetWireframe answers from this field, so it reports false on a context that is not desktop
    // GL even when wireframe was requested.
    m_Wireframe = wireframe && m_Api.GetGLCapabilities().isDesktopLevelCopy;
    m_Api.SetWireframe(wireframe);
}

bool GfxDeviceGLES::GetWireframe() { return m_Wireframe; }
void GfxDeviceGLES::SetInvertProjectionMatrix(bool) {}
bool GfxDeviceGLES::IsThreaded() { return false; }

void GfxDeviceGLES::BeforePluginEvent()
{
    // Target switches are held back by the manager; they are applied now so that the plug-in draws
    // into the targets last asked for.
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ApplyPendingTargets();
    // GL keeps an error until it is read, so this check and the one in AfterPluginEvent bracket
    // the plug-in's own calls.
    CheckGLErrors(m_Api, kPluginErrorContext, kDeviceSourceFile, 335);
}

void GfxDeviceGLES::AfterPluginEvent()
{
    CheckGLErrors(m_Api, kPluginErrorContext, kDeviceSourceFile, 340);
    // The plug-in may have changed any GL state.
    InvalidateState();
}

int GfxDeviceGLES::GetFeatureLevel() { return GetContextLevel(); }
GLContextLevel GfxDeviceGLES::GetContextLevel() const { return m_Api.GetGLCapabilities().level; }

void GfxDeviceGLES::Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil)
{
    // Clears go through the manager, which knows the targets in force; without one the request is
    // dropped.
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ClearTargets(flags, color, int(stencil), depth);
}

void GfxDeviceGLES::ClearWithWriteStates(bool color, bool depth, bool stencil, const ColorRGBA& value, int stencilValue, float depthValue)
{
    m_State.ClearWithWriteStates(color, depth, stencil, value, stencilValue, depthValue);
}

bool GfxDeviceGLES::GetScreenSize(int& width, int& height)
{
    if (ScreenManager* screen = ScreenManagerInstance())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
        return true;
    }
    // Without a screen manager the master context's window gives the size.
    GLContext* master = HasMasterGraphicsContext() ? GetMasterGraphicsContext() : nullptr;
    if (master == nullptr || master->GetWindow() == nullptr)
        return false;
    GetWindowSize(master->GetWindow(), width, height);
    return true;
}

void GfxDeviceGLES::BeginFrame()
{
    SetInsideFrame(true);
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
    {
        // The back buffer's old contents are not needed in a new frame, so both load actions are
        // set before the targets become active and the driver need not preserve them.
        manager->BackBufferColor()->loadAction = kSurfaceLoadDontCare;
        manager->BackBufferDepth()->loadAction = kSurfaceLoadDontCare;
        manager->SetActiveTargetsByKind(kTargetSetupBackBuffer, true);
    }
}

void GfxDeviceGLES::EndFrame()
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->InvalidateDepthStencil(true);
    SetInsideFrame(false);
}

void GfxDeviceGLES::DiscardActiveDepth()
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->InvalidateDepthStencil(false);
}

void GfxDeviceGLES::PresentFrame(int)
{
    // Extra displays go first, and PresentAll makes the master current again if one of them
    // presented. It leaves the active record untouched, so the call below still swaps that
    // record's window.
    m_Presenters.PresentAll();
    if (HasMasterGraphicsContext())
        PresentCurrentContext();
}

void GfxDeviceGLES::Flush() { m_Api.Flush(kGLFlush); }
// glFinish waits until the driver has completed the work, where glFlush merely submits it.
// ReturnToMasterGraphicsContext relies on the wait before it destroys a context.
void GfxDeviceGLES::FinishRendering() { m_Api.Flush(kGLFinish); }

bool GfxDeviceGLES::IsValidState()
{
    // The window layer's contexts are always usable here and never recreated. The question
    // changes no GL state: the cached state is forgotten only where something outside the
    // device touched GL (plug-in events, GL.InvalidateState, a plug-in's request).
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->UpdateBackBufferSize();
    return true;
}

void GfxDeviceGLES::RecreateResources()
{
    ReleaseTransformFeedbackSkinning(m_Api);
    // The contexts are reset before InvalidateState, which then rebuilds the caches on top of the
    // fresh records.
    if (m_Contexts != nullptr)
        m_Contexts->ResetAllContexts();
    InvalidateState();
}

void GfxDeviceGLES::ActivateMasterContext()
{
    // The notification is skipped: SDL's current context changes, but the device's context set,
    // caches and back-buffer surfaces stay as they were.
    if (GLContext* master = HasMasterGraphicsContext() ? GetMasterGraphicsContext() : nullptr)
        master->MakeCurrent(true);
}

bool GfxDeviceGLES::IsContextCurrent() const
{
    // Without the first test the question itself could create a master context.
    return HasMasterGraphicsContext() && GLApi::GetCurrentGLContext() == PlatformHandle(GetMasterGraphicsContext());
}

bool GfxDeviceGLES::HasMasterContext() const { return HasMasterGraphicsContext(); }

void GfxDeviceGLES::AfterContextSwitch()
{
    if (HasMasterGraphicsContext())
        m_Api.Flush(kGLFlush);
    // This makes the active record's context current straight through SDL, without
    // OnContextActivated, so the cached bindings are not reset here.
    ActivateCurrentContext();
}

void GfxDeviceGLES::SetActiveDisplay(int displayIndex)
{
    GfxDevice::SetActiveDisplay(displayIndex);
    // The result is ignored: for a display that is not open, the context and the viewport simply
    // stay as they were.
    ActivateDisplay(displayIndex);
}

void GfxDeviceGLES::BindDefaultFramebuffer()
{
    m_Api.BindFramebuffer(kGLDrawFramebuffer, GLObjectHandle{});
    m_Api.BindFramebuffer(kGLReadFramebuffer, GLObjectHandle{});
    // The calls above bypass the manager, so its idea of what is bound is reset; otherwise the
    // next switch back to the earlier targets could be skipped.
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->ResetBindingState();
}

void GfxDeviceGLES::BlitSurfaceToWindow(RenderSurfaceHandle source, int width, int height, int windowWidth, int windowHeight)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr || source == nullptr)
        return;
    const GLObjectHandle framebuffer = manager->GetColorFramebuffer(AsSurface(source));
    // The whole source is stretched over the whole window: a 1280 by 720 rendering in a 1920 by
    // 1080 window is scaled by 1.5 both ways. The empty handles stand for framebuffer 0, the
    // window.
    m_Api.BlitFramebufferRegion(framebuffer, 3, GLObjectHandle{}, GLObjectHandle{}, 0, 0, width, height, 0, 0, windowWidth, windowHeight,
                                0);
    manager->ResetBindingState();
}

// The pool's frames advance with the swaps of the device's windows.
void GfxDeviceGLES::AfterPresent() { BufferManagerGLES::Instance().AdvanceFrame(); }

bool GfxDeviceGLES::OpenDisplayOutput(int index) { return m_Presenters.OpenDisplayContext(index); }
bool GfxDeviceGLES::ActivateDisplay(int index) { return m_Presenters.ActivateDisplay(*this, index); }

void GfxDeviceGLES::SetStereoDrawBuffer(bool rightEye)
{
    const GLenum buffer = rightEye ? GLenum(GL_BACK_RIGHT) : GLenum(GL_BACK_LEFT);
    // OpenGL ES has no glDrawBuffer, so it gets the list form with a single entry.
    if (IsGLESLevel(m_Level))
        m_Api.gl.glDrawBuffers(1, &buffer);
    else
        m_Api.gl.glDrawBuffer(buffer);
}

// The back buffer's render-texture format: RGBA8 on every context this device makes.
int GfxDeviceGLES::GetDefaultRTFormat() { return kRTFormatARGB32; }

int GfxDeviceGLES::GetDefaultHDRRTFormat()
{
    return (m_Api.GetCapabilities().formatUsage[48] & kFormatUsageRender) != 0 ? 2 : GetDefaultRTFormat();
}

// Reads 4 bytes per pixel, with the size computed in 64 bits so that it cannot wrap. A square of
// 23170 needs 2147395600 bytes and passes; 23171 needs 2147580964, more than INT32_MAX, and is
// refused.
bool GfxDeviceGLES::ReadBackBufferPixels(int x, int y, int width, int height, uint8_t* buffer)
{
    // Sizes the caller's buffer cannot hold are refused before GL writes a byte.
    if (buffer == nullptr || width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4u > uint64_t(INT32_MAX))
        return false;
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return false;
    manager->ApplyPendingTargets();
    // The read binding is saved and put back, so a capture in the middle of a frame does not
    // disturb later reads from the active target.
    const GLObjectHandle readBefore = m_Api.GetBoundFramebuffer(kGLReadFramebuffer);
    m_Api.BindFramebuffer(kGLReadFramebuffer, manager->DefaultFramebuffer());
    m_Api.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    m_Api.BindFramebuffer(kGLReadFramebuffer, readBefore);
    return true;
}

bool GfxDeviceGLES::CaptureScreenshot(const RectInt& rect, uint8_t* rgba32) { return ReadBackBufferPixels(rect.x, rect.y, rect.width, rect.height, rgba32); }

// ---- Render states.

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state) { return m_State.CreateBlendState(state); }
const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state) { return m_State.CreateDepthState(state); }
const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state) { return m_State.CreateStencilState(state); }
const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state) { return m_State.CreateRasterState(state); }

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* depth = static_cast<const DepthStateGLES*>(state);
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    const SurfaceGLES* activeDepth = manager != nullptr ? manager->ActiveSetup().depth : nullptr;
    // A placeholder depth surface overrides the caller's choice with the default depth state.
    if (activeDepth != nullptr && (activeDepth->flags & kSurfacePlaceholder) != 0)
        depth = m_State.defaultDepth;
    m_State.ApplyDepthState(depth);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int reference)
{
    m_State.ApplyStencilState(static_cast<const StencilStateGLES*>(state), reference);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // Null means the state already in force, which lets a caller apply it again after a global
    // setting changed. Before a first state was set there is nothing to apply.
    const RasterStateGLES* raster = state != nullptr ? static_cast<const RasterStateGLES*>(state) : m_State.raster;
    if (raster == nullptr)
        return;
    float bias = 0.0f, slopeBias = 0.0f;
    GetGlobalDepthBias(bias, slopeBias);
    if (bias != 0.0f || slopeBias != 0.0f)
        raster = m_State.WithDepthBias(raster, bias, slopeBias);
    // This works on the result of the bias step, so the state finally applied carries both
    // overrides.
    if (GetForcedCullMode() != kGfxCullUnforced)
        raster = m_State.WithCullMode(raster, GetForcedCullMode());
    m_State.ApplyRasterState(raster);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const BlendStateGLES* blend = static_cast<const BlendStateGLES*>(state);
    if (blend == nullptr)
        return;
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    // The count is tested first, because with no colour targets entry 0 does not describe an
    // active surface.
    const SurfaceGLES* color0 = manager != nullptr && manager->ActiveSetup().colorCount > 0 ? manager->ActiveSetup().colors[0] : nullptr;
    // A placeholder colour target gets the same blend state with its write mask cleared, so
    // drawing for depth alone writes no colour.
    if (color0 != nullptr && (color0->flags & kSurfacePlaceholder) != 0)
        blend = m_State.WithColorWriteMask(blend, 0);
    else if (blend->sourceState.renderTargets[0].writeMask == 0 && m_State.defaultBlend != nullptr)
        blend = m_State.defaultBlend;
    m_State.ApplyBlendState(blend, GetActiveRenderTargetCount());
}

void GfxDeviceGLES::SetForcedCullMode(GfxCullMode cullMode)
{
    if (cullMode == GetForcedCullMode())
        return;
    // Stored before the raster state is applied again, because SetRasterState reads the forced
    // mode back.
    StoreForcedCullMode(cullMode);
    SetRasterState(m_State.raster);
}

void GfxDeviceGLES::SetOddNegativeScale(bool flip) { SetWindingFlip(flip); }

void GfxDeviceGLES::SetInvertCulling(bool invert)
{
    if (invert == GetInvertCulling())
        return;
    // SendFrontFace works from the stored flag, so storing comes first.
    StoreInvertCulling(invert);
    SendFrontFace();
}

void GfxDeviceGLES::SetWindingFlip(bool flip)
{
    if (flip == m_WindingFlip)
        return;
    m_WindingFlip = flip;
    // The state record keeps its own copy of the flip; both must change together.
    m_State.windingFlip = flip;
    SendFrontFace();
}

void GfxDeviceGLES::SetSRGBWrite(bool enabled)
{
    // The request is remembered even when nothing is sent to GL, because GetSRGBWrite answers from
    // it. m_SRGBWriteApplied is a separate field that filters repeated changes and is cleared by
    // InvalidateState.
    m_SRGBWriteRequested = enabled;
    const GraphicsCapabilitiesGL& caps = m_Api.GetGLCapabilities();
    if (!caps.hasSRGB || enabled == m_SRGBWriteApplied)
        return;
    // Without write control there is no GL switch to set, but the value is still recorded as
    // applied below.
    if (caps.hasSRGBWriteControl)
    {
        if (enabled)
            m_Api.EnableCapability(kGLCapFramebufferSRGB);
        else
            m_Api.DisableCapability(kGLCapFramebufferSRGB);
    }
    m_SRGBWriteApplied = enabled;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCapabilitiesGL& caps = m_Api.GetGLCapabilities();
    return caps.hasSRGB && caps.hasSRGBWriteControl && m_SRGBWriteRequested;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->RequestViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // The flag saves a GL call when the test is already on. It has to match GL, or a rectangle
    // would be set while the test stays off.
    if (!m_ScissorEnabled)
    {
        m_Api.EnableCapability(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->RequestScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.DisableCapability(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

RectInt GfxDeviceGLES::GetViewport() { return m_Viewport; }
bool GfxDeviceGLES::IsScissorEnabled() { return m_ScissorEnabled; }
RectInt GfxDeviceGLES::GetScissorRect() { return m_Scissor; }

void GfxDeviceGLES::SetViewportNoCache(const RectInt& rect)
{
    // m_Viewport is left alone, so GetViewport keeps answering with the rectangle last given to
    // SetViewport.
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->RequestViewport(rect);
}

void GfxDeviceGLES::SetScissorFlag()
{
    // Only the flag changes and GL is not called: a following SetScissorRect will not enable the
    // test, while DisableScissor will send its disable.
    if (!m_ScissorEnabled)
        m_ScissorEnabled = true;
}

void GfxDeviceGLES::SetScissorNoCache(const RectInt& rect)
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->RequestScissor(rect);
}

// ---- Render targets.

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetsDesc& targets)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    // Back-buffer records of any origin stand for this context's back buffer.
    auto own = [&](RenderSurfaceHandle surface, bool color) -> SurfaceGLES* {
        if (surface == nullptr)
            return nullptr;
        if (surface->backBuffer != 0)
            return color ? manager->BackBufferColor() : manager->BackBufferDepth();
        return AsSurface(surface);
    };
    RenderTargetSetupGLES setup;
    // The count is clamped because the loop below writes that many entries of setup.colors: -1
    // becomes 0, and larger requests stop at kMaxColorRenderTargets.
    setup.colorCount = std::clamp(targets.colorCount, 0, kMaxColorRenderTargets);
    for (int i = 0; i < setup.colorCount; ++i)
        setup.colors[i] = own(targets.colors[i], true);
    setup.depth = own(targets.depth, false);
    setup.mipLevel = targets.mipLevel;
    setup.cubeFace = targets.cubeFace;
    setup.depthSlice = targets.depthSlice;

    // Equal keys name the same attachments: nothing to switch.
    if (manager->IsActiveValid() && FramebufferKeyGLES::FromSetup(manager->ActiveSetup()) == FramebufferKeyGLES::FromSetup(setup))
        return;
    manager->SetActiveTargets(setup);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr || index < 0 || index >= manager->ActiveSetup().colorCount)
        return nullptr;
    return manager->ActiveSetup().colors[index];
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    return manager != nullptr ? manager->ActiveSetup().depth : nullptr;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    const FramebufferManagerGLES* manager = GetFramebufferManager();
    // One colour target is assumed while there is no manager; SetBlendState passes this count on.
    return manager != nullptr ? manager->ActiveSetup().colorCount : 1;
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle surface)
{
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->DiscardSurfaceContents(AsSurface(surface));
}

void GfxDeviceGLES::SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    FramebufferManagerGLES* manager = GetFramebufferManager();
    if (manager == nullptr || color == nullptr || depth == nullptr)
        return;
    manager->AdoptBackBufferSurfaces(*AsSurface(color), *AsSurface(depth));
    // The base gets the manager's own records, not the caller's handles, so later back-buffer
    // queries refer to this context's surfaces.
    SetBackBufferSurfaces(manager->BackBufferColor(), manager->BackBufferDepth());
}

// AsSurface casts handles down to SurfaceGLES, so a surface record has to be this large.
size_t GfxDeviceGLES::GetRenderSurfaceRecordSize() { return sizeof(SurfaceGLES); }

// Render-texture formats translate to graphics formats (the sRGB column for sRGB surfaces
// where it has an entry); a format the device cannot render falls back along its chain.
bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceHandle handle, uint32_t renderTextureFormat)
{
    SurfaceGLES* surface = AsSurface(handle);
    if (surface->width <= 0 || surface->height <= 0)
        return false;
    // This stays the choice for a format number outside the table. It is also the last resort
    // below when the fallback chain finds nothing that can be rendered to.
    int format = kGraphicsFormatRGBA8;
    if (renderTextureFormat < uint32_t(kRTFormatCount))
    {
        const RenderTextureGraphicsFormats& formats = GetRenderTextureGraphicsFormats(int(renderTextureFormat));
        format = (surface->flags & kSurfaceSRGB) != 0 && formats.srgb != 0 ? formats.srgb : formats.linear;
    }
    if ((m_Api.GetCapabilities().formatUsage[format] & kFormatUsageRender) == 0)
    {
        const GraphicsFormat supported = m_Api.GetCapabilities().FindSupportedRenderFormat(GraphicsFormat(format));
        format = supported != kFormatNone ? int(supported) : kGraphicsFormatRGBA8;
    }
    SurfaceStorage::CreateColor(*this, *surface, format);
    // Creation reports no result of its own; success shows in the surface having either a texture
    // or a renderbuffer.
    return surface->textureID != 0 || surface->renderbuffer != 0;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceHandle handle, uint32_t depthFormat)
{
    SurfaceGLES* surface = AsSurface(handle);
    if (surface->width <= 0 || surface->height <= 0)
        return false;
    // Depth format 0 asks for no depth buffer: the surface gets a storage count and nothing else.
    int format = 0;
    // The 16-bit request gets a depth-only format; other requests except none get 24-bit depth
    // with stencil.
    if (depthFormat == uint32_t(kDepthBufferFormat16))
        format = kGraphicsFormatDepth16;
    else if (depthFormat != uint32_t(kDepthBufferFormatNone))
        format = kGraphicsFormatDepth24Stencil8;
    if (format == 0)
    {
        surface->graphicsFormat = 0;
        surface->flags |= kSurfaceNoDepthBuffer;
        return true;
    }
    SurfaceStorage::CreateDepth(*this, *surface, format);
    return surface->textureID != 0 || surface->renderbuffer != 0;
}

void GfxDeviceGLES::AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID texture)
{
    if (surface != nullptr)
        SurfaceStorage::Alias(*this, *AsSurface(surface), texture);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceHandle handle)
{
    SurfaceGLES* surface = AsSurface(handle);
    if (surface == nullptr)
        return;
    // The manager hears of it before the storage goes, while the surface's fields still say what
    // it was attached as.
    if (FramebufferManagerGLES* manager = GetFramebufferManager())
        manager->OnSurfaceDestroyed(surface, m_Contexts);
    // A surface without a depth buffer ends here: its format is 0, and with no storage reference
    // there is nothing to release.
    if (surface->graphicsFormat == 0 && surface->storageReference == nullptr)
        return;
    SurfaceStorage::Release(*this, *surface);
}

// ---- The mip-generation queue.

void GfxDeviceGLES::ProcessMipQueue()
{
    for (SurfaceGLES* surface : m_MipQueue)
    {
        const TextureIdMap* map = GetTextureIdMap();
        // The texture is looked up by id at this late point, since it may have been deleted after
        // it was queued; such entries are skipped and then dropped with the rest.
        const TextureGLES* texture = map != nullptr && surface->textureID != 0 ? static_cast<const TextureGLES*>(map->Find(surface->textureID)) : nullptr;
        if (texture == nullptr || texture->name == 0)
            continue;
        m_Api.GenerateMipmaps(texture->name, texture->target);
    }
    m_MipQueue.clear();
}

void GfxDeviceGLES::QueueMipGeneration(SurfaceGLES* surface)
{
    // A surface queued twice keeps a single entry, so its mips are generated once per pass.
    if (std::find(m_MipQueue.begin(), m_MipQueue.end(), surface) == m_MipQueue.end())
        m_MipQueue.push_back(surface);
}

void GfxDeviceGLES::RemoveFromMipQueue(SurfaceGLES* surface)
{
    // The queue holds bare pointers that ProcessMipQueue follows, so a surface has to leave it
    // before its record is freed. The index stays put after an erase because the next entry moves
    // into its place: removing S from A, S, B at index 1 leaves B at 1, which is tested next.
    for (size_t i = 0; i < m_MipQueue.size();)
    {
        if (m_MipQueue[i] == surface)
            m_MipQueue.erase(m_MipQueue.begin() + i);
        else
            ++i;
    }
}
} // namespace morix
