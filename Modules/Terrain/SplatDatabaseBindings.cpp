// "MorixEngine.TerrainData"'s splat calls: weight blocks as three-dimensional float arrays
// [row, column, layer], the two resolutions, the base map's dirty flag, the alphamap textures and
// the layer list as SplatPrototype records. A null or dead TerrainData throws
// NullReferenceException without a message.
#include "Modules/Terrain/SplatDatabase.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Modules/Terrain/TerrainData.h"

namespace morix
{
namespace
{
// The fields of a managed SplatPrototype after the object's 16-byte header, in declaration order.
struct ManagedSplatPrototype
{
    // The two references are raw managed pointers: write them through StoreManagedReference, not
    // by plain assignment.
    MonoObject* texture;
    MonoObject* normalMap;
    Vector2f tileSize;
    Vector2f tileOffset;
    Vector4f specularMetallic;
    float smoothness;
};
// Two 8-byte references put tileSize at 16, two 8-byte vectors put specularMetallic at 32, and its
// 16 bytes put smoothness at 48. A target with another pointer size, or a reordered field, stops
// the build here instead of corrupting managed objects.
static_assert(offsetof(ManagedSplatPrototype, tileSize) == 16 && offsetof(ManagedSplatPrototype, specularMetallic) == 32 &&
                  offsetof(ManagedSplatPrototype, smoothness) == 48,
              "the managed record's field offsets");
// A Mono object begins with two pointer-sized words, its vtable and its synchronisation data; the
// fields follow.
constexpr size_t kManagedObjectHeaderBytes = 16;

// Gives a view into the managed object itself, not a copy. There is no check here: the record must
// be a non-null SplatPrototype.
ManagedSplatPrototype& FieldsOf(MonoObject* record)
{
    return *reinterpret_cast<ManagedSplatPrototype*>(reinterpret_cast<uint8_t*>(record) + kManagedObjectHeaderBytes);
}

// Looked up at each use: the calls are rare, and a cached class would not survive a domain reload.
MonoClass* SplatPrototypeClass() { return FindManagedClassOrLog("MorixEngine.TerrainModule.dll", "MorixEngine", "SplatPrototype"); }

// Each call goes through here before any other work, so a null or dead object throws while there
// is nothing to clean up.
SplatDatabase& ThisSplats(MonoObject* self) { return NativeThisOrThrow<TerrainData>(self).GetSplatDatabase(); }

// Width x height x layers values, refused (an ArgumentException) when negative or past what one
// managed array can hold.
size_t BlockValues(int32_t width, int32_t height, int32_t layers)
{
    // Multiplied in 64 bits so that a large block is compared, not wrapped: 20000 x 20000 x 8 is
    // 3200000000, past the int32 limit, and is refused.
    const int64_t values = int64_t(width) * int64_t(height) * int64_t(layers);
    // The signs are tested one by one because two negative sizes have a positive product: -2 x -2
    // would pass as 4.
    if (width < 0 || height < 0 || values > std::numeric_limits<int32_t>::max())
        ThrowManagedException(CreateArgumentException("Invalid alphamap block of %d x %d texels", width, height));
    return size_t(values);
}

int32_t TerrainData_get_alphamapLayers(MonoObject* self) { return ThisSplats(self).GetLayerCount(); }

// The array's dimensions are height, width, layers. With the last index running fastest this is
// the order GetAlphamaps writes, (row * width + column) * L + l, so one call fills the array in
// place without a transposing copy.
MonoArray* TerrainData_Internal_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SplatDatabase& splats = ThisSplats(self);
    const int32_t layers = splats.GetLayerCount();
    const size_t values = BlockValues(width, height, layers);
    MonoArray* array =
        NewManagedArray3D(GetCorlibClassTable()->singleClass, sizeof(float), uint64_t(height), uint64_t(width), uint64_t(layers));
    // An empty block has no element 0 to take the address of, so the empty array is returned as it
    // is.
    if (array != nullptr && values != 0)
        splats.GetAlphamaps(x, y, width, height, static_cast<float*>(ManagedArrayElementAddress(array, 0, sizeof(float))));
    return array;
}

void TerrainData_Internal_SetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* map)
{
    SplatDatabase& splats = ThisSplats(self);
    // The layer count is the database's own, so the length the map must have changes with the
    // layer list: 2 x 2 texels need 16 values with 4 layers and 20 with 5.
    const size_t values = BlockValues(width, height, splats.GetLayerCount());
    // The block's dimensions come from the caller: an array shorter than they say is refused
    // before anything is read from it.
    if (size_t(ManagedArrayLength(map)) < values)
        ThrowManagedException(CreateArgumentException("The map holds %d values, fewer than %d x %d texels of %d layers",
                                                      ManagedArrayLength(map), width, height, splats.GetLayerCount()));
    // Gives an empty block a valid address to pass, as its map may have no first element.
    static const float kNoValue = 0.0f;
    splats.SetAlphamaps(x, y, width, height,
                        values != 0 ? static_cast<const float*>(ManagedArrayElementAddress(map, 0, sizeof(float))) : &kNoValue);
}

// A float holds whole numbers exactly up to 16777216, so the conversion loses nothing at such
// resolutions.
float TerrainData_GetAlphamapResolutionInternal(MonoObject* self) { return float(ThisSplats(self).GetAlphamapResolution()); }
int32_t TerrainData_get_Internal_alphamapResolution(MonoObject* self) { return ThisSplats(self).GetAlphamapResolution(); }
// This discards painted weights: all of them go back to layer 0. A caller that wants to keep them
// must read them out first and write them back at the new size.
void TerrainData_set_Internal_alphamapResolution(MonoObject* self, int32_t resolution)
{
    ThisSplats(self).SetAlphamapResolution(resolution);
}
int32_t TerrainData_get_Internal_baseMapResolution(MonoObject* self) { return ThisSplats(self).GetBaseMapResolution(); }
// Unlike SetBasemapDirty, this rebuilds the base maps before it returns.
void TerrainData_set_Internal_baseMapResolution(MonoObject* self, int32_t resolution) { ThisSplats(self).SetBaseMapResolution(resolution); }
void TerrainData_RecalculateBasemapIfDirty(MonoObject* self) { ThisSplats(self).RecalculateBasemapIfDirty(); }
// Sets the flag and builds nothing, so several edits can share one later
// RecalculateBasemapIfDirty. Passing false drops a pending rebuild.
void TerrainData_SetBasemapDirty(MonoObject* self, bool dirty) { ThisSplats(self).SetBaseMapDirty(dirty); }

// An index outside the list is not an error here: the lookup gives null, and that is passed on for
// wrapping.
MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int32_t index)
{
    return GetOrCreateManagedObject(ThisSplats(self).GetAlphamapTexture(index));
}

// Counts list entries, whether or not their textures can be had. At four layers to a texture, 5
// layers need 2.
int32_t TerrainData_get_alphamapTextureCount(MonoObject* self) { return int32_t(ThisSplats(self).GetAlphaTextures().size()); }

// Builds new records on each call, so changing a returned element does not touch the terrain until
// the array is passed to set_splatPrototypes.
MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    const dynamic_array<SplatPrototype>& prototypes = ThisSplats(self).GetSplatPrototypes();
    MonoClass* klass = SplatPrototypeClass();
    if (klass == nullptr)
        ThrowManagedException(CreateArgumentException("Cannot unmarshal. No scripting class type for element!"));
    MonoArray* array = NewManagedArray(klass, sizeof(void*), prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* record = NewManagedObject(klass);
        // Stored before it is filled: the array then keeps the record reachable for the garbage
        // collector while the texture wrappers are looked up or created.
        SetManagedArrayObjectElement(array, int32_t(i), record);
        SplatPrototypeToScripting(prototypes[i], record);
    }
    return array;
}

void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* records)
{
    SplatDatabase& splats = ThisSplats(self);
    const int32_t count = ManagedArrayLength(records);
    // Checked before anything is made (a throw does not unwind) and converted whole before the
    // list is replaced, so that a null element changes nothing.
    for (int32_t i = 0; i < count; ++i)
        if (ManagedArrayObjectElement(records, i) == nullptr)
            ThrowNullReferenceException("Element %d is null", i);
    // An empty array gives an empty vector, which removes all layers.
    std::vector<SplatPrototype> prototypes(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        SplatPrototypeFromScripting(ManagedArrayObjectElement(records, i), prototypes[size_t(i)]);
    // Replaces the whole list in one step; the alphamaps are fitted to the new count and the base
    // maps rebuilt within this call.
    splats.SetSplatPrototypes(prototypes.data(), prototypes.size());
}

// clang-format off
#define MORIX_TERRAIN_DATA_SPLAT_CALLS(CALL) \
    CALL("TerrainData", get_alphamapLayers, TerrainData_get_alphamapLayers) \
    CALL("TerrainData", Internal_GetAlphamaps, TerrainData_Internal_GetAlphamaps) \
    CALL("TerrainData", GetAlphamapResolutionInternal, TerrainData_GetAlphamapResolutionInternal) \
    CALL("TerrainData", get_Internal_alphamapResolution, TerrainData_get_Internal_alphamapResolution) \
    CALL("TerrainData", set_Internal_alphamapResolution, TerrainData_set_Internal_alphamapResolution) \
    CALL("TerrainData", get_Internal_baseMapResolution, TerrainData_get_Internal_baseMapResolution) \
    CALL("TerrainData", set_Internal_baseMapResolution, TerrainData_set_Internal_baseMapResolution) \
    CALL("TerrainData", Internal_SetAlphamaps, TerrainData_Internal_SetAlphamaps) \
    CALL("TerrainData", RecalculateBasemapIfDirty, TerrainData_RecalculateBasemapIfDirty) \
    CALL("TerrainData", SetBasemapDirty, TerrainData_SetBasemapDirty) \
    CALL("TerrainData", GetAlphamapTexture, TerrainData_GetAlphamapTexture) \
    CALL("TerrainData", get_alphamapTextureCount, TerrainData_get_alphamapTextureCount) \
    CALL("TerrainData", get_splatPrototypes, TerrainData_get_splatPrototypes) \
    CALL("TerrainData", set_splatPrototypes, TerrainData_set_splatPrototypes)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTerrainDataSplat, MORIX_TERRAIN_DATA_SPLAT_CALLS)
} // namespace

// The texture and normal map become managed references, stored through the runtime so that the
// collector learns of them. The other fields hold plain numbers and are copied directly.
void SplatPrototypeToScripting(const SplatPrototype& prototype, MonoObject* record)
{
    ManagedSplatPrototype& fields = FieldsOf(record);
    StoreManagedReference(&fields.texture, ManagedObjectFromInstanceID(prototype.texture.GetInstanceID(), kTransferOptionNone));
    StoreManagedReference(&fields.normalMap, ManagedObjectFromInstanceID(prototype.normalMap.GetInstanceID(), kTransferOptionNone));
    fields.tileSize = prototype.tileSize;
    fields.tileOffset = prototype.tileOffset;
    fields.specularMetallic = prototype.specularMetallic;
    fields.smoothness = prototype.smoothness;
}

// Takes only the instance IDs of the two textures, so the native prototype holds no managed
// reference. All six fields are overwritten, and nothing of the prototype's earlier content
// remains. The caller must have ruled out a null record.
void SplatPrototypeFromScripting(MonoObject* record, SplatPrototype& prototype)
{
    const ManagedSplatPrototype& fields = FieldsOf(record);
    prototype.texture = PPtr<Texture2D>::FromInstanceID(GetInstanceIDOfManagedObject(fields.texture));
    prototype.normalMap = PPtr<Texture2D>::FromInstanceID(GetInstanceIDOfManagedObject(fields.normalMap));
    prototype.tileSize = fields.tileSize;
    prototype.tileOffset = fields.tileOffset;
    prototype.specularMetallic = fields.specularMetallic;
    prototype.smoothness = fields.smoothness;
}

// Both tables come from the one CALL list above, which keeps each name beside its function. A new
// call has to be added to that list to be registered.
void RegisterSplatDatabaseBindings() { RegisterInternalCallTable(kTerrainDataSplatNames, kTerrainDataSplatFunctions); }
} // namespace morix
