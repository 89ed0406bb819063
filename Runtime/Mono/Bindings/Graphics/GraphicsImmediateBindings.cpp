// The internal calls of "MorixEngine.Graphics" that bind render targets and draw at once, and
// "MorixEngine.RenderBufferHelper", which reads and sets a render buffer's pending load and
// store actions. Bad render buffers throw "ArgumentException"; a draw without a usable pass
// logs and draws nothing; a null mesh throws "NullReferenceException" without a message.
// Main thread.

#include <algorithm>
#include <cstdint>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Rendering/Scripting/ScriptDraws.h"
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"

namespace morix
{
namespace
{
// Turns the raw arguments of managed graphics calls into native ones and hands them to the script
// render target and script draw functions. The render target setters that take buffers share one
// path: find the buffers, pass them to ValidateOrThrow, and only then read the depth buffer and
// bind. The two simple setters leave the load and store actions to those pending on the surfaces,
// which RenderBufferHelper writes, while the full setup passes its own. The draw calls resolve
// their object and check their arguments before they forward.
static_assert(sizeof(ScriptRenderBuffer) == 16, "laid out as the managed RenderBuffer");

// The elements of a managed RenderBuffer array in place; null and 0 for a null array.
const ScriptRenderBuffer* RenderBuffersOf(MonoArray* array, int32_t& count)
{
    count = array != nullptr ? ManagedArrayLength(array) : 0;
    // An empty array gives null as well, because it has no element 0 whose address could be taken.
    // The pointer leads into the managed array itself, so the size assert above is what makes
    // indexing it step correctly: element 2 starts 32 bytes after element 0.
    return count > 0 ? static_cast<const ScriptRenderBuffer*>(ManagedArrayElementAddress(array, 0, sizeof(ScriptRenderBuffer))) : nullptr;
}

// Returns only when the validator has no message. The setters read *depth right after this call,
// so it has to stay ahead of the bind.
void ValidateOrThrow(int32_t count, const ScriptRenderBuffer* colors, const ScriptRenderBuffer* depth)
{
    // The message is passed as an argument of "%s", so a percent sign in it is not taken for a
    // format.
    if (const char* fault = ValidateRenderTargetBuffers(count, colors, depth))
        ThrowExceptionFromName("System", "ArgumentException", "%s", fault);
}

void Graphics_Internal_SetNullRT() { RenderTexture::SetActive(nullptr, 0, -1, 0); }

void Graphics_Internal_SetRTSimple(const ScriptRenderBuffer* color, const ScriptRenderBuffer* depth, int32_t mip, int32_t face,
                                   int32_t slice)
{
    // The count is 0 for a null colour and 1 otherwise, so the check is not promised a buffer that
    // the pointer lacks.
    ValidateOrThrow(color != nullptr ? 1 : 0, color, depth);
    SetRenderTargetsFromScriptWithPendingActions(1, color, *depth, mip, face, slice);
}

void Graphics_Internal_SetMRTSimple(MonoArray* colors, const ScriptRenderBuffer* depth, int32_t mip, int32_t face, int32_t slice)
{
    int32_t count = 0;
    const ScriptRenderBuffer* buffers = RenderBuffersOf(colors, count);
    // The array's full length goes to the check, not one cut to kMaxColorRenderTargets, so judging
    // an array that is too long is up to the validator.
    ValidateOrThrow(count, buffers, depth);
    SetRenderTargetsFromScriptWithPendingActions(count, buffers, *depth, mip, face, slice);
}

// The action arrays are read only as far as they reach: a shorter one than the colour array
// counts its missing entries as 0.
void ActionsOf(MonoArray* array, int32_t count, uint8_t (&out)[kMaxColorRenderTargets])
{
    const int32_t length = array != nullptr ? ManagedArrayLength(array) : 0;
    // The second bound keeps the fixed array from being overrun, whatever the count. With count 3
    // and an action array of {2, 1}, out becomes 2, 1, 0. Values narrow to 8 bits, and entries
    // from count on are not written.
    for (int32_t i = 0; i < count && i < kMaxColorRenderTargets; ++i)
        out[i] = i < length ? static_cast<uint8_t>(*static_cast<const int32_t*>(ManagedArrayElementAddress(array, i, sizeof(int32_t)))) : 0;
}

void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, const ScriptRenderBuffer* depth, int32_t mip, int32_t face, int32_t slice,
                                       MonoArray* colorLoads, MonoArray* colorStores, int32_t depthLoad, int32_t depthStore)
{
    int32_t count = 0;
    const ScriptRenderBuffer* buffers = RenderBuffersOf(colors, count);
    ValidateOrThrow(count, buffers, depth);
    // Both arrays are handed on whole, so the entries ActionsOf leaves alone have to be zeroed
    // here.
    uint8_t loads[kMaxColorRenderTargets] = {};
    uint8_t stores[kMaxColorRenderTargets] = {};
    ActionsOf(colorLoads, count, loads);
    ActionsOf(colorStores, count, stores);
    SetRenderTargetsFromScript(count, buffers, *depth, mip, face, slice, loads, stores, static_cast<uint8_t>(depthLoad),
                               static_cast<uint8_t>(depthStore));
}

// Fills the struct from two sources: the ID from the active render texture and the surface from
// the device. Either can be missing alone: without an active render texture the ID is 0 while the
// surface is still the device's, and without a device the surface is null, which the
// RenderBufferHelper calls below accept.
void FillActiveBuffer(ScriptRenderBuffer* out, bool depth)
{
    if (out == nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    RenderTexture* active = RenderTexture::GetActive(0);
    out->renderTextureInstanceID = active != nullptr ? active->GetInstanceID() : 0;
    // Only colour surface 0 is reported, so the further targets of a multiple binding do not show
    // up here.
    out->surface = device == nullptr ? nullptr : depth ? device->GetActiveRenderDepthSurface() : device->GetActiveRenderColorSurface(0);
}

void Graphics_GetActiveColorBuffer(ScriptRenderBuffer* out) { FillActiveBuffer(out, false); }
void Graphics_GetActiveDepthBuffer(ScriptRenderBuffer* out) { FillActiveBuffer(out, true); }

// A null buffer or one without a surface reads as 0, the same answer as a surface whose action is
// 0.
int32_t RenderBufferHelper_GetLoadAction(const ScriptRenderBuffer* buffer)
{
    return buffer != nullptr && buffer->surface != nullptr ? buffer->surface->loadAction : 0;
}
void RenderBufferHelper_SetLoadAction(ScriptRenderBuffer* buffer, int32_t action)
{
    // The write goes to the surface and not into the struct, so other RenderBuffer values that
    // point to the same surface see it too. Without a surface it is dropped silently. Only the low
    // 8 bits are kept: 257 is stored as 1.
    if (buffer != nullptr && buffer->surface != nullptr)
        buffer->surface->loadAction = static_cast<uint8_t>(action);
}
int32_t RenderBufferHelper_GetStoreAction(const ScriptRenderBuffer* buffer)
{
    return buffer != nullptr && buffer->surface != nullptr ? buffer->surface->storeAction : 0;
}
void RenderBufferHelper_SetStoreAction(ScriptRenderBuffer* buffer, int32_t action)
{
    if (buffer != nullptr && buffer->surface != nullptr)
        buffer->surface->storeAction = static_cast<uint8_t>(action);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* mesh, int32_t subMeshIndex, const Vector3f* position, const Quaternionf* rotation)
{
    // The mesh is resolved first, so a null mesh throws even when the position or rotation is
    // missing as well; those two alone just end the call without drawing.
    Mesh& nativeMesh = RequiredNativeOf<Mesh>(mesh);
    if (position == nullptr || rotation == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTR(*position, *rotation);
    // The flag tells the draw function that the matrix holds nothing but a translation and a
    // rotation. The matrix overload below passes the plain flag, since its matrix may also scale
    // or mirror.
    DrawMeshNowFromScript(nativeMesh, subMeshIndex, matrix, kScriptDrawTransformPositionRotation);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* mesh, int32_t subMeshIndex, const Matrix4x4f* matrix)
{
    Mesh& nativeMesh = RequiredNativeOf<Mesh>(mesh);
    if (matrix == nullptr)
        return;
    DrawMeshNowFromScript(nativeMesh, subMeshIndex, *matrix, kScriptDrawTransformPlain);
}

// The managed topology arrives as its 32-bit value: ones outside the device's list draw nothing.
bool IsKnownTopology(GfxPrimitiveType topology)
{
    const int32_t value = static_cast<int32_t>(topology);
    // The test relies on kPrimitiveTriangles being the lowest and kPrimitivePoints the highest
    // accepted value, so a topology added outside that span is refused until the bounds follow.
    // The value is compared as signed, which makes a negative one fail the lower bound.
    if (value < kPrimitiveTriangles || value > kPrimitivePoints)
    {
        MORIX_LOG_ERROR("Graphics.DrawProcedural: unknown topology %d", value);
        return false;
    }
    return true;
}

void Graphics_DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    if (IsKnownTopology(topology))
        DrawProcedural(topology, vertexCount, instanceCount);
}

void Graphics_DrawProceduralIndirect(GfxPrimitiveType topology, MonoObject* arguments, int32_t offset)
{
    const ComputeBuffer* buffer = NativeOfManaged<ComputeBuffer>(arguments);
    // A missing buffer is logged and the draw dropped, where a missing mesh in the DrawMeshNow
    // calls throws. The buffer is tested ahead of the topology, so a call with both wrong logs
    // only the buffer.
    if (buffer == nullptr)
    {
        MORIX_LOG_ERROR("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    if (IsKnownTopology(topology))
        DrawProceduralIndirect(topology, buffer->GetDeviceBuffer(), static_cast<uint32_t>(offset));
}

// clang-format off
#define MORIX_GRAPHICS_IMMEDIATE_CALLS(CALL) \
    CALL("Graphics", Internal_SetNullRT, Graphics_Internal_SetNullRT) \
    CALL("Graphics", Internal_SetRTSimple, Graphics_Internal_SetRTSimple) \
    CALL("Graphics", Internal_SetMRTSimple, Graphics_Internal_SetMRTSimple) \
    CALL("Graphics", Internal_SetMRTFullSetup, Graphics_Internal_SetMRTFullSetup) \
    CALL("Graphics", GetActiveColorBuffer, Graphics_GetActiveColorBuffer) \
    CALL("Graphics", GetActiveDepthBuffer, Graphics_GetActiveDepthBuffer) \
    CALL("RenderBufferHelper", GetLoadAction, RenderBufferHelper_GetLoadAction) \
    CALL("RenderBufferHelper", SetLoadAction, RenderBufferHelper_SetLoadAction) \
    CALL("RenderBufferHelper", GetStoreAction, RenderBufferHelper_GetStoreAction) \
    CALL("RenderBufferHelper", SetStoreAction, RenderBufferHelper_SetStoreAction) \
    CALL("Graphics", INTERNAL_CALL_Internal_DrawMeshNow1, Graphics_INTERNAL_CALL_Internal_DrawMeshNow1) \
    CALL("Graphics", INTERNAL_CALL_Internal_DrawMeshNow2, Graphics_INTERNAL_CALL_Internal_DrawMeshNow2) \
    CALL("Graphics", DrawProcedural, Graphics_DrawProcedural) \
    CALL("Graphics", DrawProceduralIndirect, Graphics_DrawProceduralIndirect)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsImmediate, MORIX_GRAPHICS_IMMEDIATE_CALLS)
} // namespace

// The names and the functions come from the same macro list, which keeps the two tables in step.
// It has to run before managed code makes the first of these calls.
void RegisterGraphicsImmediateBindings() { RegisterInternalCallTable(kGraphicsImmediateNames, kGraphicsImmediateFunctions); }
} // namespace morix
