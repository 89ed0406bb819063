// The internal calls of "MorixEngine.MaterialPropertyBlock" that make and free its native
// property store and read and write its single, array and texture properties. Colours are
// kept in the active colour space and read back in gamma space; absent values read as 0,
// (0, 0, 0, 0) and the identity. The managed block holds
// the store's address in its native-pointer field (0 before InitBlock and after DestroyBlock);
// the property calls throw "NullReferenceException" ("GetRef") without one. Blocks never reach
// the device's built-in values: their names are stored as they are.
//
// Main thread, but DestroyBlock runs on the collector's finalizer thread; the store's count is
// atomic.

#include <cstring>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
// The lookup that does not throw: a null block and a block whose pointer field is 0 both give
// null. DestroyBlock and GetTextureImpl use it because they accept a block without a store.
ShaderPropertyStore* StoreOf(MonoObject* self)
{
    return self != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// The reference is borrowed from the block and stays good only while the block, or another holder,
// keeps its count on the store.
ShaderPropertyStore& StoreOrThrow(MonoObject* self)
{
    ShaderPropertyStore* store = StoreOf(self);
    if (store == nullptr)
        ThrowNullReferenceException("GetRef");
    return *store;
}

// Can be called repeatedly: the second call finds the field at 0 and returns. InitBlock relies on
// this for a block that has no store yet.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ShaderPropertyStore* store = StoreOf(self);
    if (store == nullptr)
        return;
    // The field is cleared before the count is dropped, so the block does not hold the address of
    // a store that Release may have freed. Release gives up only the block's own count; another
    // holder keeps the store alive.
    SetManagedObjectNativePointer(self, nullptr);
    store->Release();
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    // Tested here because DestroyBlock accepts a null block silently, and the pointer write below
    // needs an object.
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // A second InitBlock (only reflection can make one) does not leak the first store.
    MaterialPropertyBlock_DestroyBlock(self);
    // The count that comes with the new store belongs to the block from here on, and DestroyBlock
    // gives it back.
    SetManagedObjectNativePointer(self, ShaderPropertyStore::Create(kMemRenderer));
}

bool MaterialPropertyBlock_get_isEmpty(MonoObject* self) { return StoreOrThrow(self).GetEntryCount() == 0; }
// Empties the store but leaves it attached to the block, so properties can be set again without
// another InitBlock.
void MaterialPropertyBlock_Clear(MonoObject* self) { StoreOrThrow(self).Clear(true); }

// The name is the property's integer ID, not its text. The value is stored as a float entry, the
// kind that GetFloatImpl searches for.
void MaterialPropertyBlock_SetFloatImpl(MonoObject* self, int32_t name, float value)
{
    StoreOrThrow(self).SetFloat(name, kShaderPropertyFlagsNone, value);
}

// The store is resolved before the value is looked at, so a block without one throws even for a
// null value. With a store, a null value changes nothing.
void MaterialPropertyBlock_INTERNAL_CALL_SetVectorImpl(MonoObject* self, int32_t name, const Vector4f* value)
{
    ShaderPropertyStore& store = StoreOrThrow(self);
    if (value != nullptr)
        store.SetVector(name, *value, kShaderPropertyFlagsNone);
}

// Stored as a vector entry with r, g, b, a in x, y, z, w. The colour flag is what sets it apart
// from SetVectorImpl: without it the store would take the four numbers as a plain vector and skip
// the colour-space handling.
void MaterialPropertyBlock_INTERNAL_CALL_SetColorImpl(MonoObject* self, int32_t name, const ColorRGBA* color)
{
    ShaderPropertyStore& store = StoreOrThrow(self);
    if (color != nullptr)
        store.SetVector(name, Vector4f(color->r, color->g, color->b, color->a), kShaderPropertyFlagColor);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetMatrixImpl(MonoObject* self, int32_t name, const Matrix4x4f* value)
{
    ShaderPropertyStore& store = StoreOrThrow(self);
    if (value != nullptr)
        store.SetMatrix(name, *value, kShaderPropertyFlagsNone);
}

// The native texture is passed on as found, null included, so what a null texture does to the
// property is decided in the store.
void MaterialPropertyBlock_SetTextureImpl(MonoObject* self, int32_t name, MonoObject* texture)
{
    ShaderPropertyStore& store = StoreOrThrow(self);
    store.SetTextureByNameId(name, NativeOfManaged<Texture>(texture));
}

void MaterialPropertyBlock_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* buffer)
{
    ShaderPropertyStore& store = StoreOrThrow(self);
    const ComputeBuffer* native = NativeOfManaged<ComputeBuffer>(buffer);
    // What is stored is the buffer's ID, not its address, and 0 stands for no buffer. The entry
    // therefore does not keep the ComputeBuffer alive.
    store.SetBuffer(name, native != nullptr ? static_cast<int32_t>(native->GetBufferId()) : 0, kShaderPropertyFlagsNone);
}

float MaterialPropertyBlock_GetFloatImpl(MonoObject* self, int32_t name)
{
    const ShaderPropertyStore& store = StoreOrThrow(self);
    // The search is by name and kind together, and a negative index means there is no such entry.
    // Without a float entry of this name the answer is 0.
    const int32_t index = store.FindEntry(name, kShaderPropertyFloat);
    return index >= 0 ? store.GetFloatAt(index) : 0.0f;
}

// Vectors and colours share one kind: a colour entry reads back in gamma space.
Vector4f VectorOrZero(const ShaderPropertyStore& store, int32_t name)
{
    // SetVectorImpl and SetColorImpl both write this kind, so GetVectorImpl can read what
    // SetColorImpl stored, and the other way round.
    const int32_t index = store.FindEntry(name, kShaderPropertyVector);
    return index >= 0 ? store.GetVectorAt(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// The value is read before the result pointer is tested, so a block without a store throws whether
// or not there is somewhere to write. GetColorImpl and GetMatrixImpl keep the same order.
void MaterialPropertyBlock_INTERNAL_CALL_GetVectorImpl(MonoObject* self, int32_t name, Vector4f* result)
{
    const Vector4f value = VectorOrZero(StoreOrThrow(self), name);
    if (result != nullptr)
        *result = value;
}

// Undoes the mapping of SetColorImpl: x, y, z, w become r, g, b, a. An absent colour therefore
// reads as (0, 0, 0, 0), with alpha 0 too.
void MaterialPropertyBlock_INTERNAL_CALL_GetColorImpl(MonoObject* self, int32_t name, ColorRGBA* result)
{
    const Vector4f value = VectorOrZero(StoreOrThrow(self), name);
    if (result != nullptr)
        *result = ColorRGBA(value.x, value.y, value.z, value.w);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetMatrixImpl(MonoObject* self, int32_t name, Matrix4x4f* result)
{
    const ShaderPropertyStore& store = StoreOrThrow(self);
    const int32_t index = store.FindEntry(name, kShaderPropertyMatrix);
    // The identity is the answer unless an entry is found, in which case the copy below replaces
    // the whole matrix.
    Matrix4x4f value = Matrix4x4f::Identity();
    // The entry's value is copied as raw bytes, so the store has to keep a matrix in the layout of
    // Matrix4x4f.
    if (index >= 0)
        std::memcpy(value.GetPtr(), store.GetValuePointerAt(index), sizeof(Matrix4x4f));
    if (result != nullptr)
        *result = value;
}

// The three array setters differ only in the kind constant, which tells the shared helper what the
// elements are. The array and the count are handed on as received, with no test of one against the
// other here.
void MaterialPropertyBlock_SetFloatArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetShaderPropertyArrayFromManaged(StoreOrThrow(self), name, kShaderArrayFloat, values, count);
}

void MaterialPropertyBlock_SetVectorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetShaderPropertyArrayFromManaged(StoreOrThrow(self), name, kShaderArrayVector, values, count);
}

void MaterialPropertyBlock_SetMatrixArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count)
{
    SetShaderPropertyArrayFromManaged(StoreOrThrow(self), name, kShaderArrayMatrix, values, count);
}

// Returns the values as a managed array. The List forms below read the same property by the same
// name and kind but put the values into a list the caller supplies.
MonoArray* MaterialPropertyBlock_GetFloatArrayImpl(MonoObject* self, int32_t name)
{
    return CopyShaderPropertyArrayToManaged(StoreOrThrow(self), name, kShaderArrayFloat);
}

MonoArray* MaterialPropertyBlock_GetVectorArrayImpl(MonoObject* self, int32_t name)
{
    return CopyShaderPropertyArrayToManaged(StoreOrThrow(self), name, kShaderArrayVector);
}

MonoArray* MaterialPropertyBlock_GetMatrixArrayImpl(MonoObject* self, int32_t name)
{
    return CopyShaderPropertyArrayToManaged(StoreOrThrow(self), name, kShaderArrayMatrix);
}

// Nothing is returned: the result is the change to the caller's list.
void MaterialPropertyBlock_GetFloatArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillManagedListFromShaderPropertyArray(StoreOrThrow(self), name, kShaderArrayFloat, list);
}

void MaterialPropertyBlock_GetVectorArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillManagedListFromShaderPropertyArray(StoreOrThrow(self), name, kShaderArrayVector, list);
}

void MaterialPropertyBlock_GetMatrixArrayImplList(MonoObject* self, int32_t name, MonoObject* list)
{
    FillManagedListFromShaderPropertyArray(StoreOrThrow(self), name, kShaderArrayMatrix, list);
}

// Unlike the other property calls this one does not throw for a block without a store: it answers
// null, the same as StoreOf finding nothing.
MonoObject* MaterialPropertyBlock_GetTextureImpl(MonoObject* self, int32_t name)
{
    const ShaderPropertyStore* store = StoreOf(self);
    return store != nullptr ? GetShaderPropertyTextureObject(*store, name) : nullptr;
}

// clang-format off
#define MORIX_PROPERTY_BLOCK_CALLS(CALL) \
    CALL("MaterialPropertyBlock", InitBlock, MaterialPropertyBlock_InitBlock) \
    CALL("MaterialPropertyBlock", DestroyBlock, MaterialPropertyBlock_DestroyBlock) \
    CALL("MaterialPropertyBlock", get_isEmpty, MaterialPropertyBlock_get_isEmpty) \
    CALL("MaterialPropertyBlock", Clear, MaterialPropertyBlock_Clear) \
    CALL("MaterialPropertyBlock", SetFloatImpl, MaterialPropertyBlock_SetFloatImpl) \
    CALL("MaterialPropertyBlock", INTERNAL_CALL_SetVectorImpl, MaterialPropertyBlock_INTERNAL_CALL_SetVectorImpl) \
    CALL("MaterialPropertyBlock", INTERNAL_CALL_SetColorImpl, MaterialPropertyBlock_INTERNAL_CALL_SetColorImpl) \
    CALL("MaterialPropertyBlock", INTERNAL_CALL_SetMatrixImpl, MaterialPropertyBlock_INTERNAL_CALL_SetMatrixImpl) \
    CALL("MaterialPropertyBlock", SetTextureImpl, MaterialPropertyBlock_SetTextureImpl) \
    CALL("MaterialPropertyBlock", SetBufferImpl, MaterialPropertyBlock_SetBufferImpl) \
    CALL("MaterialPropertyBlock", GetFloatImpl, MaterialPropertyBlock_GetFloatImpl) \
    CALL("MaterialPropertyBlock", INTERNAL_CALL_GetVectorImpl, MaterialPropertyBlock_INTERNAL_CALL_GetVectorImpl) \
    CALL("MaterialPropertyBlock", INTERNAL_CALL_GetColorImpl, MaterialPropertyBlock_INTERNAL_CALL_GetColorImpl) \
    CALL("MaterialPropertyBlock", INTERNAL_CALL_GetMatrixImpl, MaterialPropertyBlock_INTERNAL_CALL_GetMatrixImpl) \
    CALL("MaterialPropertyBlock", SetFloatArrayImpl, MaterialPropertyBlock_SetFloatArrayImpl) \
    CALL("MaterialPropertyBlock", SetVectorArrayImpl, MaterialPropertyBlock_SetVectorArrayImpl) \
    CALL("MaterialPropertyBlock", SetMatrixArrayImpl, MaterialPropertyBlock_SetMatrixArrayImpl) \
    CALL("MaterialPropertyBlock", GetFloatArrayImpl, MaterialPropertyBlock_GetFloatArrayImpl) \
    CALL("MaterialPropertyBlock", GetVectorArrayImpl, MaterialPropertyBlock_GetVectorArrayImpl) \
    CALL("MaterialPropertyBlock", GetMatrixArrayImpl, MaterialPropertyBlock_GetMatrixArrayImpl) \
    CALL("MaterialPropertyBlock", GetFloatArrayImplList, MaterialPropertyBlock_GetFloatArrayImplList) \
    CALL("MaterialPropertyBlock", GetVectorArrayImplList, MaterialPropertyBlock_GetVectorArrayImplList) \
    CALL("MaterialPropertyBlock", GetMatrixArrayImplList, MaterialPropertyBlock_GetMatrixArrayImplList) \
    CALL("MaterialPropertyBlock", GetTextureImpl, MaterialPropertyBlock_GetTextureImpl)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kMaterialPropertyBlock, MORIX_PROPERTY_BLOCK_CALLS)
} // namespace

// The two tables are built from one macro list, so a name and its function cannot drift apart when
// a call is added or removed.
void RegisterMaterialPropertyBlockBindings() { RegisterInternalCallTable(kMaterialPropertyBlockNames, kMaterialPropertyBlockFunctions); }
} // namespace morix
