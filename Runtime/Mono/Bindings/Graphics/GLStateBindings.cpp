// The internal calls of "MorixEngine.GL" that read and set the device's state (wireframe,
// sRGB write, inverted culling, matrices, viewport), flush it, place a render-target barrier,
// clear with a camera's sky and send plug-in render events, and those of
// "MorixEngine.ScalableBufferManager" and "MorixEngine.FrameTimingManager". Each works on the
// calling thread's device and does nothing without one. This player has no frame timing
// source: every timing query answers 0. Main thread.

#include <cmath>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Frames/FrameTimingManager.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/FrameTimingManagerBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Settings/Skybox.h"

namespace morix
{
namespace
{
// Script calls arrive here as plain functions that look up the engine object they need each time
// and keep nothing between calls. The GL state lives in the device: a getter without one answers
// false or the identity, and a setter without one drops its value, so nothing is replayed once a
// device exists. The scaling and timing functions forward to their own managers instead. Two macro
// lists pair script names with these functions, and the two registrars at the end hand the
// resulting tables over, so a new call needs both a function and a line in one of the lists.
bool GL_get_wireframe()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->GetWireframe();
}

void GL_set_wireframe(bool wireframe)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetWireframe(wireframe);
}

bool GL_get_sRGBWrite()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->GetSRGBWrite();
}

void GL_set_sRGBWrite(bool enabled)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetSRGBWrite(enabled);
}

bool GL_get_invertCulling()
{
    const GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->GetInvertCulling();
}

void GL_set_invertCulling(bool invert)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetInvertCulling(invert);
}

void GL_Flush()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->Flush();
}

void GL_RenderTargetBarrier()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->RenderTargetBarrier();
}

// Fills the caller's matrix whether or not there is a device, so a script does not go on with an
// unset struct. Only a null pointer ends the call without a write.
void GL_GetWorldViewMatrix_Injected(Matrix4x4f* result)
{
    if (result == nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    *result = device != nullptr ? device->GetWorldViewMatrix() : Matrix4x4f::Identity();
}

void GL_SetViewMatrix_Injected(const Matrix4x4f* matrix)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr && matrix != nullptr)
        device->SetViewMatrix(*matrix);
}

// No product is formed here, whatever the name suggests: the matrix goes to SetWorldMatrix as
// given, so two calls in a row pass on two separate matrices and not their product.
void GL_MultMatrix_Injected(const Matrix4x4f* matrix)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr && matrix != nullptr)
        device->SetWorldMatrix(*matrix);
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3. Shifting a value by a whole pixel therefore shifts its result by exactly that pixel, also
// across zero. The value must fit an int32_t once rounded, since the cast does not clamp.
int32_t GLRoundHalfUp(float value) { return static_cast<int32_t>(std::floor(value + 0.5f)); }

void GL_Viewport_Injected(const Rectf* rect)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || rect == nullptr)
        return;
    const int32_t x = GLRoundHalfUp(rect->x);
    const int32_t y = GLRoundHalfUp(rect->y);
    // The far edges are rounded as the near ones, so that adjacent viewports share an edge.
    const int32_t right = GLRoundHalfUp(rect->x + rect->width);
    const int32_t top = GLRoundHalfUp(rect->y + rect->height);
    // The size is the difference of the rounded edges, not the rounded size. With x 10.4 and width
    // 20.3 the edges are 10 and 31, so the width is 21. Rounding the width alone would give 20 and
    // leave a one-pixel gap before a neighbour that starts at 30.7 and rounds to 31.
    device->SetViewport(RectInt(x, y, right - x, top - y));
}

// Draws the sky of the given camera into whatever target is active; no target is bound here.
void GL_ClearWithSkybox(bool clearDepth, MonoObject* camera)
{
    Camera* native = NativeOfManaged<Camera>(camera);
    Material* skybox = native != nullptr ? GetSkyboxMaterialForCamera(*native) : nullptr;
    GfxDevice* device = CurrentGfxDevice();
    // This also covers a null or dead camera, whose skybox stays null above, so native can be
    // dereferenced below. It comes before the clear: a camera without a sky leaves depth and
    // stencil untouched even when clearDepth is true.
    if (skybox == nullptr || device == nullptr)
        return;
    if (clearDepth)
    {
        ShaderPassContext* global = GetGlobalShaderPassContext();
        // Colour is not among the flags, so the black passed here is not asked for and the target
        // keeps its colours until the sky covers them. The global properties are optional: without
        // a global context the clear runs with a null block.
        ClearActiveTarget(static_cast<GfxClearFlags>(kGfxClearDepth | kGfxClearStencil), ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 0,
                          global != nullptr ? &AsPropertyBlock(global->properties) : nullptr, 1.0f);
    }
    // The camera's view, then the sky's own world and projection (put back after the draw).
    device->SetViewMatrix(native->GetWorldToCameraMatrix());
    RenderSkybox(skybox, native->GetView());
}

// The event goes to the main device, not to the calling thread's current one as in the other GL
// calls here.
void GL_IssuePluginEvent(int32_t eventId)
{
    if (GfxDevice* device = GetMainGfxDevice())
        device->IssuePluginEvent(eventId);
}

// A second script name for the same device state: a value set here is read back through
// GL_get_invertCulling.
void GL_SetRevertBackfacing(bool revert) { GL_set_invertCulling(revert); }

// Made on first use with both scales 1.0; resizing changes no scale in this player.
void ScalableBufferManager_ResizeBuffers(float widthScale, float heightScale)
{
    GetScalableBufferManager().ResizeBuffers(widthScale, heightScale);
}

// No null check is needed, as the manager comes back by reference; the frame timing manager below
// comes as a pointer that may be null.
float ScalableBufferManager_GetWidthScaleFactor() { return GetScalableBufferManager().GetWidthScale(); }
float ScalableBufferManager_GetHeightScaleFactor() { return GetScalableBufferManager().GetHeightScale(); }

void FrameTimingManager_CaptureFrameTimings()
{
    if (FrameTimingManager* timings = GetFrameTimingManager())
        timings->CaptureFrameTimings();
}

// The timings are written into the array in place, never past its length.
uint32_t FrameTimingManager_GetLatestTimings(uint32_t frameCount, MonoArray* timings)
{
    FrameTimingManager* manager = GetFrameTimingManager();
    const int32_t length = timings != nullptr ? ManagedArrayLength(timings) : 0;
    // The smaller of the request and the array length, compared unsigned: 5 frames asked of an
    // array of 3 gives 3. A null array counts as length 0 and so leaves through the next test.
    const uint32_t count = frameCount < static_cast<uint32_t>(length) ? frameCount : static_cast<uint32_t>(length);
    if (manager == nullptr || count == 0)
        return 0;
    // The element address is taken only once count is at least 1, so element 0 exists. The manager
    // writes FrameTiming records straight into managed memory, so the script's struct must have
    // the same size and field layout.
    return manager->GetLatestTimings(count, static_cast<FrameTiming*>(ManagedArrayElementAddress(timings, 0, sizeof(FrameTiming))));
}

float FrameTimingManager_GetVSyncsPerSecond()
{
    FrameTimingManager* manager = GetFrameTimingManager();
    return manager != nullptr ? manager->GetVSyncsPerSecond() : 0.0f;
}

// A missing manager also answers 0, so a caller that turns ticks into seconds must test the
// frequency before dividing by it.
uint64_t FrameTimingManager_GetGpuTimerFrequency()
{
    FrameTimingManager* manager = GetFrameTimingManager();
    return manager != nullptr ? manager->GetGpuTimerFrequency() : 0;
}

uint64_t FrameTimingManager_GetCpuTimerFrequency()
{
    FrameTimingManager* manager = GetFrameTimingManager();
    return manager != nullptr ? manager->GetCpuTimerFrequency() : 0;
}

// clang-format off
#define MORIX_GL_STATE_CALLS(CALL) \
    CALL("GL", get_wireframe, GL_get_wireframe) \
    CALL("GL", set_wireframe, GL_set_wireframe) \
    CALL("GL", get_sRGBWrite, GL_get_sRGBWrite) \
    CALL("GL", set_sRGBWrite, GL_set_sRGBWrite) \
    CALL("GL", get_invertCulling, GL_get_invertCulling) \
    CALL("GL", set_invertCulling, GL_set_invertCulling) \
    CALL("GL", SetRevertBackfacing, GL_SetRevertBackfacing) \
    CALL("GL", Flush, GL_Flush) \
    CALL("GL", RenderTargetBarrier, GL_RenderTargetBarrier) \
    CALL("GL", GetWorldViewMatrix_Injected, GL_GetWorldViewMatrix_Injected) \
    CALL("GL", SetViewMatrix_Injected, GL_SetViewMatrix_Injected) \
    CALL("GL", MultMatrix_Injected, GL_MultMatrix_Injected) \
    CALL("GL", Viewport_Injected, GL_Viewport_Injected) \
    CALL("GL", ClearWithSkybox, GL_ClearWithSkybox) \
    CALL("GL", IssuePluginEvent, GL_IssuePluginEvent)
// Kept as a list of its own because it is registered separately from the GL calls, through
// RegisterDynamicResolutionBindings.
#define MORIX_DYNAMIC_RESOLUTION_CALLS(CALL) \
    CALL("ScalableBufferManager", ResizeBuffers, ScalableBufferManager_ResizeBuffers) \
    CALL("ScalableBufferManager", GetWidthScaleFactor, ScalableBufferManager_GetWidthScaleFactor) \
    CALL("ScalableBufferManager", GetHeightScaleFactor, ScalableBufferManager_GetHeightScaleFactor) \
    CALL("FrameTimingManager", CaptureFrameTimings, FrameTimingManager_CaptureFrameTimings) \
    CALL("FrameTimingManager", GetLatestTimings, FrameTimingManager_GetLatestTimings) \
    CALL("FrameTimingManager", GetVSyncsPerSecond, FrameTimingManager_GetVSyncsPerSecond) \
    CALL("FrameTimingManager", GetGpuTimerFrequency, FrameTimingManager_GetGpuTimerFrequency) \
    CALL("FrameTimingManager", GetCpuTimerFrequency, FrameTimingManager_GetCpuTimerFrequency)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGLState, MORIX_GL_STATE_CALLS)
MORIX_DEFINE_BINDING_TABLES(kDynamicResolution, MORIX_DYNAMIC_RESOLUTION_CALLS)
} // namespace

void RegisterGLStateBindings() { RegisterInternalCallTable(kGLStateNames, kGLStateFunctions); }
void RegisterDynamicResolutionBindings() { RegisterInternalCallTable(kDynamicResolutionNames, kDynamicResolutionFunctions); }
} // namespace morix
