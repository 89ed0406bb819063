// The internal calls of "MorixEngine.BillboardAsset" and "MorixEngine.BillboardRenderer". Every
// call but Internal_Create throws "NullReferenceException" without a message for a null or dead
// object; the array setters first throw the argument-null exception for a null array, before
// the object is looked at. "MakeMaterialProperties" throws without a message for a null camera and
// with "GetRef" for a property block without its store. Main thread.

#include <cstdint>
#include <cstring>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardBatcher.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace morix
{
namespace
{
// Lets scripts read and change billboard assets and renderers by turning managed objects, arrays
// and lists into native ones and back. An entry first resolves its object through the two helpers
// here, which throw instead of returning null, and then calls the native class, which holds the
// data. Geometry travels by two routes: as arrays, through CopyToManaged and ManagedElements, and
// as generic lists, through FillManagedList and ManagedListElements. Both copy whole blocks of
// memory, so the native element type must have the same layout as the managed one.
BillboardAsset& ThisAsset(MonoObject* self) { return NativeThisOrThrow<BillboardAsset>(self); }
BillboardRenderer& ThisRenderer(MonoObject* self) { return NativeThisOrThrow<BillboardRenderer>(self); }

// Materials and billboards are held by instance ID, so a getter resolves the ID on each read. ID 0
// and an ID that no longer resolves both come back as null.
MonoObject* ManagedOrNull(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
}

// The reverse of ManagedOrNull: a null reference, or a wrapper whose native object is gone,
// becomes ID 0, so assigning null clears the reference instead of throwing.
InstanceID InstanceIDOfManaged(MonoObject* value)
{
    const Object* native = value != nullptr ? NativeOfManaged<Object>(value) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Returns null when the class is missing or the array could not be made. An empty source gives an
// array of length 0 without a copy. The length is compared again before the copy, so the block
// cannot run past the array: four 16-bit indices need a length of 4 and copy 8 bytes.
template<class Element>
MonoArray* CopyToManaged(MonoClass* klass, const dynamic_array<Element>& values)
{
    MonoArray* array = klass != nullptr ? NewManagedArray(klass, sizeof(Element), values.size()) : nullptr;
    if (array != nullptr && !values.empty() && static_cast<size_t>(ManagedArrayLength(array)) == values.size())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Element)), values.data(), values.size() * sizeof(Element));
    return array;
}

// The elements of a managed array of Element, or null when it is empty.
template<class Element>
const Element* ManagedElements(MonoArray* array, size_t& outCount)
{
    // A length of zero or less counts as empty. The pointer is then null, because element 0 of an
    // empty array must not be addressed.
    const int32_t length = ManagedArrayLength(array);
    outCount = length > 0 ? static_cast<size_t>(length) : 0;
    return outCount != 0 ? static_cast<const Element*>(ManagedArrayElementAddress(array, 0, sizeof(Element))) : nullptr;
}

// There is no native object yet, so this entry takes the bare managed object and does not go
// through ThisAsset. The native asset is produced and registered first and then joined to the
// managed object that the script's constructor made.
void BillboardAsset_Internal_Create(MonoObject* managed)
{
    FinishObjectMadeByScript(managed, ProduceObjectOfClass<BillboardAsset>(kMemBaseObject, CreationMode::kRegister));
}

float BillboardAsset_get_width(MonoObject* self) { return ThisAsset(self).GetWidth(); }
void BillboardAsset_set_width(MonoObject* self, float value) { ThisAsset(self).SetWidth(value); }
float BillboardAsset_get_height(MonoObject* self) { return ThisAsset(self).GetHeight(); }
void BillboardAsset_set_height(MonoObject* self, float value) { ThisAsset(self).SetHeight(value); }
float BillboardAsset_get_bottom(MonoObject* self) { return ThisAsset(self).GetBottom(); }
void BillboardAsset_set_bottom(MonoObject* self, float value) { ThisAsset(self).SetBottom(value); }
// The three counts are narrowed to the signed 32-bit integer of the managed signature. They are
// read-only; they follow from the data given to the setters below.
int32_t BillboardAsset_get_imageCount(MonoObject* self) { return static_cast<int32_t>(ThisAsset(self).GetImageCount()); }
int32_t BillboardAsset_get_vertexCount(MonoObject* self) { return static_cast<int32_t>(ThisAsset(self).GetVertexCount()); }
int32_t BillboardAsset_get_indexCount(MonoObject* self) { return static_cast<int32_t>(ThisAsset(self).GetIndexCount()); }
MonoObject* BillboardAsset_get_material(MonoObject* self) { return ManagedOrNull(ThisAsset(self).GetMaterial()); }
// The asset receives an instance ID and not a pointer, so a material destroyed later reads back as
// null through get_material.
void BillboardAsset_set_material(MonoObject* self, MonoObject* value) { ThisAsset(self).SetMaterial(InstanceIDOfManaged(value)); }

MonoArray* BillboardAsset_GetImageTexCoords(MonoObject* self)
{
    return CopyToManaged(GetEngineClass(kEngineClassVector4), ThisAsset(self).GetImageTexCoords());
}

MonoArray* BillboardAsset_GetVertices(MonoObject* self) { return CopyToManaged(GetEngineClass(kEngineClassVector2), ThisAsset(self).GetVertices()); }

// The element class comes from the core library table, since the indices are plain unsigned 16-bit
// numbers; the other two getters take an engine class. Without that table the result is null, but
// a dead asset still throws, because it is resolved as an argument of the same call.
MonoArray* BillboardAsset_GetIndices(MonoObject* self)
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    return CopyToManaged(corlib != nullptr ? corlib->uint16Class : nullptr, ThisAsset(self).GetIndices());
}

void BillboardAsset_SetImageTexCoords(MonoObject* self, MonoArray* values)
{
    // Tested ahead of ThisAsset, so a null array on a dead asset reports the array. The quoted
    // name is the parameter name the script sees in the exception.
    if (values == nullptr)
        ThrowArgumentNullException("imageTexCoords");
    // An empty array is allowed: it arrives at the asset as a null pointer with count 0.
    size_t count = 0;
    const Vector4f* elements = ManagedElements<Vector4f>(values, count);
    ThisAsset(self).SetImageTexCoords(elements, count);
}

void BillboardAsset_SetVertices(MonoObject* self, MonoArray* values)
{
    if (values == nullptr)
        ThrowArgumentNullException("vertices");
    size_t count = 0;
    const Vector2f* elements = ManagedElements<Vector2f>(values, count);
    ThisAsset(self).SetVertices(elements, count);
}

void BillboardAsset_SetIndices(MonoObject* self, MonoArray* values)
{
    if (values == nullptr)
        ThrowArgumentNullException("indices");
    size_t count = 0;
    const uint16_t* elements = ManagedElements<uint16_t>(values, count);
    // The index values are handed on as they are; nothing here compares them with the number of
    // vertices.
    ThisAsset(self).SetIndices(elements, count);
}

// Fills a managed List<T> with the elements: a backing array shorter than the count is replaced
// by one of exactly the count, the count set and the version moved on.
template<class Element>
void FillManagedList(MonoObject* list, const dynamic_array<Element>& values)
{
    // An object whose list layout cannot be found is left alone without an exception. The asset
    // was already resolved by the caller, so a dead asset has thrown before this point.
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return;
    const int32_t count = static_cast<int32_t>(values.size());
    // An empty source only resets the count. The backing array stays, so the list keeps its
    // capacity for the next fill.
    if (count == 0)
    {
        SetManagedListCount(list, layout, 0);
        return;
    }
    MonoArray* items = EnsureManagedListItems(list, layout, count);
    // The length is tested again after the growth, because a failed allocation must not lead to a
    // copy past the old array.
    if (items == nullptr || ManagedArrayLength(items) < count)
        return;
    // The elements go in before the count is set, so the list does not show slots that have not
    // been filled yet.
    std::memcpy(ManagedArrayElementAddress(items, 0, sizeof(Element)), values.data(), values.size() * sizeof(Element));
    SetManagedListCount(list, layout, count);
}

// The list's backing array and count, bounded by the array.
template<class Element>
const Element* ManagedListElements(MonoObject* list, size_t& outCount)
{
    // Set first, so that the early returns below leave a count of 0 together with the null
    // pointer.
    outCount = 0;
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return nullptr;
    MonoArray* items = GetManagedListItems(list, layout);
    const int32_t count = GetManagedListCount(list, layout);
    if (items == nullptr || count <= 0)
        return nullptr;
    outCount = static_cast<size_t>(count);
    return static_cast<const Element*>(ManagedArrayElementAddress(items, 0, sizeof(Element)));
}

void BillboardAsset_GetImageTexCoordsInternal(MonoObject* self, MonoObject* list) { FillManagedList(list, ThisAsset(self).GetImageTexCoords()); }
void BillboardAsset_GetVerticesInternal(MonoObject* self, MonoObject* list) { FillManagedList(list, ThisAsset(self).GetVertices()); }
void BillboardAsset_GetIndicesInternal(MonoObject* self, MonoObject* list) { FillManagedList(list, ThisAsset(self).GetIndices()); }

void BillboardAsset_SetImageTexCoordsInternalList(MonoObject* self, MonoObject* list)
{
    // Here the asset is resolved ahead of the list, the opposite order to the array setters. A
    // list that cannot be read is not an error: it reaches the asset as null with count 0, just
    // like an empty one.
    BillboardAsset& asset = ThisAsset(self);
    size_t count = 0;
    const Vector4f* elements = ManagedListElements<Vector4f>(list, count);
    asset.SetImageTexCoords(elements, count);
}

void BillboardAsset_SetVerticesInternalList(MonoObject* self, MonoObject* list)
{
    BillboardAsset& asset = ThisAsset(self);
    size_t count = 0;
    const Vector2f* elements = ManagedListElements<Vector2f>(list, count);
    asset.SetVertices(elements, count);
}

void BillboardAsset_SetIndicesInternalList(MonoObject* self, MonoObject* list)
{
    BillboardAsset& asset = ThisAsset(self);
    size_t count = 0;
    const uint16_t* elements = ManagedListElements<uint16_t>(list, count);
    asset.SetIndices(elements, count);
}

void BillboardAsset_MakeMaterialProperties(MonoObject* self, MonoObject* block, MonoObject* camera)
{
    // The checks run asset, camera, block, and that order decides which exception a script sees
    // when several arguments are bad.
    BillboardAsset& asset = ThisAsset(self);
    Camera* nativeCamera = camera != nullptr ? NativeOfManaged<Camera>(camera) : nullptr;
    if (nativeCamera == nullptr)
        ThrowNullReferenceNoMessage();
    // A property block's native side is a bare ShaderPropertyStore, so its pointer is read
    // directly and cast, without the typed lookup used for the camera.
    auto* store = block != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(block)) : nullptr;
    if (store == nullptr)
        ThrowNullReferenceException("GetRef");
    // Without a batcher the block is left unchanged and no exception is thrown. Otherwise the
    // batcher writes into the caller's store, from the camera's view matrix and position and the
    // asset's data.
    if (BillboardBatcher* batcher = GetBillboardBatcher())
        batcher->MakeMaterialProperties(*store, nativeCamera->GetWorldToCameraMatrix(), nativeCamera->GetPosition(), asset.GetData());
}

MonoObject* BillboardRenderer_get_billboard(MonoObject* self) { return ManagedOrNull(ThisRenderer(self).GetBillboard()); }
// Null is a valid value and takes the billboard away, as ID 0.
void BillboardRenderer_set_billboard(MonoObject* self, MonoObject* value) { ThisRenderer(self).SetBillboard(InstanceIDOfManaged(value)); }

// clang-format off
#define MORIX_BILLBOARD_CALLS(CALL) \
    CALL("BillboardAsset", Internal_Create, BillboardAsset_Internal_Create) \
    CALL("BillboardAsset", get_width, BillboardAsset_get_width) \
    CALL("BillboardAsset", set_width, BillboardAsset_set_width) \
    CALL("BillboardAsset", get_height, BillboardAsset_get_height) \
    CALL("BillboardAsset", set_height, BillboardAsset_set_height) \
    CALL("BillboardAsset", get_bottom, BillboardAsset_get_bottom) \
    CALL("BillboardAsset", set_bottom, BillboardAsset_set_bottom) \
    CALL("BillboardAsset", get_imageCount, BillboardAsset_get_imageCount) \
    CALL("BillboardAsset", get_vertexCount, BillboardAsset_get_vertexCount) \
    CALL("BillboardAsset", get_indexCount, BillboardAsset_get_indexCount) \
    CALL("BillboardAsset", get_material, BillboardAsset_get_material) \
    CALL("BillboardAsset", set_material, BillboardAsset_set_material) \
    CALL("BillboardAsset", GetImageTexCoords, BillboardAsset_GetImageTexCoords) \
    CALL("BillboardAsset", GetVertices, BillboardAsset_GetVertices) \
    CALL("BillboardAsset", GetIndices, BillboardAsset_GetIndices) \
    CALL("BillboardAsset", SetImageTexCoords, BillboardAsset_SetImageTexCoords) \
    CALL("BillboardAsset", SetVertices, BillboardAsset_SetVertices) \
    CALL("BillboardAsset", SetIndices, BillboardAsset_SetIndices) \
    CALL("BillboardAsset", GetImageTexCoordsInternal, BillboardAsset_GetImageTexCoordsInternal) \
    CALL("BillboardAsset", GetVerticesInternal, BillboardAsset_GetVerticesInternal) \
    CALL("BillboardAsset", GetIndicesInternal, BillboardAsset_GetIndicesInternal) \
    CALL("BillboardAsset", SetImageTexCoordsInternalList, BillboardAsset_SetImageTexCoordsInternalList) \
    CALL("BillboardAsset", SetVerticesInternalList, BillboardAsset_SetVerticesInternalList) \
    CALL("BillboardAsset", SetIndicesInternalList, BillboardAsset_SetIndicesInternalList) \
    CALL("BillboardAsset", MakeMaterialProperties, BillboardAsset_MakeMaterialProperties) \
    CALL("BillboardRenderer", get_billboard, BillboardRenderer_get_billboard) \
    CALL("BillboardRenderer", set_billboard, BillboardRenderer_set_billboard)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kBillboard, MORIX_BILLBOARD_CALLS)
} // namespace

// Covers the BillboardRenderer calls too: both classes sit in the one table, so no second
// registration is needed.
void RegisterBillboardAssetBindings() { RegisterInternalCallTable(kBillboardNames, kBillboardFunctions); }
} // namespace morix
