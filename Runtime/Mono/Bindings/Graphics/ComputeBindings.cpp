// The internal calls of "MorixEngine.ComputeShader" and "MorixEngine.ComputeBuffer". A managed
// compute shader is an engine object's wrapper; a managed compute buffer holds its native
// ComputeBuffer's address in its native-pointer field (0 before InitBuffer and after
// DestroyBuffer). A null or dead shader, or a null or dead texture, throws
// "NullReferenceException" without a message; a null or dead buffer throws it with "GetRef".
// Failures of the native operations throw "MorixException" only where a call says so; the rest
// report through the log and return normally.
//
// Values arrive as property-name ids; kernel names as strings, interned here. Arrays give their
// length and first element; the data calls take a range of elements of a given size, checked
// against the array before any byte moves.
//
// Main thread, except DestroyBuffer, which the collector's finalizer thread may run: a buffer
// met there is handed to the main thread for destruction (it talks to the graphics device and
// leaves the list of live buffers).

#include <cstdint>
#include <cstring>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Compute/ComputeShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
// The largest buffer a script may make: device buffer sizes travel as 32-bit values in places.
constexpr int64_t kMaxComputeBufferBytes = INT32_MAX;
constexpr TextureDimension kTextureFromGlobalDimension = kTexDim2D;

ComputeBuffer* BufferOf(MonoObject* managed)
{
    return managed != nullptr ? static_cast<ComputeBuffer*>(GetManagedObjectNativePointer(managed)) : nullptr;
}

ComputeBuffer& BufferOrThrow(MonoObject* managed)
{
    ComputeBuffer* buffer = BufferOf(managed);
    if (buffer == nullptr)
        ThrowNullReferenceException("GetRef");
    return *buffer;
}

// The first element of a managed array and its length; null and 0 for a null array.
struct ArrayBytes
{
    const void* data;
    int32_t length;
};
ArrayBytes ElementsOf(MonoArray* values, size_t elementSize)
{
    const int32_t length = ManagedArrayLength(values);
    return {length > 0 ? ManagedArrayElementAddress(values, 0, elementSize) : nullptr, length};
}

// ---- ComputeShader.

int32_t ComputeShader_FindKernel(MonoObject* self, MonoString* name)
{
    ComputeShader& shader = NativeThisOrThrow<ComputeShader>(self);
    const int32_t kernel = shader.FindKernel(ManagedStringToPropertyName(name));
    if (kernel < 0)
        ThrowEngineException("FindKernel failed");
    return kernel;
}

bool ComputeShader_HasKernel(MonoObject* self, MonoString* name)
{
    return NativeThisOrThrow<ComputeShader>(self).HasKernel(ManagedStringToPropertyName(name));
}

void ComputeShader_GetKernelThreadGroupSizes(MonoObject* self, int32_t kernelIndex, uint32_t* x, uint32_t* y, uint32_t* z)
{
    ComputeShader& shader = NativeThisOrThrow<ComputeShader>(self);
    uint32_t sizes[3] = {0, 0, 0};
    const bool found = shader.GetKernelThreadGroupSize(static_cast<uint32_t>(kernelIndex), sizes[0], sizes[1], sizes[2]);
    if (!found)
        sizes[0] = sizes[1] = sizes[2] = 0;
    *x = sizes[0];
    *y = sizes[1];
    *z = sizes[2];
    if (!found)
        ThrowEngineException("Invalid kernel index passed.");
}

void ComputeShader_SetFloat(MonoObject* self, int32_t name, float value)
{
    NativeThisOrThrow<ComputeShader>(self).SetValueParam(name, sizeof(value), &value);
}

void ComputeShader_SetInt(MonoObject* self, int32_t name, int32_t value)
{
    NativeThisOrThrow<ComputeShader>(self).SetValueParam(name, sizeof(value), &value);
}

void ComputeShader_SetVector(MonoObject* self, int32_t name, const Vector4f* value)
{
    NativeThisOrThrow<ComputeShader>(self).SetValueParam(name, sizeof(Vector4f), value);
}

void ComputeShader_SetMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    NativeThisOrThrow<ComputeShader>(self).SetValueParam(name, sizeof(Matrix4x4f), value);
}

// The array is read before the shader is checked, as the calls have always done.
void SetArrayValue(MonoObject* self, int32_t name, MonoArray* values, size_t elementSize)
{
    const ArrayBytes elements = ElementsOf(values, elementSize);
    NativeThisOrThrow<ComputeShader>(self).SetValueParam(name, size_t(elements.length) * elementSize, elements.data);
}

void ComputeShader_SetVectorArray(MonoObject* self, int32_t name, MonoArray* values)
{
    SetArrayValue(self, name, values, sizeof(Vector4f));
}
void ComputeShader_SetMatrixArray(MonoObject* self, int32_t name, MonoArray* values)
{
    SetArrayValue(self, name, values, sizeof(Matrix4x4f));
}
void ComputeShader_SetFloats(MonoObject* self, int32_t name, MonoArray* values) { SetArrayValue(self, name, values, sizeof(float)); }
void ComputeShader_SetInts(MonoObject* self, int32_t name, MonoArray* values) { SetArrayValue(self, name, values, sizeof(int32_t)); }

void ComputeShader_SetTexture(MonoObject* self, int32_t kernelIndex, int32_t name, MonoObject* managedTexture)
{
    const Texture* texture = NativeOfManaged<Texture>(managedTexture);
    if (texture == nullptr)
        ThrowNullReferenceNoMessage();
    ComputeShader& shader = NativeThisOrThrow<ComputeShader>(self);
    if (!shader.SetTextureParam(static_cast<uint32_t>(kernelIndex), name, texture->GetTextureID(), texture->GetDimension()))
        ThrowEngineException("SetTexture failed");
}

void ComputeShader_SetTextureFromGlobal(MonoObject* self, int32_t kernelIndex, int32_t name, int32_t globalName)
{
    ComputeShader& shader = NativeThisOrThrow<ComputeShader>(self);
    const ShaderPropertyStore* global = GetGlobalShaderPropertyStore();
    const int32_t entry = global != nullptr && global->GetEntryCount() != 0 ? global->FindEntry(globalName, kShaderPropertyTexture) : -1;
    if (entry < 0)
    {
        ThrowEngineException("SetTexture failed");
        return;
    }
    const int32_t textureId = global->GetTextureValueAtOffset(global->GetValueOffsetAt(entry)).binding.textureId;
    // The global texture's own dimension is not looked at.
    if (!shader.SetTextureParam(static_cast<uint32_t>(kernelIndex), name, static_cast<uint32_t>(textureId), kTextureFromGlobalDimension))
        ThrowEngineException("SetTexture failed");
}

void ComputeShader_SetBuffer(MonoObject* self, int32_t kernelIndex, int32_t name, MonoObject* managedBuffer)
{
    const ComputeBuffer& buffer = BufferOrThrow(managedBuffer);
    // A refused binding was logged by the shader.
    NativeThisOrThrow<ComputeShader>(self).SetBufferParam(static_cast<uint32_t>(kernelIndex), name, buffer.GetBufferId());
}

void ComputeShader_Dispatch(MonoObject* self, int32_t kernelIndex, int32_t x, int32_t y, int32_t z)
{
    NativeThisOrThrow<ComputeShader>(self).DispatchKernel(static_cast<uint32_t>(kernelIndex), static_cast<uint32_t>(x),
                                                          static_cast<uint32_t>(y), static_cast<uint32_t>(z));
}

void ComputeShader_DispatchIndirect(MonoObject* self, int32_t kernelIndex, MonoObject* managedArguments, uint32_t argumentsOffset)
{
    const ComputeBuffer& arguments = BufferOrThrow(managedArguments);
    NativeThisOrThrow<ComputeShader>(self).DispatchKernelIndirect(static_cast<uint32_t>(kernelIndex), arguments.GetDeviceBuffer(),
                                                                  argumentsOffset);
}

// ---- ComputeBuffer.

// The main thread's deletion of a buffer the finalizer thread let go.
class ComputeBufferDeletion final : public DeferredReleaseItem
{
public:
    explicit ComputeBufferDeletion(ComputeBuffer* buffer) : m_Buffer(buffer) {}
    void Release() override
    {
        MORIX_DELETE(m_Buffer, kMemGfxDevice);
        MORIX_DELETE(this, kMemGfxDevice);
    }

private:
    ComputeBuffer* m_Buffer;
};

void DeleteComputeBuffer(ComputeBuffer* buffer)
{
    if (CurrentThreadIsMainThread())
        MORIX_DELETE(buffer, kMemGfxDevice);
    else if (ComputeBufferDeletion* deletion = MORIX_NEW(ComputeBufferDeletion, kMemGfxDevice, buffer))
        ScheduleDeferredRelease(deletion, false);
}

void ComputeBuffer_DestroyBuffer(MonoObject* self)
{
    ComputeBuffer* buffer = BufferOf(self);
    if (buffer == nullptr)
        return;
    // Cleared first: a second destroy does nothing and later calls meet the null check.
    SetManagedObjectNativePointer(self, nullptr);
    DeleteComputeBuffer(buffer);
}

void ComputeBuffer_InitBuffer(MonoObject* self, int32_t count, int32_t stride, int32_t type)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // A value that is not positive would wrap when widened for the device.
    if (count <= 0)
    {
        ThrowArgumentException("A compute buffer's count (%d) must be greater than 0", count);
        return;
    }
    if (stride <= 0)
    {
        ThrowArgumentException("A compute buffer's stride (%d) must be greater than 0", stride);
        return;
    }
    const int64_t bytes = int64_t(count) * int64_t(stride);
    if (bytes > kMaxComputeBufferBytes)
    {
        ThrowArgumentException(
            "A compute buffer of %d elements of %d bytes (%lld bytes) is larger than the %lld bytes a device buffer may hold", count,
            stride, static_cast<long long>(bytes), static_cast<long long>(kMaxComputeBufferBytes));
        return;
    }
    ComputeBuffer_DestroyBuffer(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(ComputeBuffer, kMemGfxDevice, count, stride, static_cast<uint32_t>(type)));
}

int32_t ComputeBuffer_get_count(MonoObject* self) { return static_cast<int32_t>(BufferOrThrow(self).GetCount()); }
int32_t ComputeBuffer_get_stride(MonoObject* self) { return static_cast<int32_t>(BufferOrThrow(self).GetStride()); }

// The array bytes of count elements of elementSize from managedStart: null (after throwing
// "ArgumentException") unless the range lies inside the array, whose own elements are measured
// by their real size.
uint8_t* CheckedArrayRange(MonoArray* array, int32_t managedStart, int32_t bufferStart, int32_t count, int32_t elementSize)
{
    const int32_t length = ManagedArrayLength(array);
    if (managedStart < 0 || bufferStart < 0 || count < 0 || elementSize <= 0)
    {
        ThrowArgumentException("Bad compute buffer data range (array start %d, buffer start %d, count %d, element size %d)", managedStart,
                               bufferStart, count, elementSize);
        return nullptr;
    }
    const int64_t end = int64_t(managedStart) + count;
    const int32_t arrayElementSize =
        array != nullptr ? GetManagedArrayClassElementSize(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(array))) : 0;
    if (end > length || end * elementSize > int64_t(length) * arrayElementSize)
    {
        ThrowArgumentException("The compute buffer data range (start %d, count %d, element size %d) runs past the array's %d elements",
                               managedStart, count, elementSize, length);
        return nullptr;
    }
    if (count == 0)
        return nullptr;
    return static_cast<uint8_t*>(ManagedArrayElementAddress(array, 0, 1)) + int64_t(managedStart) * elementSize;
}

void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int32_t managedStart, int32_t bufferStart, int32_t count,
                                   int32_t elementSize)
{
    ComputeBuffer& buffer = BufferOrThrow(self);
    const uint8_t* source = CheckedArrayRange(data, managedStart, bufferStart, count, elementSize);
    if (source != nullptr)
        buffer.SetData(source, uint64_t(count) * uint64_t(elementSize), uint64_t(bufferStart) * uint64_t(elementSize));
}

void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int32_t managedStart, int32_t bufferStart, int32_t count,
                                   int32_t elementSize)
{
    ComputeBuffer& buffer = BufferOrThrow(self);
    uint8_t* destination = CheckedArrayRange(data, managedStart, bufferStart, count, elementSize);
    if (destination != nullptr)
        buffer.GetData(destination, uint64_t(count) * uint64_t(elementSize), uint64_t(bufferStart) * uint64_t(elementSize));
}

void ComputeBuffer_SetCounterValue(MonoObject* self, uint32_t value) { BufferOrThrow(self).SetCounterValue(value); }

void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t destinationOffset)
{
    ComputeBuffer::CopyCount(BufferOf(source), BufferOf(destination), static_cast<uint32_t>(destinationOffset));
}

void ComputeBuffer_GetNativeBufferPtr(MonoObject* self, intptr_t* value) { *value = BufferOrThrow(self).GetNativeBufferPtr(); }

// clang-format off
#define MORIX_COMPUTE_CALLS(CALL) \
    CALL("ComputeShader", FindKernel, ComputeShader_FindKernel) \
    CALL("ComputeShader", HasKernel, ComputeShader_HasKernel) \
    CALL("ComputeShader", GetKernelThreadGroupSizes, ComputeShader_GetKernelThreadGroupSizes) \
    CALL("ComputeShader", SetFloat, ComputeShader_SetFloat) \
    CALL("ComputeShader", SetInt, ComputeShader_SetInt) \
    CALL("ComputeShader", INTERNAL_CALL_SetVector, ComputeShader_SetVector) \
    CALL("ComputeShader", SetVectorArray, ComputeShader_SetVectorArray) \
    CALL("ComputeShader", INTERNAL_CALL_SetMatrix, ComputeShader_SetMatrix) \
    CALL("ComputeShader", SetMatrixArray, ComputeShader_SetMatrixArray) \
    CALL("ComputeShader", Internal_SetFloats, ComputeShader_SetFloats) \
    CALL("ComputeShader", Internal_SetInts, ComputeShader_SetInts) \
    CALL("ComputeShader", SetTexture, ComputeShader_SetTexture) \
    CALL("ComputeShader", SetTextureFromGlobal, ComputeShader_SetTextureFromGlobal) \
    CALL("ComputeShader", SetBuffer, ComputeShader_SetBuffer) \
    CALL("ComputeShader", Dispatch, ComputeShader_Dispatch) \
    CALL("ComputeShader", Internal_DispatchIndirect, ComputeShader_DispatchIndirect) \
    CALL("ComputeBuffer", InitBuffer, ComputeBuffer_InitBuffer) \
    CALL("ComputeBuffer", DestroyBuffer, ComputeBuffer_DestroyBuffer) \
    CALL("ComputeBuffer", get_count, ComputeBuffer_get_count) \
    CALL("ComputeBuffer", get_stride, ComputeBuffer_get_stride) \
    CALL("ComputeBuffer", InternalSetData, ComputeBuffer_InternalSetData) \
    CALL("ComputeBuffer", InternalGetData, ComputeBuffer_InternalGetData) \
    CALL("ComputeBuffer", SetCounterValue, ComputeBuffer_SetCounterValue) \
    CALL("ComputeBuffer", CopyCount, ComputeBuffer_CopyCount) \
    CALL("ComputeBuffer", INTERNAL_CALL_GetNativeBufferPtr, ComputeBuffer_GetNativeBufferPtr)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCompute, MORIX_COMPUTE_CALLS)
} // namespace

void RegisterComputeBufferBindings() { RegisterInternalCallTable(kComputeNames, kComputeFunctions); }
} // namespace morix
