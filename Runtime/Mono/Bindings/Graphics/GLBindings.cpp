// The internal calls of "MorixEngine.GL": the device's matrices saved on three process-wide
// stacks and restored, the standard projections, immediate-mode primitives, clearing the
// active target, forgetting the device's cached state, plug-in events and the device form of
// a projection. Every call works on the calling thread's device and does nothing without one.
//
// Main thread: the stacks are shared and not locked; pushes and pops come in pairs.

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/FrameTimingManagerBindings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/MatrixStack.h"

namespace morix
{
namespace
{
// The depth range shared by all the orthographic projections here. Since it starts below zero,
// vertices drawn at z = 0 lie inside the range and not on its near edge.
constexpr float kOrthoNear = -1.0f;
constexpr float kOrthoFar = 100.0f;

// The three stacks are pushed and popped together, so their depths stay equal. A push to just one
// of them would make later pops restore matrices from different moments.
struct GLMatrixStacks
{
    MatrixStack world;
    MatrixStack view;
    MatrixStack projection;
};

// Built on first use and kept for the rest of the process, so nested push and pop pairs from
// different scripts share the same stacks.
GLMatrixStacks& Stacks()
{
    static GLMatrixStacks s_Stacks;
    return s_Stacks;
}

Matrix4x4f Ortho(float left, float right, float bottom, float top)
{
    Matrix4x4f matrix;
    matrix.SetOrtho(left, right, bottom, top, kOrthoNear, kOrthoFar);
    return matrix;
}

// With an identity view, vertices are given directly in the units of the projection. The view
// setter also resets the world matrix, so an earlier world transform does not carry over.
void LoadProjectionWithIdentityView(GfxDevice& device, const Matrix4x4f& projection)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::Identity());
}

void GL_PushMatrix()
{
    GfxDevice* device = CurrentGfxDevice();
    // Nothing is saved without a device, and the pop does nothing in that case either. A pair
    // stays balanced only if the device is there for both halves or for neither.
    if (device == nullptr)
        return;
    GLMatrixStacks& stacks = Stacks();
    // The matrices are only read from the device, so drawing continues unchanged until the script
    // loads something else.
    stacks.view.PushWith(device->GetViewMatrix());
    stacks.world.PushWith(device->GetWorldMatrix());
    stacks.projection.PushWith(device->GetProjectionMatrix());
}

void GL_PopMatrix()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    GLMatrixStacks& stacks = Stacks();
    stacks.world.Pop();
    stacks.view.Pop();
    stacks.projection.Pop();
    device->SetProjectionMatrix(stacks.projection.GetTop());
    // The view setter resets the world matrix: the world goes last.
    device->SetViewMatrix(stacks.view.GetTop());
    device->SetWorldMatrix(stacks.world.GetTop());
}

// Maps the unit square to the whole viewport: (0, 0) and (1, 1) are opposite corners and (0.5,
// 0.5) is the centre.
void GL_LoadOrtho()
{
    if (GfxDevice* device = CurrentGfxDevice())
        LoadProjectionWithIdentityView(*device, Ortho(0.0f, 1.0f, 0.0f, 1.0f));
}

void GL_LoadPixelMatrix()
{
    GfxDevice* device = CurrentGfxDevice();
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    // The pixel rectangle comes from the camera being rendered, so outside camera rendering the
    // call leaves the matrices as they were.
    if (device == nullptr || camera == nullptr)
        return;
    const Rectf rect = camera->GetPixelRect();
    // The rectangle's origin is kept: with x = 100 and width = 800 the edges are 100 and 900, so x
    // = 100 is the left edge, not x = 0.
    LoadProjectionWithIdentityView(*device, Ortho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height));
}

void GL_GLLoadPixelMatrixScript(float left, float right, float bottom, float top)
{
    // The far edges are formed as origin plus size, like the camera version above: 10 and 300 give
    // 10 + 290 = 300. In floats the sum can differ from the plain argument in the last bits, so
    // simplifying it may alter the matrix slightly.
    if (GfxDevice* device = CurrentGfxDevice())
        LoadProjectionWithIdentityView(*device, Ortho(left, left + (right - left), bottom, bottom + (top - bottom)));
}

// Replaces only the view, and through it the world matrix; the projection stays as loaded.
void GL_LoadIdentity()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetViewMatrix(Matrix4x4f::Identity());
}

void GL_LoadProjectionMatrix_Injected(const Matrix4x4f* matrix)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || matrix == nullptr)
        return;
    device->SetProjectionMatrix(*matrix);
    // No view setter follows here as it does in LoadProjectionWithIdentityView, so the combined
    // matrix is refreshed explicitly.
    device->UpdateViewProjectionMatrix();
}

void GL_Begin(int32_t mode)
{
    GfxPrimitiveType type;
    // Just 1, 2, 4, 5 and 7 are accepted; the gaps 3 and 6 fall to the default.
    switch (mode)
    {
    case 1:
        type = kPrimitiveLines;
        break;
    case 2:
        type = kPrimitiveLineStrip;
        break;
    case 4:
        type = kPrimitiveTriangles;
        break;
    case 5:
        type = kPrimitiveTriangleStrip;
        break;
    case 7:
        type = kPrimitiveQuads;
        break;
    default:
        // Thrown before the device is looked up, so a bad mode is reported even where nothing
        // could be drawn.
        ThrowArgumentException("Invalid mode for GL.Begin: %i", mode);
        return;
    }
    // The result of the last pass set from script travels with the primitive, so the script has to
    // set its pass before calling Begin.
    if (GfxDevice* device = CurrentGfxDevice())
        device->ImmediateBegin(type, static_cast<uint32_t>(GetLastScriptSetPass().result));
}

void GL_End()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->ImmediateEnd();
}

void GL_Vertex3(float x, float y, float z)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->ImmediateVertex(x, y, z);
}

// Writes the coordinate to all texture units at once, whereas MultiTexCoord3 writes just the given
// one. As usual in immediate mode, it must precede the vertex it belongs to.
void GL_TexCoord3(float x, float y, float z)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->ImmediateTexCoordAll(x, y, z);
}

void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->ImmediateTexCoord(unit, x, y, z);
}

void GL_ImmediateColor(float r, float g, float b, float a)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->ImmediateColor(r, g, b, a);
}

void GL_GLClear_Injected(bool clearDepth, bool clearColor, const ColorRGBA* color, float depth)
{
    if (CurrentGfxDevice() == nullptr || color == nullptr)
        return;
    uint32_t flags = clearColor ? kGfxClearColor : 0u;
    // Stencil is tied to depth: clearDepth alone clears depth and stencil, and clearColor alone
    // leaves both untouched.
    if (clearDepth)
        flags |= kGfxClearDepth | kGfxClearStencil;
    // The global shader properties are optional; without a global context the clear gets a null
    // block.
    ShaderPassContext* global = GetGlobalShaderPassContext();
    ClearActiveTarget(static_cast<GfxClearFlags>(flags), *color, 0, global != nullptr ? &AsPropertyBlock(global->properties) : nullptr,
                      depth);
}

void GL_InvalidateState()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The matrices are part of what the device is told to forget, so they are saved first and set
    // again afterwards. Push and pop cancel out, leaving the stacks at the depth the script had.
    GL_PushMatrix();
    device->InvalidateState();
    GL_PopMatrix();
}

void GL_GLIssuePluginEvent(void* callback, int32_t eventId)
{
    // The cast is unchecked, so callback must be the address of a native function with
    // PluginEventFunction's signature.
    if (GfxDevice* device = CurrentGfxDevice())
        device->IssuePluginEventWithCallback(reinterpret_cast<PluginEventFunction>(callback), eventId);
}

void GL_GetGPUProjectionMatrix_Injected(const Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* result)
{
    if (result == nullptr)
        return;
    *result = projection != nullptr ? *projection : Matrix4x4f::Identity();
    // Uses the backend device, unlike the other calls, which use the current one. Without it the
    // result stays the unconverted input, or identity for a null projection.
    GfxDevice* device = BackendGfxDevice();
    if (device == nullptr)
        return;
    const bool openGL = GraphicsCapabilitiesInstance().usesOpenGLTextureCoords;
    // The matrix is converted in place. With OpenGL texture coordinates the flags are true and
    // false whatever renderIntoTexture says; otherwise they are false and renderIntoTexture.
    device->CalculateDeviceProjectionMatrix(*result, openGL, !openGL && renderIntoTexture);
}

// clang-format off
#define MORIX_GL_CALLS(CALL) \
    CALL("GL", PushMatrix, GL_PushMatrix) \
    CALL("GL", PopMatrix, GL_PopMatrix) \
    CALL("GL", LoadOrtho, GL_LoadOrtho) \
    CALL("GL", LoadPixelMatrix, GL_LoadPixelMatrix) \
    CALL("GL", GLLoadPixelMatrixScript, GL_GLLoadPixelMatrixScript) \
    CALL("GL", LoadIdentity, GL_LoadIdentity) \
    CALL("GL", LoadProjectionMatrix_Injected, GL_LoadProjectionMatrix_Injected) \
    CALL("GL", Begin, GL_Begin) \
    CALL("GL", End, GL_End) \
    CALL("GL", Vertex3, GL_Vertex3) \
    CALL("GL", TexCoord3, GL_TexCoord3) \
    CALL("GL", MultiTexCoord3, GL_MultiTexCoord3) \
    CALL("GL", ImmediateColor, GL_ImmediateColor) \
    CALL("GL", GLClear_Injected, GL_GLClear_Injected) \
    CALL("GL", InvalidateState, GL_InvalidateState) \
    CALL("GL", GLIssuePluginEvent, GL_GLIssuePluginEvent) \
    CALL("GL", GetGPUProjectionMatrix_Injected, GL_GetGPUProjectionMatrix_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGL, MORIX_GL_CALLS)
} // namespace

void RegisterGLBindings() { RegisterInternalCallTable(kGLNames, kGLFunctions); }
} // namespace morix
