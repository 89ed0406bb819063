// The internal calls of "MorixEngine.Rendering.CommandBuffer": making, naming, measuring and
// releasing a buffer, and one recording call per command. The managed object holds its native
// buffer in its native-pointer field and owns one reference. Every call but the sample pair,
// InitBuffer, ReleaseBuffer and the two fence calls throws "NullReferenceException" ("GetRef")
// without a buffer; the argument checks of a call run before that, and a throw records nothing.
// Missing objects are not refused here: the run reports them.
//
// Buffers reach cameras and lights through scripts, so registering the bindings also gives the
// cameras, the lights and the shadow passes the command buffers' records, through which their
// event lists hold buffers and play them.
//
// Main thread; ReleaseBuffer also runs on the collector's finalizer thread (the reference count
// is atomic).

#include "Runtime/Mono/Bindings/Graphics/CommandBufferBindings.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"

#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Rendering/Camera/CameraCommandBufferHooks.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Scripting/ScriptGpuFences.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
// The managed RenderTargetIdentifier, 40 bytes; command buffers keep its first three fields.
struct ScriptRenderTargetIdentifier
{
    // Managed code hands over pointers to this struct and the calls read them in place, so field
    // order and sizes are a binary contract with the managed side. With 8-byte pointers,
    // bufferPointer starts at offset 16, the three ints after it sit at 24, 28 and 32, and tail
    // padding fills 36 to 40.
    int32_t kind;
    int32_t nameId;
    InstanceID instanceID;
    // RecordedIdentifierOf does not read this field or the three after it. They are declared so
    // that the struct has its full size, which the element stride in SetRenderTarget_Multiple
    // depends on.
    void* bufferPointer;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
// A wrong size would go unnoticed for a single identifier, whose leading fields would still line
// up, but would misplace every element after the first in an array of colour targets. The assert
// turns that into a build error.
static_assert(sizeof(ScriptRenderTargetIdentifier) == 40, "the managed identifier is 40 bytes");

// A null pointer gives a default-constructed identifier, so optional arguments need no test in the
// callers. Mip level, cube face and slice are dropped here; SetRenderTarget_Single and
// SetRenderTarget_ColDepth receive them as arguments of their own.
RenderTargetIdentifier RecordedIdentifierOf(const ScriptRenderTargetIdentifier* identifier)
{
    RenderTargetIdentifier result;
    if (identifier != nullptr)
    {
        result.kind = identifier->kind;
        result.nameId = identifier->nameId;
        result.instanceID = identifier->instanceID;
    }
    return result;
}

// Objects are recorded by instance ID and not by pointer, because a buffer may run long after the
// call, when the object may be gone. A reference with no native object behind it gives 0; the
// caller decides whether 0 throws, as for the mesh of DrawMesh, or is recorded, as for a material.
InstanceID RecordedInstanceIDOf(MonoObject* managed)
{
    const Object* object = NativeOfManaged<Object>(managed);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The native-pointer field is untyped and the cast is unchecked, so self must really be a managed
// command buffer. Null comes back both for a null object and for one whose buffer was released;
// the calls that tolerate a missing buffer use this form.
RenderingCommandBuffer* RecordingBufferOf(MonoObject* self)
{
    return self != nullptr ? static_cast<RenderingCommandBuffer*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// The dereference relies on the throw helper not returning. Callers that must do other checks
// first call this last, since the order of the calls decides which exception a script sees.
RenderingCommandBuffer& RecordingBufferOrThrow(MonoObject* self)
{
    RenderingCommandBuffer* buffer = RecordingBufferOf(self);
    if (buffer == nullptr)
        ThrowNullReferenceException("GetRef");
    return *buffer;
}

// Struct arguments of the INTERNAL_CALL functions arrive as pointers. This copies the value out,
// or takes the fallback for null, so the recording functions below receive a real value.
template<class T>
T RecordedValueOr(const T* value, const T& fallback)
{
    return value != nullptr ? *value : fallback;
}

// Both calls are registered so that managed code can bind to them, but they record nothing and do
// not look at their arguments. A sample on an object without a buffer therefore passes silently.
void CommandBuffer_BeginSample(MonoObject*, MonoString*) {}
void CommandBuffer_EndSample(MonoObject*, MonoString*) {}

// Does nothing for a null object or an empty field, which lets InitBuffer call it without a test
// of its own.
void CommandBuffer_ReleaseBuffer(MonoObject* self)
{
    RenderingCommandBuffer* buffer = RecordingBufferOf(self);
    if (buffer == nullptr)
        return;
    // Cleared first, so that a second release (Dispose, then the finalizer) finds nothing.
    SetManagedObjectNativePointer(self, nullptr);
    // This gives back the managed object's reference and no other. Anything that took its own
    // reference, like the extra wrappers made by NewManagedCommandBufferArray, keeps the buffer
    // alive past this point.
    buffer->Release();
}

// Pairs with ReleaseBuffer: whatever is stored here is released there. A null object returns
// before anything is created, since there would be no field to own the new buffer.
void CommandBuffer_InitBuffer(MonoObject* self)
{
    if (self == nullptr)
        return;
    // A second InitBuffer (only reflection makes one) does not leak the first buffer.
    CommandBuffer_ReleaseBuffer(self);
    // The reference that comes with the new buffer passes straight to the field, which is why
    // there is no AddRef here, unlike in NewManagedCommandBufferArray, where the buffer already
    // has other owners.
    SetManagedObjectNativePointer(self, RenderingCommandBuffer::Create(kMemRenderer));
}

// The size is narrowed to a signed 32-bit value because the managed property is an int.
int32_t CommandBuffer_get_sizeInBytes(MonoObject* self) { return static_cast<int32_t>(RecordingBufferOrThrow(self).GetSizeInBytes()); }
MonoString* CommandBuffer_get_name(MonoObject* self) { return NewManagedString(RecordingBufferOrThrow(self).GetName().c_str()); }

void CommandBuffer_set_name(MonoObject* self, MonoString* name)
{
    // The buffer is looked up before the string is converted, so an object without a buffer throws
    // before any conversion work is done.
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    // A null name is stored as an empty one and does not throw.
    const String text = name != nullptr ? ManagedStringToEngineString(name) : String();
    buffer.SetName(text.c_str());
}

void CommandBuffer_Clear(MonoObject* self) { RecordingBufferOrThrow(self).Clear(); }

// This call does not throw. The fence is acquired before the buffer is looked up, so every later
// path has to account for the command's reference: the recorded command takes it over, or it is
// released on the spot.
void CommandBuffer_INTERNAL_CALL_CreateGPUFence_Internal(MonoObject* self, int32_t stage, GpuFenceRecord** result)
{
    // The command's reference comes with the fence; a buffer-less object hands it back.
    GpuFenceRecord* fence = AcquireGpuFenceForCommand();
    // Without a fence nothing is recorded, and null is reported to the caller below.
    if (fence != nullptr)
    {
        if (RenderingCommandBuffer* buffer = RecordingBufferOf(self))
            buffer->AddCreateGPUFence(fence, stage);
        else
            ReleaseGpuFenceReference(fence);
    }
    // The pointer is written on every path, including the one without a buffer, so the caller's
    // variable does not keep an old value.
    if (result != nullptr)
        *result = fence;
}

// Silent where the recording calls throw: with no buffer or no fence there is nothing to wait for,
// and the call returns without recording.
void CommandBuffer_WaitOnGPUFence_Internal(MonoObject* self, GpuFenceRecord* fence, int32_t stage)
{
    RenderingCommandBuffer* buffer = RecordingBufferOf(self);
    if (buffer != nullptr && fence != nullptr)
        buffer->AddWaitOnGPUFence(fence, stage);
}

// The compute calls check their shader (and kernel and buffer) before the command buffer.
InstanceID RequiredComputeShader(MonoObject* shader)
{
    // Returning the ID saves the callers a second lookup. Because it runs before
    // RecordingBufferOrThrow, a call with neither a shader nor a buffer reports "computeShader is
    // null" and not "GetRef".
    const InstanceID id = RecordedInstanceIDOf(shader);
    if (id == 0)
        ThrowNullReferenceException("computeShader is null");
    return id;
}

// Used by the two dispatch calls. Index 0 passes and -1 throws; whether the shader has a kernel of
// that index is not tested at recording time.
void CheckKernelIndex(int32_t kernel)
{
    if (kernel < 0)
        ThrowArgumentException("kernelIndex is negative");
}

// The same unchecked cast as for command buffers, applied to a managed compute buffer. Null covers
// both a null argument and an object whose native pointer is empty, so the callers treat the two
// alike.
ComputeBuffer* ComputeBufferOf(MonoObject* buffer)
{
    return buffer != nullptr ? static_cast<ComputeBuffer*>(GetManagedObjectNativePointer(buffer)) : nullptr;
}

// The exception and its text are the same as for a missing command buffer, so a "GetRef" from a
// compute or indirect draw call can mean either object.
ComputeBuffer& RequiredComputeBuffer(MonoObject* buffer)
{
    ComputeBuffer* native = ComputeBufferOf(buffer);
    if (native == nullptr)
        ThrowNullReferenceException("GetRef");
    return *native;
}

// Commands that go through this record the buffer's number, with 0 standing for no buffer. No
// reference is taken here, so recording does not by itself keep the compute buffer alive.
uint32_t HandleOf(const ComputeBuffer* buffer) { return buffer != nullptr ? buffer->GetBufferId() : 0u; }

// The common end of all compute value setters. What is recorded is a name, some bytes and their
// count, with no note of the type: a float and an int both come as 4 bytes. The scalar, vector and
// matrix callers pass the address of a local or parameter, so the bytes have to be consumed before
// this returns.
void RecordComputeBytes(MonoObject* self, MonoObject* shader, int32_t nameId, const void* bytes, uint32_t byteCount)
{
    const InstanceID shaderID = RequiredComputeShader(shader);
    RecordingBufferOrThrow(self).AddSetComputeParam(shaderID, nameId, bytes, byteCount);
}

// Passes the address of its own parameter, so the float's four bytes are recorded as they stand.
void CommandBuffer_SetComputeFloatParam(MonoObject* self, MonoObject* shader, int32_t nameId, float value)
{
    RecordComputeBytes(self, shader, nameId, &value, sizeof(value));
}

// The integer's bits are recorded unchanged and are not converted to float, even though the
// command is the same as for SetComputeFloatParam.
void CommandBuffer_SetComputeIntParam(MonoObject* self, MonoObject* shader, int32_t nameId, int32_t value)
{
    RecordComputeBytes(self, shader, nameId, &value, sizeof(value));
}

void CommandBuffer_INTERNAL_CALL_SetComputeVectorParam(MonoObject* self, MonoObject* shader, int32_t nameId, const Vector4f* value)
{
    // A null vector becomes four zeros. The copy also gives the byte recording an address that
    // does not depend on the managed argument.
    const Vector4f vector = RecordedValueOr(value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    RecordComputeBytes(self, shader, nameId, &vector, sizeof(vector));
}

void CommandBuffer_INTERNAL_CALL_SetComputeMatrixParam(MonoObject* self, MonoObject* shader, int32_t nameId, const Matrix4x4f* value)
{
    // The fallback for a missing matrix is identity and not zero, as in the other calls here that
    // take a matrix.
    const Matrix4x4f matrix = RecordedValueOr(value, Matrix4x4f::identity);
    RecordComputeBytes(self, shader, nameId, &matrix, sizeof(matrix));
}

// The whole array's bytes; a null array records none.
void RecordComputeArray(MonoObject* self, MonoObject* shader, int32_t nameId, MonoArray* values, size_t elementBytes)
{
    // A null array and an empty one end up the same: length 0, a null address and 0 bytes. The
    // command is still recorded in both cases, unlike in the SetGlobal array calls, which throw.
    const int32_t length = values != nullptr ? ManagedArrayLength(values) : 0;
    // The address of element 0 is taken only when that element exists.
    const void* bytes = length > 0 ? ManagedArrayElementAddress(values, 0, elementBytes) : nullptr;
    // The length is widened to size_t before the multiplication, so the product is not formed in
    // signed 32-bit arithmetic. Three vectors of four floats give 3 * 16 = 48 bytes.
    RecordComputeBytes(self, shader, nameId, bytes, length > 0 ? static_cast<uint32_t>(size_t(length) * elementBytes) : 0u);
}

// The array is read as raw memory, so the element size given here has to match the managed element
// type. The same holds for the matrix, float and int forms below.
void CommandBuffer_SetComputeVectorArrayParam(MonoObject* self, MonoObject* shader, int32_t nameId, MonoArray* values)
{
    RecordComputeArray(self, shader, nameId, values, sizeof(Vector4f));
}

void CommandBuffer_SetComputeMatrixArrayParam(MonoObject* self, MonoObject* shader, int32_t nameId, MonoArray* values)
{
    RecordComputeArray(self, shader, nameId, values, sizeof(Matrix4x4f));
}

// The floats are recorded as tightly packed as they lie in the managed array: five of them make 20
// bytes. No padding to shader registers is added at this point.
void CommandBuffer_Internal_SetComputeFloats(MonoObject* self, MonoObject* shader, int32_t nameId, MonoArray* values)
{
    RecordComputeArray(self, shader, nameId, values, sizeof(float));
}

void CommandBuffer_Internal_SetComputeInts(MonoObject* self, MonoObject* shader, int32_t nameId, MonoArray* values)
{
    RecordComputeArray(self, shader, nameId, values, sizeof(int32_t));
}

// The kernel goes through without the sign check that the dispatch calls make. A null texture is
// recorded as a default identifier.
void CommandBuffer_Internal_SetComputeTextureParam(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t nameId,
                                                   const ScriptRenderTargetIdentifier* texture)
{
    const InstanceID shaderID = RequiredComputeShader(shader);
    RecordingBufferOrThrow(self).AddSetComputeTextureParam(shaderID, kernel, nameId, RecordedIdentifierOf(texture));
}

// Checks run in the order shader, compute buffer, command buffer, and the first one missing
// decides the exception. Unlike SetGlobalBuffer, a missing compute buffer is refused here and not
// recorded as 0.
void CommandBuffer_SetComputeBufferParam(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t nameId, MonoObject* buffer)
{
    const InstanceID shaderID = RequiredComputeShader(shader);
    const ComputeBuffer& native = RequiredComputeBuffer(buffer);
    RecordingBufferOrThrow(self).AddSetComputeBufferParam(shaderID, kernel, nameId, HandleOf(&native));
}

// Nothing is dispatched here: the shader is noted by ID and the group counts are stored for the
// run. The shader is checked before the kernel, so a null shader with kernel -1 reports the
// shader.
void CommandBuffer_Internal_DispatchCompute(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    const InstanceID shaderID = RequiredComputeShader(shader);
    CheckKernelIndex(kernel);
    RecordingBufferOrThrow(self).AddDispatchCompute(shaderID, kernel, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                    static_cast<uint32_t>(z));
}

// The group counts are not known here, since they are read from the arguments buffer when the
// dispatch runs. That is why the arguments buffer is required, and why a handle and an offset are
// recorded in place of x, y and z.
void CommandBuffer_Internal_DispatchComputeIndirect(MonoObject* self, MonoObject* shader, int32_t kernel, MonoObject* arguments,
                                                    uint32_t offset)
{
    const InstanceID shaderID = RequiredComputeShader(shader);
    CheckKernelIndex(kernel);
    const ComputeBuffer& native = RequiredComputeBuffer(arguments);
    RecordingBufferOrThrow(self).AddDispatchComputeIndirect(shaderID, kernel, HandleOf(&native), offset);
}

void CommandBuffer_Internal_GenerateMips(MonoObject* self, MonoObject* texture)
{
    // The helper used inside the argument list does not throw, so the missing command buffer is
    // the one error this line can raise, whatever order the arguments are evaluated in. The
    // one-line recordings below follow the same pattern.
    RecordingBufferOrThrow(self).AddGenerateMips(RecordedInstanceIDOf(texture));
}

// Both buffers go on as native pointers and not as handles, and either may be null; neither is
// refused here.
void CommandBuffer_CopyCounterValue(MonoObject* self, MonoObject* source, MonoObject* destination, uint32_t offset)
{
    RecordingBufferOrThrow(self).AddCopyCounterValue(ComputeBufferOf(source), ComputeBufferOf(destination), offset);
}

// Shared by the texture and buffer forms, which call it before anything else. The negative case is
// tested first because it has its own message.
void CheckRandomWriteIndex(int32_t index)
{
    if (index < 0)
        ThrowIndexOutOfRangeException("index must be positive");
    // The limit belongs to the graphics device and is read at run time. With 8 slots, index 7
    // passes and index 8 throws.
    const int32_t slots = GraphicsCapabilitiesInstance().maxRandomWriteTargets;
    if (index >= slots)
        ThrowIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, slots);
}

// A bad index is reported even when the object has no command buffer. The texture itself is not
// checked: null becomes a default identifier.
void CommandBuffer_SetRandomWriteTarget_Texture(MonoObject* self, int32_t index, const ScriptRenderTargetIdentifier* texture)
{
    CheckRandomWriteIndex(index);
    RecordingBufferOrThrow(self).AddSetRandomWriteTexture(index, RecordedIdentifierOf(texture));
}

void CommandBuffer_SetRandomWriteTarget_Buffer(MonoObject* self, int32_t index, MonoObject* buffer, bool keepCounter)
{
    CheckRandomWriteIndex(index);
    // Looked up through the form that returns null, not RequiredComputeBuffer, because this call
    // reports a missing buffer as a null argument named "uav" and not as a null reference.
    ComputeBuffer* native = ComputeBufferOf(buffer);
    if (native == nullptr)
        ThrowArgumentNullException("uav");
    RecordingBufferOrThrow(self).AddSetRandomWriteBuffer(index, native, keepCounter);
}

// One entry serves every managed form of the copy, with mode telling them apart. Enum parameters
// such as this one come from managed code as plain integers, so the enum's size and numbering must
// agree on both sides. Elements, mips and the region are handed on without a range check.
void CommandBuffer_CopyTexture_Internal(MonoObject* self, const ScriptRenderTargetIdentifier* source, int32_t sourceElement, int32_t sourceMip,
                                        int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                                        const ScriptRenderTargetIdentifier* destination, int32_t destinationElement, int32_t destinationMip,
                                        int32_t destinationX, int32_t destinationY, CommandBufferCopyMode mode)
{
    RecordingBufferOrThrow(self).AddCopyTexture(RecordedIdentifierOf(source), sourceElement, sourceMip, sourceX, sourceY, width, height,
                                                RecordedIdentifierOf(destination), destinationElement, destinationMip, destinationX,
                                                destinationY, mode);
}

void CommandBuffer_SetShadowSamplingMode_Impl(MonoObject* self, const ScriptRenderTargetIdentifier* shadowmap,
                                              CommandBufferShadowSamplingMode mode)
{
    RecordingBufferOrThrow(self).AddSetShadowSamplingMode(RecordedIdentifierOf(shadowmap), mode);
}

// Only the address of the callback is passed on, for use when the buffer runs. The function must
// stay loaded for as long as the buffer can still be executed.
void CommandBuffer_IssuePluginEventInternal(MonoObject* self, void* callback, int32_t eventId)
{
    RecordingBufferOrThrow(self).AddIssuePluginEvent(callback, eventId);
}

// No size comes with data, so the memory behind it cannot be copied while recording. The caller
// has to keep it valid until the run has used it.
void CommandBuffer_IssuePluginEventAndDataInternal(MonoObject* self, void* callback, int32_t eventId, void* data)
{
    RecordingBufferOrThrow(self).AddIssuePluginEventAndData(callback, eventId, data);
}

// The command, its parameter and its flags are opaque to this layer and are forwarded unchanged;
// the two identifiers are reduced to their recorded fields first.
void CommandBuffer_IssuePluginCustomBlitInternal(MonoObject* self, void* callback, uint32_t command,
                                                 const ScriptRenderTargetIdentifier* source,
                                                 const ScriptRenderTargetIdentifier* destination, uint32_t commandParam,
                                                 uint32_t commandFlags)
{
    RecordingBufferOrThrow(self).AddIssuePluginCustomBlit(callback, command, RecordedIdentifierOf(source),
                                                          RecordedIdentifierOf(destination), commandParam, commandFlags);
}

void CommandBuffer_IssuePluginCustomTextureUpdateInternal(MonoObject* self, void* callback, MonoObject* texture, uint32_t userData)
{
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    // The texture is resolved to its graphics texture ID now, not to an instance ID, so the
    // command carries the ID the texture had when it was recorded. A missing texture is recorded
    // as 0.
    const Texture* native = NativeOfManaged<Texture>(texture);
    buffer.AddIssuePluginCustomTextureUpdate(callback, native != nullptr ? native->GetTextureID() : 0u, userData);
}

void CommandBuffer_ClearRandomWriteTargets(MonoObject* self) { RecordingBufferOrThrow(self).AddClearRandomWriteTargets(); }

// A null buffer is allowed and recorded as handle 0, where SetComputeBufferParam would throw.
void CommandBuffer_SetGlobalBuffer(MonoObject* self, int32_t nameId, MonoObject* buffer)
{
    RecordingBufferOrThrow(self).AddSetGlobalBuffer(nameId, HandleOf(ComputeBufferOf(buffer)));
}

// Hands out the native property store behind a managed object, or null when no properties were
// given. It is a borrowed pointer: no reference is taken, and the managed object still owns the
// store.
const ShaderPropertyStore* RecordedBlockOf(MonoObject* properties)
{
    return properties != nullptr ? static_cast<const ShaderPropertyStore*>(GetManagedObjectNativePointer(properties)) : nullptr;
}

// The mesh is the one object this call insists on, and it is tested before the command buffer. A
// missing material is recorded as ID 0 and a missing matrix as identity. The instanced forms below
// do not make the mesh test.
void CommandBuffer_INTERNAL_CALL_Internal_DrawMesh(MonoObject* self, MonoObject* mesh, const Matrix4x4f* matrix, MonoObject* material,
                                                   int32_t subMeshIndex, int32_t shaderPass, MonoObject* properties)
{
    const InstanceID meshID = RecordedInstanceIDOf(mesh);
    if (meshID == 0)
        ThrowNullReferenceException("mesh is null");
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    buffer.AddDrawMesh(meshID, RecordedValueOr(matrix, Matrix4x4f::identity), RecordedInstanceIDOf(material), subMeshIndex, shaderPass,
                       RecordedBlockOf(properties));
}

// Follows DrawMesh: the renderer must exist and is checked first, while a missing material is
// recorded as 0. It takes no matrix and no properties.
void CommandBuffer_Internal_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t subMeshIndex,
                                         int32_t shaderPass)
{
    const InstanceID rendererID = RecordedInstanceIDOf(renderer);
    if (rendererID == 0)
        ThrowNullReferenceException("renderer is null");
    RecordingBufferOrThrow(self).AddDrawRenderer(rendererID, RecordedInstanceIDOf(material), subMeshIndex, shaderPass);
}

// There is no mesh to check, because the vertices come from the shader. Vertex and instance counts
// are recorded as given.
void CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material, int32_t shaderPass,
                                                         GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount,
                                                         MonoObject* properties)
{
    RecordingBufferOrThrow(self).AddDrawProcedural(RecordedValueOr(matrix, Matrix4x4f::identity), RecordedInstanceIDOf(material), shaderPass,
                                                   topology, vertexCount, instanceCount, RecordedBlockOf(properties));
}

// The vertex and instance counts are read from the arguments buffer at run time, so a missing one
// throws, and does so before the command buffer is looked up. The offset is signed in the managed
// signature and recorded as unsigned, unlike in DispatchComputeIndirect, where it is unsigned from
// the start.
void CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect(MonoObject* self, const Matrix4x4f* matrix, MonoObject* material,
                                                                 int32_t shaderPass, GfxPrimitiveType topology, MonoObject* arguments,
                                                                 int32_t argumentsOffset, MonoObject* properties)
{
    const ComputeBuffer& native = RequiredComputeBuffer(arguments);
    RecordingBufferOrThrow(self).AddDrawProceduralIndirect(RecordedValueOr(matrix, Matrix4x4f::identity), RecordedInstanceIDOf(material),
                                                           shaderPass, topology, HandleOf(&native), static_cast<uint32_t>(argumentsOffset),
                                                           RecordedBlockOf(properties));
}

// The matrices are read in place: a count past the array is refused before anything is read.
void CommandBuffer_Internal_DrawMeshInstanced(MonoObject* self, MonoObject* mesh, int32_t subMeshIndex, MonoObject* material,
                                              int32_t shaderPass, MonoArray* matrices, int32_t count, MonoObject* properties)
{
    // A null array counts as length 0, so null with count 0 passes the test below while null with
    // count 1 throws.
    const int32_t length = matrices != nullptr ? ManagedArrayLength(matrices) : 0;
    if (count > length)
        ThrowArgumentException("count (%d) is larger than the matrices array (%d)", count, length);
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    // Points into the managed array, or is null when there is no element 0. What is recorded is
    // count and not length: with 10 matrices and a count of 3, the first three are used.
    const auto* values = length > 0 ? static_cast<const Matrix4x4f*>(ManagedArrayElementAddress(matrices, 0, sizeof(Matrix4x4f))) : nullptr;
    buffer.AddDrawMeshInstanced(RecordedInstanceIDOf(mesh), subMeshIndex, RecordedInstanceIDOf(material), shaderPass, values, count,
                                RecordedBlockOf(properties));
}

// The instance count lies in the arguments buffer, so there is no matrix array here and no count
// to compare. As in the direct form, a missing mesh is recorded as ID 0.
void CommandBuffer_Internal_DrawMeshInstancedIndirect(MonoObject* self, MonoObject* mesh, int32_t subMeshIndex, MonoObject* material,
                                                      int32_t shaderPass, MonoObject* arguments, int32_t argumentsOffset,
                                                      MonoObject* properties)
{
    const ComputeBuffer& native = RequiredComputeBuffer(arguments);
    RecordingBufferOrThrow(self).AddDrawMeshInstancedIndirect(RecordedInstanceIDOf(mesh), subMeshIndex, RecordedInstanceIDOf(material),
                                                              shaderPass, HandleOf(&native), static_cast<uint32_t>(argumentsOffset),
                                                              RecordedBlockOf(properties));
}

// Uses the recording for one target without a depth identifier of its own, so the mip level, face
// and slice apply to that target.
void CommandBuffer_SetRenderTarget_Single(MonoObject* self, const ScriptRenderTargetIdentifier* target, int32_t mipLevel, int32_t cubeFace,
                                          int32_t depthSlice)
{
    RecordingBufferOrThrow(self).AddSetRenderTarget(RecordedIdentifierOf(target), mipLevel, cubeFace, depthSlice);
}

void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, const ScriptRenderTargetIdentifier* color,
                                            const ScriptRenderTargetIdentifier* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    // A one-element array lets this form share the recording that SetRenderTarget_Multiple uses. A
    // null colour or depth becomes a default identifier.
    const RenderTargetIdentifier colors[1] = {RecordedIdentifierOf(color)};
    buffer.AddSetRenderTargets(colors, 1, RecordedIdentifierOf(depth), mipLevel, cubeFace, depthSlice);
}

// A count outside 1 to 8 is a logged error, not an exception; a null array counts 0.
void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* colors, const ScriptRenderTargetIdentifier* depth)
{
    const int32_t count = colors != nullptr ? ManagedArrayLength(colors) : 0;
    // This runs before the buffer lookup, so a bad count on an object without a buffer logs the
    // error and returns without throwing. It is also what keeps the loop below inside the
    // fixed-size array.
    if (count < 1 || count > kCommandBufferMaxColorTargets)
    {
        MORIX_LOG_ERROR("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    // Sized for the largest allowed count, so no allocation is needed. Entries from count on stay
    // unused, as count is passed along with the array.
    RenderTargetIdentifier identifiers[kCommandBufferMaxColorTargets];
    // The managed array holds the 40-byte structs themselves, not references, so element 2 starts
    // 80 bytes in. Each is reduced to its recorded fields.
    for (int32_t i = 0; i < count; ++i)
        identifiers[i] = RecordedIdentifierOf(
            static_cast<const ScriptRenderTargetIdentifier*>(ManagedArrayElementAddress(colors, i, sizeof(ScriptRenderTargetIdentifier))));
    // The managed call has no mip, face or slice arguments, so fixed values stand in for them: mip
    // 0, face -1 and slice 0.
    buffer.AddSetRenderTargets(identifiers, count, RecordedIdentifierOf(depth), 0, -1, 0);
}

// A null rectangle is recorded as a default-constructed Rectf.
void CommandBuffer_INTERNAL_CALL_SetViewport(MonoObject* self, const Rectf* rect)
{
    RecordingBufferOrThrow(self).AddSetViewport(RecordedValueOr(rect, Rectf()));
}

// Shared end of both blit calls, which differ in how the source is named. The caller has already
// looked up the buffer, so nothing here throws for a missing one.
void RecordBlit(RenderingCommandBuffer& buffer, const RenderTargetIdentifier& source, const ScriptRenderTargetIdentifier* destination,
                MonoObject* material, int32_t pass, const Vector2f* scale, const Vector2f* offset)
{
    const InstanceID materialID = RecordedInstanceIDOf(material);
    // The material decides which command is recorded, and the arguments of the other one are
    // dropped: with a material, scale and offset are ignored; without one, pass is. A material
    // with no native object has ID 0 and so becomes a plain blit. Missing scale and offset fall
    // back to (1, 1) and (0, 0), which leaves the source coordinates unchanged.
    if (materialID != 0)
        buffer.AddBlitWithMaterial(source, RecordedIdentifierOf(destination), materialID, pass);
    else
        buffer.AddBlit(source, RecordedIdentifierOf(destination), RecordedValueOr(scale, Vector2f(1.0f, 1.0f)), RecordedValueOr(offset, Vector2f(0.0f, 0.0f)));
}

// A null source becomes a default identifier, and the missing command buffer is the one error
// raised here.
void CommandBuffer_INTERNAL_CALL_Blit_Identifier(MonoObject* self, const ScriptRenderTargetIdentifier* source,
                                                 const ScriptRenderTargetIdentifier* destination, MonoObject* material, int32_t pass,
                                                 const Vector2f* scale, const Vector2f* offset)
{
    RecordBlit(RecordingBufferOrThrow(self), RecordedIdentifierOf(source), destination, material, pass, scale, offset);
}

void CommandBuffer_INTERNAL_CALL_Blit_Texture(MonoObject* self, MonoObject* source, const ScriptRenderTargetIdentifier* destination,
                                              MonoObject* material, int32_t pass, const Vector2f* scale, const Vector2f* offset)
{
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    // A texture source is described by its instance ID alone; the other fields keep their
    // defaults. From here on the blit takes the same path as one whose source came as an
    // identifier.
    RenderTargetIdentifier identifier;
    identifier.instanceID = RecordedInstanceIDOf(source);
    RecordBlit(buffer, identifier, destination, material, pass, scale, offset);
}

// Filter and memoryless mode become native enums, while format and readWrite go on as the integers
// the managed side sent. Sizes are not checked here. The texture is known by nameId from now on,
// which is also what ReleaseTemporaryRT takes.
void CommandBuffer_GetTemporaryRT(MonoObject* self, int32_t nameId, int32_t width, int32_t height, int32_t depthBits, int32_t filter,
                                  int32_t format, int32_t readWrite, int32_t antiAliasing, bool randomWrite, int32_t memoryless,
                                  bool dynamicScale)
{
    RecordingBufferOrThrow(self).AddGetTemporaryRT(nameId, width, height, depthBits, static_cast<TextureFilterMode>(filter), format, readWrite,
                                          antiAliasing, randomWrite, static_cast<RenderTextureMemoryless>(memoryless), dynamicScale);
}

// The descriptor is read straight from managed memory, so RenderTextureDesc has to keep the layout
// of the managed struct. Null gives a default descriptor.
void CommandBuffer_INTERNAL_CALL_GetTemporaryRT(MonoObject* self, int32_t nameId, const RenderTextureDesc* desc, int32_t filter)
{
    RecordingBufferOrThrow(self).AddGetTemporaryRTWithDescriptor(nameId, RecordedValueOr(desc, RenderTextureDesc()), static_cast<TextureFilterMode>(filter));
}

// Same conversions as the single-texture form, with a slice count added and no memoryless mode.
void CommandBuffer_GetTemporaryRTArray(MonoObject* self, int32_t nameId, int32_t width, int32_t height, int32_t slices, int32_t depthBits,
                                       int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing, bool randomWrite,
                                       bool dynamicScale)
{
    RecordingBufferOrThrow(self).AddGetTemporaryRTArray(nameId, width, height, slices, depthBits, static_cast<TextureFilterMode>(filter), format,
                                               readWrite, antiAliasing, randomWrite, dynamicScale);
}

// Identified by name alone; whether a temporary of that name was requested earlier in the buffer
// is not tested here.
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int32_t nameId) { RecordingBufferOrThrow(self).AddReleaseTemporaryRT(nameId); }

// The colour is recorded even when clearColor is false, so the flags decide what is cleared and
// not the presence of a value. A null colour means zero in all four channels.
void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(MonoObject* self, bool clearDepth, bool clearColor, const ColorRGBA* color, float depth)
{
    RecordingBufferOrThrow(self).AddClearRenderTarget(clearDepth, clearColor, RecordedValueOr(color, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f)), depth);
}

void CommandBuffer_SetGlobalFloat(MonoObject* self, int32_t nameId, float value) { RecordingBufferOrThrow(self).AddSetGlobalFloat(nameId, value); }

// A null vector is recorded as four zeros.
void CommandBuffer_INTERNAL_CALL_SetGlobalVector(MonoObject* self, int32_t nameId, const Vector4f* value)
{
    RecordingBufferOrThrow(self).AddSetGlobalVector(nameId, RecordedValueOr(value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f)));
}

// Recorded as the four floats given: no colour-space conversion.
void CommandBuffer_INTERNAL_CALL_SetGlobalColor(MonoObject* self, int32_t nameId, const ColorRGBA* value)
{
    const ColorRGBA color = RecordedValueOr(value, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    // The channels map in order, r, g, b, a to x, y, z, w, and the command is the one
    // SetGlobalVector records. (1, 0.5, 0, 1) is stored as exactly those numbers, and the buffer
    // keeps no sign that it was a colour.
    RecordingBufferOrThrow(self).AddSetGlobalVector(nameId, Vector4f(color.r, color.g, color.b, color.a));
}

// A null matrix is recorded as identity.
void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(MonoObject* self, int32_t nameId, const Matrix4x4f* value)
{
    RecordingBufferOrThrow(self).AddSetGlobalMatrix(nameId, RecordedValueOr(value, Matrix4x4f::identity));
}

// Null and empty arrays get different exceptions. Null has to be tested first, because the length
// is read from the array itself.
MonoArray* RecordedNonEmptyArray(MonoArray* values)
{
    if (values == nullptr)
        ThrowArgumentNullException("values");
    if (ManagedArrayLength(values) == 0)
        ThrowArgumentException("Zero-sized array is not allowed.");
    return values;
}

// The three array recordings: add is the recording of the element type.
template<class T>
using ArrayRecording = void (RenderingCommandBuffer::*)(int32_t, const T*, uint32_t);

// The member pointer selects the recording and T the element type; T must match the managed
// array's elements, as they are read in place.
template<class T>
void RecordGlobalArray(MonoObject* self, int32_t nameId, MonoArray* values, ArrayRecording<T> add)
{
    // Called for its checks; the returned array is not needed. It must come before the recording,
    // which takes the address of element 0 and so needs at least one element.
    RecordedNonEmptyArray(values);
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    (buffer.*add)(nameId, static_cast<const T*>(ManagedArrayElementAddress(values, 0, sizeof(T))),
                  static_cast<uint32_t>(ManagedArrayLength(values)));
}

// The three array forms pass a count of elements, not of bytes: three vectors are recorded with a
// count of 3, where the compute setter would record 48.
void CommandBuffer_SetGlobalFloatArray(MonoObject* self, int32_t nameId, MonoArray* values)
{
    RecordGlobalArray<float>(self, nameId, values, &RenderingCommandBuffer::AddSetGlobalFloatArray);
}

void CommandBuffer_SetGlobalVectorArray(MonoObject* self, int32_t nameId, MonoArray* values)
{
    RecordGlobalArray<Vector4f>(self, nameId, values, &RenderingCommandBuffer::AddSetGlobalVectorArray);
}

void CommandBuffer_SetGlobalMatrixArray(MonoObject* self, int32_t nameId, MonoArray* values)
{
    RecordGlobalArray<Matrix4x4f>(self, nameId, values, &RenderingCommandBuffer::AddSetGlobalMatrixArray);
}

// A list's current elements: its item array up to its count. An object that is no list reads as
// empty.
template<class T>
const T* RecordedListElements(MonoObject* list, uint32_t& count)
{
    // Set first, so that each early return below leaves a null pointer together with a count of 0.
    count = 0;
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return nullptr;
    MonoArray* items = GetManagedListItems(list, layout);
    // The item array is often longer than the list because it includes spare capacity. A list of 5
    // in an array of 8 must give 5, so the count comes from the list and not from the array
    // length.
    const int32_t size = GetManagedListCount(list, layout);
    if (items == nullptr || size <= 0)
        return nullptr;
    count = static_cast<uint32_t>(size);
    // The elements are not copied; the pointer leads into the list's own item array. It should be
    // used up within the same call, before a script can change the list.
    return static_cast<const T*>(ManagedArrayElementAddress(items, 0, sizeof(T)));
}

// Null throws as it does for arrays, but an empty list does not: it is recorded with a null
// pointer and a count of 0. The null test comes before the buffer lookup.
template<class T>
void RecordGlobalList(MonoObject* self, int32_t nameId, MonoObject* list, ArrayRecording<T> add)
{
    if (list == nullptr)
        ThrowArgumentNullException("values");
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    uint32_t count = 0;
    const T* values = RecordedListElements<T>(list, count);
    (buffer.*add)(nameId, values, count);
}

// Uses the same recording function as SetGlobalFloatArray, so a list and an array with the same
// floats produce the same command. The vector and matrix lists are matched to their array forms in
// the same way.
void CommandBuffer_SetGlobalFloatArrayListImpl(MonoObject* self, int32_t nameId, MonoObject* list)
{
    RecordGlobalList<float>(self, nameId, list, &RenderingCommandBuffer::AddSetGlobalFloatArray);
}

void CommandBuffer_SetGlobalVectorArrayListImpl(MonoObject* self, int32_t nameId, MonoObject* list)
{
    RecordGlobalList<Vector4f>(self, nameId, list, &RenderingCommandBuffer::AddSetGlobalVectorArray);
}

void CommandBuffer_SetGlobalMatrixArrayListImpl(MonoObject* self, int32_t nameId, MonoObject* list)
{
    RecordGlobalList<Matrix4x4f>(self, nameId, list, &RenderingCommandBuffer::AddSetGlobalMatrixArray);
}

// A null texture is recorded as a default identifier and does not throw.
void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int32_t nameId, const ScriptRenderTargetIdentifier* texture)
{
    RecordingBufferOrThrow(self).AddSetGlobalTexture(nameId, RecordedIdentifierOf(texture));
}

void CommandBuffer_INTERNAL_CALL_SetViewMatrix(MonoObject* self, const Matrix4x4f* view)
{
    // Null is replaced by identity before the address is taken. That matters because a null
    // pointer given to AddSetViewProjection stands for the matrix this call does not set.
    const Matrix4x4f matrix = RecordedValueOr(view, Matrix4x4f::identity);
    RecordingBufferOrThrow(self).AddSetViewProjection(&matrix, nullptr);
}

// The mirror image of SetViewMatrix: the view slot is null and the projection is given.
void CommandBuffer_INTERNAL_CALL_SetProjectionMatrix(MonoObject* self, const Matrix4x4f* projection)
{
    const Matrix4x4f matrix = RecordedValueOr(projection, Matrix4x4f::identity);
    RecordingBufferOrThrow(self).AddSetViewProjection(nullptr, &matrix);
}

// Records both matrices in one command. Each falls back to identity separately, so one missing
// matrix does not affect the other.
void CommandBuffer_INTERNAL_CALL_SetViewProjectionMatrices(MonoObject* self, const Matrix4x4f* view, const Matrix4x4f* projection)
{
    const Matrix4x4f viewMatrix = RecordedValueOr(view, Matrix4x4f::identity);
    const Matrix4x4f projectionMatrix = RecordedValueOr(projection, Matrix4x4f::identity);
    RecordingBufferOrThrow(self).AddSetViewProjection(&viewMatrix, &projectionMatrix);
}

void CommandBuffer_SetGlobalDepthBias(MonoObject* self, float bias, float slopeBias) { RecordingBufferOrThrow(self).AddSetGlobalDepthBias(bias, slopeBias); }

void RecordKeyword(MonoObject* self, MonoString* name, bool enable)
{
    // Looked up first, so that a call without a buffer throws before it can create a keyword as a
    // side effect.
    RenderingCommandBuffer& buffer = RecordingBufferOrThrow(self);
    const String text = name != nullptr ? ManagedStringToEngineString(name) : String();
    // The name is turned into a keyword now, and the command holds that result and not the string.
    // Since the lookup creates unknown names, disabling a keyword that was never used still
    // registers it. A null name is looked up as an empty string.
    buffer.AddSetShaderKeyword(GetOrCreateShaderKeyword(text.c_str()), enable);
}

void CommandBuffer_EnableShaderKeyword(MonoObject* self, MonoString* name) { RecordKeyword(self, name, true); }
void CommandBuffer_DisableShaderKeyword(MonoObject* self, MonoString* name) { RecordKeyword(self, name, false); }

// Graphics.ExecuteCommandBuffer and its asynchronous form: the buffer runs now, outside any
// camera, and its temporaries go back to the pool before the call returns.
RenderingCommandBuffer& ExecutedBufferOrThrow(MonoObject* buffer)
{
    // Here the command buffer is an argument of a Graphics call and not the object being called,
    // so a missing one is an ArgumentNullException naming "buffer" and not the null reference the
    // recording calls throw.
    RenderingCommandBuffer* native = RecordingBufferOf(buffer);
    if (native == nullptr)
        ThrowArgumentNullException("buffer");
    return *native;
}

// The synchronous form is the same run with the queue fixed to the graphics queue.
void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    ExecuteCommandBufferNow(ExecutedBufferOrThrow(buffer), kCommandBufferGraphicsQueue);
}

// Differs from the form above in the queue alone; queueType is passed on without being checked
// here.
void Graphics_ExecuteCommandBufferAsync(MonoObject* buffer, int32_t queueType)
{
    ExecuteCommandBufferNow(ExecutedBufferOrThrow(buffer), queueType);
}

// clang-format off
#define MORIX_GRAPHICS_COMMAND_BUFFER_CALLS(CALL) \
    CALL("Graphics", ExecuteCommandBuffer, Graphics_ExecuteCommandBuffer) \
    CALL("Graphics", ExecuteCommandBufferAsync, Graphics_ExecuteCommandBufferAsync)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsCommandBuffer, MORIX_GRAPHICS_COMMAND_BUFFER_CALLS)

// In the order of the command buffer's registration table.
// clang-format off
#define MORIX_COMMAND_BUFFER_CALLS(CALL) \
    CALL("Rendering.CommandBuffer", BeginSample, CommandBuffer_BeginSample) \
    CALL("Rendering.CommandBuffer", EndSample, CommandBuffer_EndSample) \
    CALL("Rendering.CommandBuffer", InitBuffer, CommandBuffer_InitBuffer) \
    CALL("Rendering.CommandBuffer", ReleaseBuffer, CommandBuffer_ReleaseBuffer) \
    CALL("Rendering.CommandBuffer", get_sizeInBytes, CommandBuffer_get_sizeInBytes) \
    CALL("Rendering.CommandBuffer", get_name, CommandBuffer_get_name) \
    CALL("Rendering.CommandBuffer", set_name, CommandBuffer_set_name) \
    CALL("Rendering.CommandBuffer", Clear, CommandBuffer_Clear) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_CreateGPUFence_Internal, CommandBuffer_INTERNAL_CALL_CreateGPUFence_Internal) \
    CALL("Rendering.CommandBuffer", WaitOnGPUFence_Internal, CommandBuffer_WaitOnGPUFence_Internal) \
    CALL("Rendering.CommandBuffer", SetComputeFloatParam, CommandBuffer_SetComputeFloatParam) \
    CALL("Rendering.CommandBuffer", SetComputeIntParam, CommandBuffer_SetComputeIntParam) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetComputeVectorParam, CommandBuffer_INTERNAL_CALL_SetComputeVectorParam) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetComputeMatrixParam, CommandBuffer_INTERNAL_CALL_SetComputeMatrixParam) \
    CALL("Rendering.CommandBuffer", SetComputeVectorArrayParam, CommandBuffer_SetComputeVectorArrayParam) \
    CALL("Rendering.CommandBuffer", SetComputeMatrixArrayParam, CommandBuffer_SetComputeMatrixArrayParam) \
    CALL("Rendering.CommandBuffer", Internal_SetComputeFloats, CommandBuffer_Internal_SetComputeFloats) \
    CALL("Rendering.CommandBuffer", Internal_SetComputeInts, CommandBuffer_Internal_SetComputeInts) \
    CALL("Rendering.CommandBuffer", Internal_SetComputeTextureParam, CommandBuffer_Internal_SetComputeTextureParam) \
    CALL("Rendering.CommandBuffer", SetComputeBufferParam, CommandBuffer_SetComputeBufferParam) \
    CALL("Rendering.CommandBuffer", Internal_DispatchCompute, CommandBuffer_Internal_DispatchCompute) \
    CALL("Rendering.CommandBuffer", Internal_DispatchComputeIndirect, CommandBuffer_Internal_DispatchComputeIndirect) \
    CALL("Rendering.CommandBuffer", Internal_GenerateMips, CommandBuffer_Internal_GenerateMips) \
    CALL("Rendering.CommandBuffer", CopyCounterValue, CommandBuffer_CopyCounterValue) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_Internal_DrawMesh, CommandBuffer_INTERNAL_CALL_Internal_DrawMesh) \
    CALL("Rendering.CommandBuffer", Internal_DrawRenderer, CommandBuffer_Internal_DrawRenderer) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_Internal_DrawProcedural, CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_Internal_DrawProceduralIndirect, CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect) \
    CALL("Rendering.CommandBuffer", Internal_DrawMeshInstanced, CommandBuffer_Internal_DrawMeshInstanced) \
    CALL("Rendering.CommandBuffer", Internal_DrawMeshInstancedIndirect, CommandBuffer_Internal_DrawMeshInstancedIndirect) \
    CALL("Rendering.CommandBuffer", SetRenderTarget_Single, CommandBuffer_SetRenderTarget_Single) \
    CALL("Rendering.CommandBuffer", SetRenderTarget_ColDepth, CommandBuffer_SetRenderTarget_ColDepth) \
    CALL("Rendering.CommandBuffer", SetRenderTarget_Multiple, CommandBuffer_SetRenderTarget_Multiple) \
    CALL("Rendering.CommandBuffer", SetRandomWriteTarget_Texture, CommandBuffer_SetRandomWriteTarget_Texture) \
    CALL("Rendering.CommandBuffer", SetRandomWriteTarget_Buffer, CommandBuffer_SetRandomWriteTarget_Buffer) \
    CALL("Rendering.CommandBuffer", ClearRandomWriteTargets, CommandBuffer_ClearRandomWriteTargets) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetViewport, CommandBuffer_INTERNAL_CALL_SetViewport) \
    CALL("Rendering.CommandBuffer", CopyTexture_Internal, CommandBuffer_CopyTexture_Internal) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_Blit_Identifier, CommandBuffer_INTERNAL_CALL_Blit_Identifier) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_Blit_Texture, CommandBuffer_INTERNAL_CALL_Blit_Texture) \
    CALL("Rendering.CommandBuffer", GetTemporaryRT, CommandBuffer_GetTemporaryRT) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_GetTemporaryRT, CommandBuffer_INTERNAL_CALL_GetTemporaryRT) \
    CALL("Rendering.CommandBuffer", GetTemporaryRTArray, CommandBuffer_GetTemporaryRTArray) \
    CALL("Rendering.CommandBuffer", ReleaseTemporaryRT, CommandBuffer_ReleaseTemporaryRT) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_ClearRenderTarget, CommandBuffer_INTERNAL_CALL_ClearRenderTarget) \
    CALL("Rendering.CommandBuffer", SetGlobalFloat, CommandBuffer_SetGlobalFloat) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetGlobalVector, CommandBuffer_INTERNAL_CALL_SetGlobalVector) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetGlobalColor, CommandBuffer_INTERNAL_CALL_SetGlobalColor) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetGlobalMatrix, CommandBuffer_INTERNAL_CALL_SetGlobalMatrix) \
    CALL("Rendering.CommandBuffer", SetGlobalFloatArray, CommandBuffer_SetGlobalFloatArray) \
    CALL("Rendering.CommandBuffer", SetGlobalVectorArray, CommandBuffer_SetGlobalVectorArray) \
    CALL("Rendering.CommandBuffer", SetGlobalMatrixArray, CommandBuffer_SetGlobalMatrixArray) \
    CALL("Rendering.CommandBuffer", SetGlobalFloatArrayListImpl, CommandBuffer_SetGlobalFloatArrayListImpl) \
    CALL("Rendering.CommandBuffer", SetGlobalVectorArrayListImpl, CommandBuffer_SetGlobalVectorArrayListImpl) \
    CALL("Rendering.CommandBuffer", SetGlobalMatrixArrayListImpl, CommandBuffer_SetGlobalMatrixArrayListImpl) \
    CALL("Rendering.CommandBuffer", SetGlobalTexture_Impl, CommandBuffer_SetGlobalTexture_Impl) \
    CALL("Rendering.CommandBuffer", SetGlobalBuffer, CommandBuffer_SetGlobalBuffer) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetViewMatrix, CommandBuffer_INTERNAL_CALL_SetViewMatrix) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetProjectionMatrix, CommandBuffer_INTERNAL_CALL_SetProjectionMatrix) \
    CALL("Rendering.CommandBuffer", INTERNAL_CALL_SetViewProjectionMatrices, CommandBuffer_INTERNAL_CALL_SetViewProjectionMatrices) \
    CALL("Rendering.CommandBuffer", SetGlobalDepthBias, CommandBuffer_SetGlobalDepthBias) \
    CALL("Rendering.CommandBuffer", SetShadowSamplingMode_Impl, CommandBuffer_SetShadowSamplingMode_Impl) \
    CALL("Rendering.CommandBuffer", EnableShaderKeyword, CommandBuffer_EnableShaderKeyword) \
    CALL("Rendering.CommandBuffer", DisableShaderKeyword, CommandBuffer_DisableShaderKeyword) \
    CALL("Rendering.CommandBuffer", IssuePluginEventInternal, CommandBuffer_IssuePluginEventInternal) \
    CALL("Rendering.CommandBuffer", IssuePluginEventAndDataInternal, CommandBuffer_IssuePluginEventAndDataInternal) \
    CALL("Rendering.CommandBuffer", IssuePluginCustomBlitInternal, CommandBuffer_IssuePluginCustomBlitInternal) \
    CALL("Rendering.CommandBuffer", IssuePluginCustomTextureUpdateInternal, CommandBuffer_IssuePluginCustomTextureUpdateInternal)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCommandBuffer, MORIX_COMMAND_BUFFER_CALLS)
} // namespace

// Gives bindings outside the anonymous namespace the same lookup with the same exception. The
// reference returned is borrowed: a caller that keeps the buffer has to add its own reference.
RenderingCommandBuffer& ListedCommandBufferOrThrow(MonoObject* buffer) { return RecordingBufferOrThrow(buffer); }

// Builds new managed wrappers on every call, so two calls for the same list return different
// objects that share native buffers. A null list gives an empty array; a missing managed class
// gives null.
MonoArray* NewManagedCommandBufferArray(const dynamic_array<RenderingCommandBuffer*>* buffers)
{
    MonoClass* klass = GetEngineClass(kEngineClassCommandBuffer);
    const size_t count = buffers != nullptr ? buffers->size() : 0;
    // The element size is that of a pointer because the array holds object references, not values.
    MonoArray* array = klass != nullptr ? NewManagedArray(klass, sizeof(void*), count) : nullptr;
    // The loop is bounded by the list and by the array's real length, and does not start when the
    // array could not be made.
    for (int32_t i = 0; array != nullptr && size_t(i) < count && i < ManagedArrayLength(array); ++i)
    {
        // If this fails, the slot is left unset and the loop goes on. The failure is handled
        // before AddRef, so no reference is left without an owner.
        MonoObject* managed = NewManagedObject(klass);
        if (managed == nullptr)
            continue;
        RenderingCommandBuffer* native = (*buffers)[size_t(i)];
        // Each wrapper owns a reference of its own, which its ReleaseBuffer gives back later.
        // Without this, the first wrapper to be finalized would release a reference belonging to
        // the list.
        native->AddRef();
        SetManagedObjectNativePointer(managed, native);
        SetManagedArrayObjectElement(array, i, managed);
    }
    return array;
}

// Kept apart from the command buffer's own table because these two calls belong to the managed
// Graphics class.
void RegisterGraphicsCommandBufferBindings() { RegisterInternalCallTable(kGraphicsCommandBufferNames, kGraphicsCommandBufferFunctions); }

void RegisterCommandBufferBindings()
{
    // Both arrays are generated from the one macro list above, so a name and its function stay at
    // the same index. A new call has to be added to that list to be reachable from managed code.
    RegisterInternalCallTable(kCommandBufferNames, kCommandBufferFunctions);
    // The address of the record is installed, not a copy, so the record must live as long as
    // cameras may use it. The same applies to the light record on the next line, while the shadow
    // passes get a plain function.
    SetCameraCommandBufferHooks(&GetCommandBufferEventHooks());
    SetLightCommandBufferHooks(&GetLightCommandBufferEventHooks());
    SetShadowLightEventFunction(&RunLightCommandBuffers);
}
} // namespace morix
