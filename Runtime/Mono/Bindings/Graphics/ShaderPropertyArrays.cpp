/*
 * Reads and writes shader property values by name id, in a store the caller passes or in the
 * global one. The global vector and matrix calls first test the id's tag: a tagged id is handled
 * by the current device's built-in values and ends there, while other ids go on to the global
 * store. The global getters then use the same by-store getters as other callers, so the defaults
 * agree. The array calls translate the element type into a store kind and a byte size, check the
 * count against the bytes present, and copy raw bytes between store and managed memory.
 */
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// The mask picks out the tag bits. For example 0x40000005 masks to 0x40000000 and is built-in
// vector 5, while 0x80000003 masks to 0x80000000 and is built-in matrix 3.
constexpr uint32_t kBuiltinTagMask = 0xC0000000u;
constexpr uint32_t kBuiltinVectorTag = 0x40000000u;
constexpr uint32_t kBuiltinMatrixTag = 0x80000000u;
constexpr uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;

// Drops the tag without testing it, so callers decide between vector and matrix first. The cast
// matters because a matrix id is negative as an int32_t.
uint32_t BuiltinIndex(int32_t name) { return static_cast<uint32_t>(name) & kBuiltinIndexMask; }

// The calling thread's built-in vector or matrix of a tagged name; null (logged) for an index
// past the device's table, or without a device.
BuiltinShaderParamValues* DeviceBuiltins()
{
    // Hands back the device's whole value table, and null only when there is no current device.
    // The index is checked separately by the two range functions below.
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

bool BuiltinVectorInRange(int32_t name)
{
    // The index is unsigned, so one upper bound covers the whole check.
    if (BuiltinIndex(name) < static_cast<uint32_t>(kShaderVectorCount))
        return true;
    MORIX_LOG_ERROR("Built-in shader vector %u does not exist", BuiltinIndex(name));
    return false;
}

// Must pass before the index is cast to BuiltinShaderMatrix and used. A refusal is logged here, so
// callers just fall back quietly.
bool BuiltinMatrixInRange(int32_t name)
{
    if (BuiltinIndex(name) < static_cast<uint32_t>(kShaderMatrixCount))
        return true;
    MORIX_LOG_ERROR("Built-in shader matrix %u does not exist", BuiltinIndex(name));
    return false;
}

// The default for a matrix that is missing or cannot be read.
Matrix4x4f IdentityMatrix()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// Vector and Color elements both end in the default branch, so they share one store kind, and an
// entry written as vectors can be read out as colors.
ShaderPropertyKind KindOf(ShaderPropertyArrayElement element)
{
    switch (element)
    {
    case kShaderArrayFloat:
        return kShaderPropertyFloat;
    case kShaderArrayMatrix:
        return kShaderPropertyMatrix;
    default:
        return kShaderPropertyVector;
    }
}

// The size follows the store kind, not the managed class, so Color and Vector elements have the
// same size.
uint32_t ElementBytes(ShaderPropertyArrayElement element) { return ShaderPropertyStore::kElementBytes[KindOf(element)]; }

MonoClass* ElementClass(ShaderPropertyArrayElement element)
{
    // The float class comes from the Mono runtime itself, so this case does not depend on the
    // class table and works while that is null.
    if (element == kShaderArrayFloat)
        return g_ScriptingRuntime.mono_get_single_class();
    ManagedClassTable* table = GetManagedClassTable();
    if (table == nullptr)
        return nullptr;
    switch (element)
    {
    case kShaderArrayMatrix:
        return table->GetClass(kEngineClassMatrix4x4);
    case kShaderArrayColor:
        return table->GetClass(kEngineClassColor);
    default:
        return table->GetClass(kEngineClassVector4);
    }
}

// The values of an array entry: its element count and first byte; count 0 when missing or
// empty. A descriptor that reaches past the value bytes is refused (logged) as count 0.
struct ArrayValues
{
    int32_t count = 0;
    const uint8_t* bytes = nullptr;
};

ArrayValues FindArrayValues(const ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element)
{
    ArrayValues values;
    const int32_t index = store.FindEntry(name, KindOf(element));
    if (index < 0)
        return values;
    const int32_t count = store.GetArrayCountAt(index);
    // Computed in 64 bits so that a large offset or count cannot wrap and slip under the limit.
    // With 16-byte elements, 3 values at offset 32 end at 80: a store of 80 value bytes passes,
    // one of 72 is refused.
    const uint64_t end = uint64_t(store.GetValueOffsetAt(index)) + uint64_t(count) * ElementBytes(element);
    if (end > store.GetValueByteCount())
    {
        MORIX_LOG_ERROR("Shader property array %d reaches past its store's values", name);
        return values;
    }
    values.count = count;
    // Borrowed from the store, not copied, so the pointer is good only while the store's value
    // bytes stay where they are.
    values.bytes = store.GetValueBytes() + store.GetValueOffsetAt(index);
    return values;
}
} // namespace

// An untagged id such as 5 masks to 0 and matches neither kind, which sends it to the property
// store.
bool IsBuiltinVectorPropertyName(int32_t name) { return (static_cast<uint32_t>(name) & kBuiltinTagMask) == kBuiltinVectorTag; }

bool IsBuiltinMatrixPropertyName(int32_t name)
{
    // -1 has both top bits set: it is no built-in of either kind.
    return (static_cast<uint32_t>(name) & kBuiltinTagMask) == kBuiltinMatrixTag;
}

ShaderPropertyStore* GetGlobalShaderPropertyStore()
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    // Points into the pass context, so the store belongs to the context and callers must not free
    // it.
    return context != nullptr ? &context->properties : nullptr;
}

void SetGlobalShaderFloat(int32_t name, float value)
{
    // Floats have no built-in route, so the id is not tested for a tag. SetFloat takes the flags
    // before the value, unlike SetVector and SetMatrix.
    if (ShaderPropertyStore* store = GetGlobalShaderPropertyStore())
        store->SetFloat(name, kShaderPropertyFlagsNone, value);
}

void SetGlobalShaderVector(int32_t name, const Vector4f& value)
{
    if (IsBuiltinVectorPropertyName(name))
    {
        BuiltinShaderParamValues* builtins = DeviceBuiltins();
        if (builtins != nullptr && BuiltinVectorInRange(name))
            builtins->GetWritableVector(static_cast<BuiltinShaderVector>(BuiltinIndex(name))) = value;
        // Leaves even when nothing was written, so a tagged id with a bad index or no device never
        // falls through to the global store.
        return;
    }
    if (ShaderPropertyStore* store = GetGlobalShaderPropertyStore())
        store->SetVector(name, value, kShaderPropertyFlagsNone);
}

void SetGlobalShaderMatrix(int32_t name, const Matrix4x4f& value)
{
    if (IsBuiltinMatrixPropertyName(name))
    {
        // Same route as for vectors: the device must exist before the index is checked, so without
        // a device nothing is logged.
        BuiltinShaderParamValues* builtins = DeviceBuiltins();
        if (builtins != nullptr && BuiltinMatrixInRange(name))
            builtins->GetWritableMatrix(static_cast<BuiltinShaderMatrix>(BuiltinIndex(name))) = value;
        return;
    }
    if (ShaderPropertyStore* store = GetGlobalShaderPropertyStore())
        store->SetMatrix(name, value, kShaderPropertyFlagsNone);
}

void SetGlobalShaderTexture(int32_t name, const Texture* texture)
{
    if (ShaderPropertyStore* store = GetGlobalShaderPropertyStore())
        store->SetTexture(TexturePropertyIds(name, -1, -1, -1), texture);
}

void SetGlobalShaderBuffer(int32_t name, int32_t bufferHandle)
{
    if (ShaderPropertyStore* store = GetGlobalShaderPropertyStore())
        store->SetBuffer(name, bufferHandle, kShaderPropertyFlagsNone);
}

float GetGlobalShaderFloat(int32_t name)
{
    const ShaderPropertyStore* store = GetGlobalShaderPropertyStore();
    return store != nullptr ? GetShaderPropertyFloat(*store, name) : 0.0f;
}

Vector4f GetGlobalShaderVector(int32_t name)
{
    if (IsBuiltinVectorPropertyName(name))
    {
        const BuiltinShaderParamValues* builtins = DeviceBuiltins();
        // Without a device the range check is skipped, so the zero vector comes back silently; a
        // bad index gives the same value but is logged.
        if (builtins == nullptr || !BuiltinVectorInRange(name))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        return builtins->GetVector(static_cast<BuiltinShaderVector>(BuiltinIndex(name)));
    }
    const ShaderPropertyStore* store = GetGlobalShaderPropertyStore();
    return store != nullptr ? GetShaderPropertyVector(*store, name) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f GetGlobalShaderMatrix(int32_t name)
{
    if (IsBuiltinMatrixPropertyName(name))
    {
        const BuiltinShaderParamValues* builtins = DeviceBuiltins();
        if (builtins == nullptr || !BuiltinMatrixInRange(name))
            return IdentityMatrix();
        return builtins->GetMatrix(static_cast<BuiltinShaderMatrix>(BuiltinIndex(name)));
    }
    const ShaderPropertyStore* store = GetGlobalShaderPropertyStore();
    // With no global store the result is the identity, the same default GetShaderPropertyMatrix
    // gives for a missing entry.
    return store != nullptr ? GetShaderPropertyMatrix(*store, name) : IdentityMatrix();
}

float GetShaderPropertyFloat(const ShaderPropertyStore& store, int32_t name)
{
    // The lookup takes the kind as well as the name, and a negative index means no such entry.
    const int32_t index = store.FindEntry(name, kShaderPropertyFloat);
    return index >= 0 ? store.GetFloatAt(index) : 0.0f;
}

Vector4f GetShaderPropertyVector(const ShaderPropertyStore& store, int32_t name)
{
    const int32_t index = store.FindEntry(name, kShaderPropertyVector);
    return index >= 0 ? store.GetVectorAt(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

Matrix4x4f GetShaderPropertyMatrix(const ShaderPropertyStore& store, int32_t name)
{
    const int32_t index = store.FindEntry(name, kShaderPropertyMatrix);
    // The whole matrix must lie inside the value bytes before it is copied out; an entry cut short
    // reads as the identity, without a log line.
    if (index < 0 || uint64_t(store.GetValueOffsetAt(index)) + sizeof(Matrix4x4f) > store.GetValueByteCount())
        return IdentityMatrix();
    Matrix4x4f matrix;
    // Copied bytewise, so the stored value needs no particular alignment.
    std::memcpy(&matrix, store.GetValuePointerAt(index), sizeof(Matrix4x4f));
    return matrix;
}

Texture* GetShaderPropertyTexture(const ShaderPropertyStore& store, int32_t name)
{
    const int32_t index = store.FindEntry(name, kShaderPropertyTexture);
    if (index < 0 || uint64_t(store.GetValueOffsetAt(index)) + sizeof(TexturePropertyValue) > store.GetValueByteCount())
        return nullptr;
    // The store keeps a texture id rather than a pointer, so the texture is looked up on each
    // call, and id 0 skips the lookup.
    const int32_t id = store.GetTextureValueAtOffset(store.GetValueOffsetAt(index)).binding.textureId;
    return id != 0 ? Texture::FindByTextureId(static_cast<TextureID>(id)) : nullptr;
}

MonoObject* GetShaderPropertyTextureObject(const ShaderPropertyStore& store, int32_t name)
{
    Texture* texture = GetShaderPropertyTexture(store, name);
    return GetOrCreateManagedObject(texture);
}

int32_t ManagedPropertyArrayCount(MonoArray* values, ShaderPropertyArrayElement element, int32_t count)
{
    if (values == nullptr || count <= 0)
        return 0;
    // Bounded by the bytes the managed array holds, whatever its element type.
    const int32_t elementSize = GetManagedArrayClassElementSize(g_ScriptingRuntime.mono_object_get_class(reinterpret_cast<MonoObject*>(values)));
    // Negative lengths or sizes become 0 before the cast, since they would otherwise turn into
    // huge unsigned numbers.
    const uint64_t bytes = uint64_t(std::max(ManagedArrayLength(values), 0)) * uint64_t(std::max(elementSize, 0));
    // The division rounds down, so a partly filled last element is dropped. An array of 10 floats
    // read as 16-byte vectors holds 40 / 16 = 2 of them, so a count of 5 becomes 2. The result
    // never exceeds count, so it fits an int32_t.
    return static_cast<int32_t>(std::min<uint64_t>(uint64_t(count), bytes / ElementBytes(element)));
}

void SetShaderPropertyArrayFromManaged(ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element, MonoArray* values,
                                       int32_t count)
{
    count = ManagedPropertyArrayCount(values, element, count);
    // Nothing to write leaves the store untouched: an existing entry of that name keeps its old
    // values and is not cleared.
    if (count <= 0)
        return;
    // SetFloatArray serves all element types here; the kind tells it how to take the raw data.
    store.SetFloatArray(name, KindOf(element), ManagedArrayElementAddress(values, 0, ElementBytes(element)), count);
}

MonoArray* CopyShaderPropertyArrayToManaged(const ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element)
{
    // Looked up before anything is allocated, so a missing or refused entry costs no managed
    // array.
    const ArrayValues values = FindArrayValues(store, name, element);
    if (values.count == 0)
        return nullptr;
    MonoClass* elementClass = ElementClass(element);
    if (elementClass == nullptr)
        return nullptr;
    const uint32_t bytes = ElementBytes(element);
    MonoArray* array = NewManagedArray(elementClass, static_cast<int32_t>(bytes), uint64_t(values.count));
    if (array == nullptr)
        return nullptr;
    // Bounded by the length the new array really has, so the copy stays inside both buffers.
    const int32_t copied = std::min(values.count, ManagedArrayLength(array));
    std::memcpy(ManagedArrayElementAddress(array, 0, bytes), values.bytes, size_t(copied) * bytes);
    return array;
}

void FillManagedListFromShaderPropertyArray(const ShaderPropertyStore& store, int32_t name, ShaderPropertyArrayElement element,
                                            MonoObject* list)
{
    ManagedListLayout layout;
    // Checked before the store is read, because the steps below all need the layout to reach the
    // list's fields.
    if (!GetManagedListLayout(list, layout))
        return;
    const ArrayValues values = FindArrayValues(store, name, element);
    // A refused entry also has count 0, so it empties the list just like a missing one.
    if (values.count == 0)
    {
        SetManagedListCount(list, layout, 0);
        return;
    }
    // Must come before the copy, as it may return a different array from the one the list held.
    // The copy has to go into the returned one.
    MonoArray* items = EnsureManagedListItems(list, layout, values.count);
    if (items == nullptr)
    {
        MORIX_LOG_ERROR("No room for %d shader property values in the list", values.count);
        return;
    }
    const uint32_t bytes = ElementBytes(element);
    const int32_t copied = std::min(values.count, ManagedArrayLength(items));
    std::memcpy(ManagedArrayElementAddress(items, 0, bytes), values.bytes, size_t(copied) * bytes);
    // Set last, after the values are in place, and to the number really copied rather than the
    // number asked for.
    SetManagedListCount(list, layout, copied);
}
} // namespace morix
