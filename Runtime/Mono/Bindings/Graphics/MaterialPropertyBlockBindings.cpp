// The internal calls of "MorixEngine.MaterialPropertyBlock" that make and free its native
// property store and read and write its array and texture properties. The managed block holds
// the store's address in its native-pointer field (0 before InitBlock and after DestroyBlock);
// the property calls throw "NullReferenceException" ("GetRef") without one. Blocks never reach
// the device's built-in values: their names are stored as they are.
//
// Main thread, but DestroyBlock runs on the collector's finalizer thread; the store's count is
// atomic.

#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Bindings/Graphics/ShaderPropertyArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
ShaderPropertyStore* StoreOf(MonoObject* self)
{
    return self != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(self)) : nullptr;
}

ShaderPropertyStore& StoreOrThrow(MonoObject* self)
{
    ShaderPropertyStore* store = StoreOf(self);
    if (store == nullptr)
        ThrowNullReferenceException("GetRef");
    return *store;
}

void MaterialPropertyBlock_DestroyBlock(MonoObject* self)
{
    ShaderPropertyStore* store = StoreOf(self);
    if (store == nullptr)
        return;
    SetManagedObjectNativePointer(self, nullptr);
    store->Release();
}

void MaterialPropertyBlock_InitBlock(MonoObject* self)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // A second InitBlock (only reflection can make one) does not leak the first store.
    MaterialPropertyBlock_DestroyBlock(self);
    SetManagedObjectNativePointer(self, ShaderPropertyStore::Create(kMemRenderer));
}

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

MonoObject* MaterialPropertyBlock_GetTextureImpl(MonoObject* self, int32_t name)
{
    const ShaderPropertyStore* store = StoreOf(self);
    return store != nullptr ? GetShaderPropertyTextureObject(*store, name) : nullptr;
}

// clang-format off
#define MORIX_PROPERTY_BLOCK_CALLS(CALL) \
    CALL("MaterialPropertyBlock", InitBlock, MaterialPropertyBlock_InitBlock) \
    CALL("MaterialPropertyBlock", DestroyBlock, MaterialPropertyBlock_DestroyBlock) \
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

void RegisterMaterialPropertyBlockBindings() { RegisterInternalCallTable(kMaterialPropertyBlockNames, kMaterialPropertyBlockFunctions); }
} // namespace morix
