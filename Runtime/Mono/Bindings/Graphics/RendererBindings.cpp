// The internal calls of "MorixEngine.Renderer" for its materials, its static lightmap
// scale-offset and its world bounds. Slots hold material instance IDs; null materials are
// stored as 0. A null or dead renderer throws "NullReferenceException" without a message.
// Main thread.

#include <algorithm>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
namespace
{
Material* MaterialOfID(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&Material::s_TypeRecord) ? static_cast<Material*>(object) : nullptr;
}

InstanceID IDOf(MonoObject* material)
{
    Object* object = NativeOfManaged<Object>(material);
    return object != nullptr ? object->GetInstanceID() : 0;
}

MonoArray* NewMaterialArray(int32_t count)
{
    MonoClass* materialClass = GetManagedClassForNativeType(&Material::s_TypeRecord);
    return materialClass != nullptr ? NewManagedArray(materialClass, sizeof(void*), uint64_t(std::max(count, 0))) : nullptr;
}

MonoObject* Renderer_GetMaterial(MonoObject* self)
{
    return GetOrCreateManagedObject(NativeThisOrThrow<Renderer>(self).GetInstantiatedMaterial(0, false));
}

MonoObject* Renderer_GetSharedMaterial(MonoObject* self)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return GetOrCreateManagedObject(MaterialOfID(renderer.GetMaterialID(0)));
}

void Renderer_SetMaterial(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
    renderer.SetMaterialID(0, IDOf(material));
}

MonoArray* Renderer_GetMaterialArray(MonoObject* self)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const int32_t count = renderer.GetMaterialCount();
    MonoArray* array = NewMaterialArray(count);
    for (int32_t i = 0; array != nullptr && i < count && i < ManagedArrayLength(array); ++i)
        SetManagedArrayObjectElement(array, i, GetOrCreateManagedObject(renderer.GetInstantiatedMaterial(i, false)));
    return array;
}

MonoArray* Renderer_GetSharedMaterialArray(MonoObject* self)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const int32_t count = renderer.GetMaterialCount();
    MonoArray* array = NewMaterialArray(count);
    for (int32_t i = 0; array != nullptr && i < count && i < ManagedArrayLength(array); ++i)
        SetManagedArrayObjectElement(array, i, GetOrCreateManagedObject(MaterialOfID(renderer.GetMaterialID(i))));
    return array;
}

void Renderer_SetMaterialArrayImpl(MonoObject* self, MonoArray* materials)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    const int32_t count = ManagedArrayLength(materials);
    renderer.SetMaterialCount(count);
    for (int32_t i = 0; i < count && i < renderer.GetMaterialCount(); ++i)
        renderer.SetMaterialID(i, IDOf(ManagedArrayObjectElement(materials, i)));
}

void Renderer_SetStaticLightmapST_Injected(MonoObject* self, const Vector4f* scaleOffset)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    if (scaleOffset == nullptr)
        return;
    if (renderer.IsStaticBatched())
        MORIX_LOG_WARNING_OBJECT(renderer.GetInstanceID(),
                                 "The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the "
                                 "rendering. The scale and offset is already burnt into the lightmapping UVs in the static batch.",
                                 renderer.GetName());
    renderer.SetLightmapSTChecked(*scaleOffset, kLightmapStatic);
}

void Renderer_get_bounds_Injected(MonoObject* self, AABB* result)
{
    Renderer& renderer = NativeThisOrThrow<Renderer>(self);
    if (result == nullptr)
        return;
    *result = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* gameObject = renderer.GetGameObjectPtr();
    Renderer* first = gameObject != nullptr ? gameObject->QueryComponent<Renderer>() : &renderer;
    if (first == nullptr)
        return;
    const AABB bounds = first->GetWorldAABB();
    const Vector3f& extent = bounds.GetExtent();
    if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
        return;
    *result = bounds;
}

// clang-format off
#define MORIX_RENDERER_CALLS(CALL) \
    CALL("Renderer", GetMaterial, Renderer_GetMaterial) \
    CALL("Renderer", GetSharedMaterial, Renderer_GetSharedMaterial) \
    CALL("Renderer", SetMaterial, Renderer_SetMaterial) \
    CALL("Renderer", GetMaterialArray, Renderer_GetMaterialArray) \
    CALL("Renderer", GetSharedMaterialArray, Renderer_GetSharedMaterialArray) \
    CALL("Renderer", SetMaterialArrayImpl, Renderer_SetMaterialArrayImpl) \
    CALL("Renderer", SetStaticLightmapST_Injected, Renderer_SetStaticLightmapST_Injected) \
    CALL("Renderer", get_bounds_Injected, Renderer_get_bounds_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRenderer, MORIX_RENDERER_CALLS)
} // namespace

void RegisterRendererBindings() { RegisterInternalCallTable(kRendererNames, kRendererFunctions); }

void RegisterGraphicsBindings()
{
    RegisterLightProbesBindings();
    RegisterMaterialPropertyBlockBindings();
    RegisterSkinnedMeshRendererBindings();
    RegisterRendererBindings();
    RegisterGraphicsDrawBindings();
    RegisterGraphicsImmediateBindings();
    RegisterGraphicsFenceBindings();
}
} // namespace morix
