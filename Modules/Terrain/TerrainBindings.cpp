// "MorixEngine.Terrain"'s 67 internal calls and "MorixEngine.TerrainExtensions"'s GI refresh:
// the component's plain settings, the setters with effects (density, lightmaps, materials, tree
// LOD bias), height queries, trees, neighbours, the splat property block, and the module
// manager's active terrains and new terrain game objects. A null or dead Terrain throws
// NullReferenceException without a message; object arguments are converted before that check.
#include "Modules/Terrain/TerrainScripting.h"

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/TerrainScriptingClasses.h"
#include "Modules/Terrain/TreeDatabase.h"

namespace morix
{
namespace
{
// Returns a reference, so callers need no null test of their own. When it throws, nothing after it
// in the binding runs, so bindings call it before they write to the component or to an out
// pointer.
Terrain& TerrainOf(MonoObject* self) { return NativeThisOrThrow<Terrain>(self); }

// A null native object becomes a managed null, so getters whose reference is unset or does not
// resolve can pass their pointer straight through.
MonoObject* Wrap(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// Gives the native store behind a managed property block, or null when no block was passed. Both
// callers have to cope with null: the setter hands it on, the getter skips its copy.
ShaderPropertyStore* BlockStoreOf(MonoObject* block)
{
    // The cast makes no runtime check, so it relies on the managed signature to let in only
    // objects whose native pointer is a ShaderPropertyStore.
    return block != nullptr ? static_cast<ShaderPropertyStore*>(GetManagedObjectNativePointer(block)) : nullptr;
}

// ---- The data and the plain settings.

MonoObject* Terrain_get_terrainData(MonoObject* self) { return Wrap(TerrainOf(self).GetTerrainDataPtr()); }
// Hands over an instance ID, not a pointer. The component keeps a PPtr, which is resolved on use.
void Terrain_set_terrainData(MonoObject* self, MonoObject* data) { TerrainOf(self).SetTerrainData(GetInstanceIDOfManagedObject(data)); }

// A getter and a setter that only read and store the component's field.
#define MORIX_TERRAIN_FIELD(type, name, field)                                                                                             \
    type Terrain_get_##name(MonoObject* self) { return TerrainOf(self).field; }                                                            \
    void Terrain_set_##name(MonoObject* self, type value) { TerrainOf(self).field = value; }

// These values are stored exactly as given: no clamping, no pending-change flag, no renderer
// rebuild. A setting that needs such an effect must have a hand-written setter instead. The first
// argument becomes part of the function names that the call list below refers to, so treeDistance
// yields Terrain_get_treeDistance and Terrain_set_treeDistance.
MORIX_TERRAIN_FIELD(float, treeDistance, m_TreeDistance)
MORIX_TERRAIN_FIELD(float, treeBillboardDistance, m_TreeBillboardDistance)
MORIX_TERRAIN_FIELD(float, treeCrossFadeLength, m_TreeCrossFadeLength)
MORIX_TERRAIN_FIELD(int32_t, treeMaximumFullLODCount, m_TreeMaximumFullLODCount)
MORIX_TERRAIN_FIELD(float, detailObjectDistance, m_DetailObjectDistance)
MORIX_TERRAIN_FIELD(float, heightmapPixelError, m_HeightmapPixelError)
MORIX_TERRAIN_FIELD(int32_t, heightmapMaximumLOD, m_HeightmapMaximumLOD)
MORIX_TERRAIN_FIELD(float, basemapDistance, m_SplatMapDistance)
MORIX_TERRAIN_FIELD(bool, freeUnusedRenderingResources, m_FreeUnusedRenderingResources)
MORIX_TERRAIN_FIELD(bool, castShadows, m_CastShadows)
MORIX_TERRAIN_FIELD(int32_t, reflectionProbeUsage, m_ReflectionProbeUsage)
MORIX_TERRAIN_FIELD(bool, drawHeightmap, m_DrawHeightmap)
MORIX_TERRAIN_FIELD(bool, drawTreesAndFoliage, m_DrawTreesAndFoliage)
MORIX_TERRAIN_FIELD(bool, collectDetailPatches, m_CollectDetailPatches)
MORIX_TERRAIN_FIELD(int32_t, editorRenderFlags, m_EditorRenderFlags)
#undef MORIX_TERRAIN_FIELD

float Terrain_get_detailObjectDensity(MonoObject* self) { return TerrainOf(self).GetDetailObjectDensity(); }
// Goes through the component's setter because the field is private, unlike the public settings
// generated above.
void Terrain_set_detailObjectDensity(MonoObject* self, float value) { TerrainOf(self).SetDetailObjectDensity(value); }

// ---- Lightmaps: 0 baked, 1 realtime.

int32_t Terrain_get_lightmapIndex(MonoObject* self) { return TerrainOf(self).GetLightmapIndex(0); }
// The component keeps the index in 16 bits with 0xFFFF for none. Setting -1 therefore stores 65535
// and reads back as -1, and setting 65535 reads back as -1 too; the largest index that names a
// lightmap is 65534.
void Terrain_set_lightmapIndex(MonoObject* self, int32_t value) { TerrainOf(self).SetLightmapIndex(value, 0); }
int32_t Terrain_get_realtimeLightmapIndex(MonoObject* self) { return TerrainOf(self).GetLightmapIndex(1); }
void Terrain_set_realtimeLightmapIndex(MonoObject* self, int32_t value) { TerrainOf(self).SetLightmapIndex(value, 1); }
// Calls with the _Injected suffix pass structs by pointer, in and out. The caller supplies the
// storage, and it stays unwritten if the terrain check throws.
void Terrain_get_lightmapScaleOffset_Injected(MonoObject* self, Vector4f* out) { *out = TerrainOf(self).GetLightmapScaleOffset(0); }
void Terrain_set_lightmapScaleOffset_Injected(MonoObject* self, const Vector4f* value)
{
    TerrainOf(self).SetLightmapScaleOffset(*value, 0);
}
// Returns the scale and offset as stored, not the result of GetEffectiveLightmapScaleOffset, which
// also takes the dynamic UV rectangle into account. Scripts thus read back what they set.
void Terrain_get_realtimeLightmapScaleOffset_Injected(MonoObject* self, Vector4f* out) { *out = TerrainOf(self).GetLightmapScaleOffset(1); }
void Terrain_set_realtimeLightmapScaleOffset_Injected(MonoObject* self, const Vector4f* value)
{
    TerrainOf(self).SetLightmapScaleOffset(*value, 1);
}

// The managed ReflectionProbeBlendInfo: the probe's managed object, then its weight.
struct ManagedProbeBlendInfo
{
    // Field order and size must match the managed struct, because array elements are written
    // through this type. With 8-byte pointers the reference takes bytes 0 to 7, the weight 8 to
    // 11, and padding brings the stride to 16.
    MonoObject* probe;
    float weight;
};

// Refills the caller's managed list in place instead of returning a new one. A probe usage of 0
// skips the search but still runs to the end, so the list comes back empty rather than keeping its
// earlier contents.
void Terrain_GetClosestReflectionProbes(MonoObject* self, MonoObject* result)
{
    // Checked before the temporary array exists, so a throw here leaves nothing to release.
    Terrain& terrain = TerrainOf(self);
    ManagedListLayout layout;
    if (!GetManagedListLayout(result, layout))
        return;
    dynamic_array<ReflectionProbeBlendInfo> probes(kMemTempAlloc);
    if (terrain.m_ReflectionProbeUsage != 0)
        GetClosestReflectionProbes(terrain.GetWorldBounds(), nullptr, terrain.m_ReflectionProbeUsage, probes);
    const int32_t count = static_cast<int32_t>(probes.size());
    // Asks for the list's backing array with room for all the results, so the loop can write the
    // elements directly instead of calling the managed Add for each.
    MonoArray* items = EnsureManagedListItems(result, layout, count);
    // A null array matters only when there is something to store. With a count of 0 the loop ends
    // at its first test without touching the array, and the list's count is still set to 0.
    if (items == nullptr && count > 0)
        return;
    for (int32_t i = 0; i < count && i < ManagedArrayLength(items); ++i)
    {
        auto* element = static_cast<ManagedProbeBlendInfo*>(ManagedArrayElementAddress(items, i, sizeof(ManagedProbeBlendInfo)));
        // The array lives on the managed heap, so the reference must be stored through the write
        // barrier. With a plain assignment a generational collector could miss that an old array
        // points to a new object and free it. The weight is no reference and needs none.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->probe, Wrap(probes[size_t(i)].probe));
        element->weight = probes[size_t(i)].weight;
    }
    // Set last, once the slots are filled, so the list does not claim elements that have not been
    // written.
    SetManagedListCount(result, layout, count);
}

// ---- Materials.

int32_t Terrain_get_materialType(MonoObject* self) { return TerrainOf(self).GetMaterialType(); }
void Terrain_set_materialType(MonoObject* self, int32_t value) { TerrainOf(self).SetMaterialType(value); }
MonoObject* Terrain_get_materialTemplate(MonoObject* self) { return Wrap(TerrainOf(self).GetMaterialTemplate()); }
void Terrain_set_materialTemplate(MonoObject* self, MonoObject* material)
{
    TerrainOf(self).SetMaterialTemplate(GetInstanceIDOfManagedObject(material));
}
void Terrain_get_legacySpecular_Injected(MonoObject* self, ColorRGBA* out)
{
    // The colour is held as 8 bits per channel, so a value need not read back exactly. The default
    // channel of 127 reads as 127/255, about 0.498, and a script that sets 0.5 cannot get exactly
    // 0.5 back, since no byte divided by 255 gives it.
    const ColorRGBA32 bytes = TerrainOf(self).GetLegacySpecular();
    *out = ColorRGBA(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
}
void Terrain_set_legacySpecular_Injected(MonoObject* self, const ColorRGBA* value) { TerrainOf(self).SetLegacySpecular(*value); }
float Terrain_get_legacyShininess(MonoObject* self) { return TerrainOf(self).GetLegacyShininess(); }
void Terrain_set_legacyShininess(MonoObject* self, float value) { TerrainOf(self).SetLegacyShininess(value); }

// ---- Heights, trees and neighbours.

void Terrain_get_patchBoundsMultiplier_Injected(MonoObject* self, Vector3f* out) { *out = TerrainOf(self).GetPatchBoundsMultiplier(); }
void Terrain_set_patchBoundsMultiplier_Injected(MonoObject* self, const Vector3f* value)
{
    TerrainOf(self).SetPatchBoundsMultiplier(*value);
}
float Terrain_SampleHeight_Injected(MonoObject* self, const Vector3f* position) { return TerrainOf(self).SampleHeight(*position); }
void Terrain_ApplyDelayedHeightmapModification(MonoObject* self) { TerrainOf(self).ApplyDelayedHeightmapModification(); }
// The managed struct is read in place as a native TreeInstance, so the two layouts must stay
// identical.
void Terrain_AddTreeInstance_Injected(MonoObject* self, const TreeInstance* instance) { TerrainOf(self).AddTreeInstance(*instance); }

// The parameter order fixes the neighbour slots: left 0, top 1, right 2, bottom 3. GetNeighbor
// uses the same numbers, and so do the bits of WarnedNeighbourSides, so reordering the arguments
// would change what each slot means to the terrain pass.
void Terrain_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right, MonoObject* bottom)
{
    Terrain* a = NativeOfManaged<Terrain>(left);
    Terrain* b = NativeOfManaged<Terrain>(top);
    Terrain* c = NativeOfManaged<Terrain>(right);
    Terrain* d = NativeOfManaged<Terrain>(bottom);
    // The terrain itself is checked only here, after the four conversions into locals, which keeps
    // the order stated at the top.
    TerrainOf(self).SetNeighbors(a, b, c, d);
}

float Terrain_get_treeLODBiasMultiplier(MonoObject* self) { return TerrainOf(self).GetTreeLODBiasMultiplier(); }
void Terrain_set_treeLODBiasMultiplier(MonoObject* self, float value) { TerrainOf(self).SetTreeLODBiasMultiplier(value); }
void Terrain_GetPosition_Injected(MonoObject* self, Vector3f* out) { *out = TerrainOf(self).GetPosition(); }
void Terrain_Flush(MonoObject* self) { TerrainOf(self).FlushRenderers(); }
void Terrain_RemoveTrees_Injected(MonoObject* self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    TerrainOf(self).RemoveTrees(*position, radius, prototypeIndex);
}

// ---- The splat property block.

void Terrain_SetSplatMaterialPropertyBlock(MonoObject* self, MonoObject* block)
{
    // Converted into a local first, ahead of the terrain check. A null store is passed on
    // deliberately, as that is how a script removes the block.
    const ShaderPropertyStore* store = BlockStoreOf(block);
    TerrainOf(self).SetSplatMaterialPropertyBlock(store);
}

void Terrain_Internal_GetSplatMaterialPropertyBlock(MonoObject* self, MonoObject* destination)
{
    ShaderPropertyStore* store = BlockStoreOf(destination);
    // Runs even when there is no destination, so a dead terrain throws in either case, while a
    // null destination on a live terrain is quietly ignored.
    Terrain& terrain = TerrainOf(self);
    if (store != nullptr)
        terrain.GetSplatMaterialPropertyBlock(*store);
}

// ---- The manager's terrains.

MonoObject* Terrain_get_activeTerrain()
{
    // The manager may be absent, in which case the result is null, just as when it has no first
    // terrain.
    const TerrainManager* manager = GetTerrainManager();
    return manager != nullptr ? Wrap(manager->GetFirstTerrain()) : nullptr;
}

// Builds a new managed array on each call, with one element per terrain the manager lists at that
// moment; later changes to the manager's list do not show in it.
MonoArray* Terrain_get_activeTerrains()
{
    const TerrainManager* manager = GetTerrainManager();
    // Without a manager the count is 0, so the array is empty and the loop below never
    // dereferences the null manager.
    const size_t count = manager != nullptr ? manager->GetTerrainCount() : 0;
    // The module's own class table is tried first, then the general mapping from native type to
    // managed class, which covers a table that is absent or has no entry for Terrain.
    const TerrainScriptingClasses* classes = GetTerrainScriptingClasses();
    MonoClass* klass = classes != nullptr ? classes->terrain : nullptr;
    if (klass == nullptr)
        klass = GetManagedClassForNativeType(Terrain::GetStaticTypeRecord());
    // Even an empty array needs an element class, so this path returns null rather than an array
    // of length 0.
    if (klass == nullptr)
    {
        MORIX_LOG_ERROR("The managed Terrain class is missing; no active terrains can be listed");
        return nullptr;
    }
    // Elements are object references, hence the pointer size. If the allocation yields null, the
    // loop's first condition stops it and null is returned.
    MonoArray* array = NewManagedArray(klass, sizeof(void*), count);
    for (int32_t i = 0; array != nullptr && i < ManagedArrayLength(array); ++i)
        SetManagedArrayObjectElement(array, i, Wrap(manager->GetTerrain(size_t(i))));
    return array;
}

// Takes no terrain, so there is no check that throws; the data is converted and passed to the
// manager's static function, which makes the object.
MonoObject* Terrain_CreateTerrainGameObject(MonoObject* data)
{
    return Wrap(TerrainManager::CreateTerrainGameObject(NativeOfManaged<TerrainData>(data)));
}

void TerrainExtensions_UpdateGIMaterialsForTerrain_Injected(int32_t terrain, const Rectf* rectangle)
{
    // The GI code is reached through a table of function pointers. The refresh silently does
    // nothing when realtime GI is not in use, when there is no table, or when this entry is not
    // filled in.
    const RealtimeGIModuleInterface* gi = GetRealtimeGIInterface();
    if (!IsRealtimeGIInUse() || gi == nullptr || gi->UpdateGIMaterialsForTerrain == nullptr)
        return;
    gi->UpdateGIMaterialsForTerrain(terrain, *rectangle);
}

// clang-format off
#define MORIX_TERRAIN_ACCESSORS(CALL, name) \
    CALL("Terrain", get_##name, Terrain_get_##name) \
    CALL("Terrain", set_##name, Terrain_set_##name)
// The single list from which both the name table and the function table are made, so a name and
// its function share an index. The quoted class and the method name must match the managed
// declaration. An accessor line gives two entries: 27 such lines and 13 single calls make 67. To
// add a call, write its function above and one line here.
#define MORIX_TERRAIN_CALLS(CALL) \
    MORIX_TERRAIN_ACCESSORS(CALL, terrainData) \
    MORIX_TERRAIN_ACCESSORS(CALL, treeDistance) \
    MORIX_TERRAIN_ACCESSORS(CALL, treeBillboardDistance) \
    MORIX_TERRAIN_ACCESSORS(CALL, treeCrossFadeLength) \
    MORIX_TERRAIN_ACCESSORS(CALL, treeMaximumFullLODCount) \
    MORIX_TERRAIN_ACCESSORS(CALL, detailObjectDistance) \
    MORIX_TERRAIN_ACCESSORS(CALL, detailObjectDensity) \
    MORIX_TERRAIN_ACCESSORS(CALL, heightmapPixelError) \
    MORIX_TERRAIN_ACCESSORS(CALL, heightmapMaximumLOD) \
    MORIX_TERRAIN_ACCESSORS(CALL, basemapDistance) \
    MORIX_TERRAIN_ACCESSORS(CALL, lightmapIndex) \
    MORIX_TERRAIN_ACCESSORS(CALL, realtimeLightmapIndex) \
    MORIX_TERRAIN_ACCESSORS(CALL, lightmapScaleOffset_Injected) \
    MORIX_TERRAIN_ACCESSORS(CALL, realtimeLightmapScaleOffset_Injected) \
    MORIX_TERRAIN_ACCESSORS(CALL, freeUnusedRenderingResources) \
    MORIX_TERRAIN_ACCESSORS(CALL, castShadows) \
    MORIX_TERRAIN_ACCESSORS(CALL, reflectionProbeUsage) \
    CALL("Terrain", GetClosestReflectionProbes, Terrain_GetClosestReflectionProbes) \
    MORIX_TERRAIN_ACCESSORS(CALL, materialType) \
    MORIX_TERRAIN_ACCESSORS(CALL, materialTemplate) \
    MORIX_TERRAIN_ACCESSORS(CALL, legacySpecular_Injected) \
    MORIX_TERRAIN_ACCESSORS(CALL, legacyShininess) \
    MORIX_TERRAIN_ACCESSORS(CALL, drawHeightmap) \
    MORIX_TERRAIN_ACCESSORS(CALL, drawTreesAndFoliage) \
    MORIX_TERRAIN_ACCESSORS(CALL, patchBoundsMultiplier_Injected) \
    CALL("Terrain", SampleHeight_Injected, Terrain_SampleHeight_Injected) \
    CALL("Terrain", ApplyDelayedHeightmapModification, Terrain_ApplyDelayedHeightmapModification) \
    CALL("Terrain", AddTreeInstance_Injected, Terrain_AddTreeInstance_Injected) \
    CALL("Terrain", SetNeighbors, Terrain_SetNeighbors) \
    MORIX_TERRAIN_ACCESSORS(CALL, treeLODBiasMultiplier) \
    MORIX_TERRAIN_ACCESSORS(CALL, collectDetailPatches) \
    MORIX_TERRAIN_ACCESSORS(CALL, editorRenderFlags) \
    CALL("Terrain", GetPosition_Injected, Terrain_GetPosition_Injected) \
    CALL("Terrain", Flush, Terrain_Flush) \
    CALL("Terrain", RemoveTrees_Injected, Terrain_RemoveTrees_Injected) \
    CALL("Terrain", SetSplatMaterialPropertyBlock, Terrain_SetSplatMaterialPropertyBlock) \
    CALL("Terrain", Internal_GetSplatMaterialPropertyBlock, Terrain_Internal_GetSplatMaterialPropertyBlock) \
    CALL("Terrain", get_activeTerrain, Terrain_get_activeTerrain) \
    CALL("Terrain", get_activeTerrains, Terrain_get_activeTerrains) \
    CALL("Terrain", CreateTerrainGameObject, Terrain_CreateTerrainGameObject)
// Kept as its own list because it binds a different managed class and has its own pair of tables.
#define MORIX_TERRAIN_EXTENSIONS_CALLS(CALL) \
    CALL("TerrainExtensions", UpdateGIMaterialsForTerrain_Injected, TerrainExtensions_UpdateGIMaterialsForTerrain_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTerrain, MORIX_TERRAIN_CALLS)
MORIX_DEFINE_BINDING_TABLES(kTerrainExtensions, MORIX_TERRAIN_EXTENSIONS_CALLS)
} // namespace

const char* const* GetTerrainBindingNames(size_t& count)
{
    // The table has one closing entry that is not a name, so it is left out: 68 elements give a
    // count of 67. std::size needs the array itself and would not compile on a pointer.
    count = std::size(kTerrainNames) - 1;
    // Points to static storage, which the caller must not free.
    return kTerrainNames;
}

const char* const* GetTerrainExtensionsBindingNames(size_t& count)
{
    // Same closing entry as above: two elements, one name.
    count = std::size(kTerrainExtensionsNames) - 1;
    return kTerrainExtensionsNames;
}

// Must run before managed code first uses one of these methods, since the runtime finds an
// internal call by its registered name.
void RegisterTerrainComponentBindings()
{
    // No count is passed, so the closing entry has to mark the end. Names and functions are
    // matched by position, so both arguments must come from the same list.
    RegisterInternalCallTable(kTerrainNames, kTerrainFunctions);
    RegisterInternalCallTable(kTerrainExtensionsNames, kTerrainExtensionsFunctions);
}
} // namespace morix
