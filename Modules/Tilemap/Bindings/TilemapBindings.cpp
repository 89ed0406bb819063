/*
 * Exposes Tilemap and TilemapRenderer to managed code as a table of internal calls. A call first
 * turns its managed self into the native object, then copies struct arguments out of the caller's
 * memory and turns tiles into instance IDs, and hands the work to the native object. Results go
 * back by value, through a ret pointer, or as managed wrappers made by ObjectResult. Two macro
 * lists near the end generate the name table and the function table in the same order, and
 * RegisterTilemapBindings passes both to the runtime. The functions keep no state between calls.
 */
#include "Modules/Tilemap/Bindings/TilemapBindings.h"

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/VectorInt.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// The calls resolve self through here before they touch another argument, so a null or destroyed
// tilemap throws before a pointer is read or a result written.
Tilemap& Self(MonoObject* self) { return NativeThisOrThrow<Tilemap>(self); }

// Turns an instance ID into the managed wrapper that scripts see. It may load the object, so even
// a plain getter can cost a load the first time an asset is asked for.
MonoObject* ObjectResult(InstanceID instanceID)
{
    // ID 0 stands for no object, so it returns null without a lookup or a load.
    if (instanceID == 0)
        return nullptr;
    // The map of live objects is tried first, and the load runs only when the object is not there.
    Object* object = FindInInstanceIDMap(instanceID, false);
    if (object == nullptr)
        object = LoadObjectByInstanceID(instanceID);
    // An ID whose object can be neither found nor loaded gives null, the same answer as ID 0, so a
    // script cannot tell the two apart.
    return object != nullptr ? GetOrCreateManagedObject(object) : nullptr;
}

// Rule 4: the tiles of a managed array as instance IDs (a null array is empty).
void TileIDs(MonoArray* tiles, dynamic_array<InstanceID>& ids)
{
    // The order and length of the array are kept, null elements included, so ids[i] still belongs
    // to tiles[i]. The operations that pair tiles with cells depend on this.
    const int32_t count = ManagedArrayLength(tiles);
    // The count is clamped before the cast because a negative int32_t would turn into a huge
    // size_t.
    ids.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(GetInstanceIDOfManagedObject(ManagedArrayObjectElement(tiles, i)));
}

// The grid travels as an instance ID and takes the same path as a tile, so a tilemap without a
// layout grid (ID 0) returns null.
MonoObject* Tilemap_get_layoutGrid(MonoObject* self) { return ObjectResult(Self(self).GetLayoutGrid()); }
// Structs come back through ret instead of the return value. The functions that take or fill a
// struct by pointer carry the _Injected suffix, which is also part of the name they are registered
// under.
void Tilemap_get_localBounds_Injected(MonoObject* self, AABB* ret) { *ret = Self(self).GetLocalBounds(); }
float Tilemap_get_animationFrameRate(MonoObject* self) { return Self(self).GetAnimationFrameRate(); }
void Tilemap_set_animationFrameRate(MonoObject* self, float value) { Self(self).SetAnimationFrameRate(value); }
void Tilemap_get_color_Injected(MonoObject* self, ColorRGBA* ret) { *ret = Self(self).GetTilemapColor(); }
// The struct setters share one order: resolve self, copy the value, call the setter. The setter
// therefore works on a local, and nothing it triggers can change the value it is reading.
void Tilemap_set_color_Injected(MonoObject* self, const ColorRGBA* value)
{
    Tilemap& tilemap = Self(self);
    const ColorRGBA copy = *value;
    tilemap.SetTilemapColor(copy);
}
void Tilemap_get_origin_Injected(MonoObject* self, Vector3Int* ret) { *ret = Self(self).GetOrigin(); }
// The origin is forwarded as given, with no range check here; what the tilemap makes of an odd
// value is decided in SetOrigin.
void Tilemap_set_origin_Injected(MonoObject* self, const Vector3Int* value)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *value;
    tilemap.SetOrigin(copy);
}
void Tilemap_get_size_Injected(MonoObject* self, Vector3Int* ret) { *ret = Self(self).GetSize(); }
// Like the origin, the size is not checked or clamped on this side, so zero or negative components
// reach SetSize unchanged.
void Tilemap_set_size_Injected(MonoObject* self, const Vector3Int* value)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *value;
    tilemap.SetSize(copy);
}
void Tilemap_get_tileAnchor_Injected(MonoObject* self, Vector3f* ret) { *ret = Self(self).GetTileAnchor(); }
// The anchor has float components, unlike the cell positions, so a fraction of a cell survives the
// trip.
void Tilemap_set_tileAnchor_Injected(MonoObject* self, const Vector3f* value)
{
    Tilemap& tilemap = Self(self);
    const Vector3f copy = *value;
    tilemap.SetTileAnchor(copy);
}
int32_t Tilemap_get_orientation(MonoObject* self) { return Self(self).GetTileOrientation(); }
// The orientation crosses as a plain integer and is not compared with the known values here.
void Tilemap_set_orientation(MonoObject* self, int32_t value) { Self(self).SetOrientation(value); }
void Tilemap_get_orientationMatrix_Injected(MonoObject* self, Matrix4x4f* ret) { *ret = Self(self).GetOrientationMatrix(); }
// All sixteen floats are copied to a local first, so SetOrientationMatrix never reads through the
// caller's pointer.
void Tilemap_set_orientationMatrix_Injected(MonoObject* self, const Matrix4x4f* value)
{
    Tilemap& tilemap = Self(self);
    const Matrix4x4f copy = *value;
    tilemap.SetOrientationMatrix(copy);
}
// The tilemap answers with an ID, and ObjectResult makes the wrapper. An empty cell, reported as
// ID 0, comes back as null.
MonoObject* Tilemap_GetTileAsset_Injected(MonoObject* self, const Vector3Int* cell)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    return ObjectResult(tilemap.GetTileAsset(copy));
}
// Works in two steps: the tilemap fills a native list of IDs for the block, then a managed array
// of the same length is filled with wrappers. The tilemap decides how many IDs there are; this
// function does not compute a count from size.
MonoArray* Tilemap_GetTileAssetsBlock_Injected(MonoObject* self, const Vector3Int* position, const Vector3Int* size)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int at = *position;
    const Vector3Int extent = *size;
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    tilemap.GetTileAssetsBlock(at, extent, ids);
    // The element class is the engine's base object class, so the array can hold whatever type of
    // tile asset the IDs lead to.
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassObject), sizeof(void*), ids.size());
    // The test of array sits in the loop condition, so a failed allocation skips the filling and
    // null is returned. An ID of 0 writes a null element and keeps the later tiles at their own
    // index.
    for (size_t i = 0; array != nullptr && i < ids.size(); ++i)
        SetManagedArrayPointerElement(array, static_cast<int32_t>(i), ObjectResult(ids[i]));
    return array;
}
// A null tile becomes ID 0, so the same call both places a tile and passes on the request for
// none.
void Tilemap_SetTileAsset_Injected(MonoObject* self, const Vector3Int* cell, MonoObject* tile)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.SetTileAsset(copy, GetInstanceIDOfManagedObject(tile));
}
// Cells and tiles are passed with separate counts, and the lengths are not compared here. With 4
// cells and 3 tiles, SetTileAssets receives 4 and 3 and has to settle the difference itself.
void Tilemap_SetTileAssets(MonoObject* self, MonoArray* cells, MonoArray* tiles)
{
    Tilemap& tilemap = Self(self);
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    TileIDs(tiles, ids);
    // The cells are read in place: 12-byte elements of the managed array.
    const int32_t cellCount = ManagedArrayLength(cells);
    // The address of element 0 is taken only when there is one; an empty or null array gives a
    // null pointer with a count of 0. The pointer refers to the managed array's own storage, so it
    // must not be kept after the call.
    const Vector3Int* cellData = cellCount > 0 ? static_cast<const Vector3Int*>(ManagedArrayElementAddress(cells, 0, sizeof(Vector3Int))) : nullptr;
    tilemap.SetTileAssets(cellData, static_cast<size_t>(cellCount > 0 ? cellCount : 0), ids.data(), ids.size());
}
// Takes a position and size in place of a cell array, so only the tiles need converting. The
// number of IDs is passed along because it may differ from the number of cells in the block.
void Tilemap_INTERNAL_CALL_SetTileAssetsBlock_Injected(MonoObject* self, const Vector3Int* position, const Vector3Int* size, MonoArray* tiles)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int at = *position;
    const Vector3Int extent = *size;
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    TileIDs(tiles, ids);
    tilemap.SetTileAssetsBlock(at, extent, ids.data(), ids.size());
}
// The cell is copied before the refresh starts, so the refresh does not depend on the caller's
// struct staying unchanged.
void Tilemap_RefreshTile_Injected(MonoObject* self, const Vector3Int* cell)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.RefreshTile(copy);
}
void Tilemap_RefreshAllTiles(MonoObject* self) { Self(self).RefreshAllTiles(); }
// Only the IDs of the two tiles are needed, so neither asset is loaded for the swap. A null tile
// on either side is passed on as ID 0.
void Tilemap_SwapTileAsset(MonoObject* self, MonoObject* oldTile, MonoObject* newTile)
{
    Tilemap& tilemap = Self(self);
    tilemap.SwapTileAsset(GetInstanceIDOfManagedObject(oldTile), GetInstanceIDOfManagedObject(newTile));
}
// The comparison is by instance ID. A null tile asks the tilemap about ID 0; it is not rejected
// here.
bool Tilemap_ContainsTileAsset(MonoObject* self, MonoObject* tile)
{
    Tilemap& tilemap = Self(self);
    return tilemap.ContainsTileAsset(GetInstanceIDOfManagedObject(tile));
}
int32_t Tilemap_GetUsedTilesCount(MonoObject* self) { return Self(self).GetUsedTilesCount(); }
// Fills an array the caller already owns, so repeated queries need no new managed array. It
// returns the number of elements written.
int32_t Tilemap_Internal_GetUsedTilesNonAlloc(MonoObject* self, MonoArray* tiles)
{
    Tilemap& tilemap = Self(self);
    const int32_t capacity = ManagedArrayLength(tiles);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // The array's length is passed as the limit. The loop below has no bound of its own apart from
    // the number of IDs, so it relies on GetUsedTiles keeping to that limit.
    tilemap.GetUsedTiles(ids, static_cast<size_t>(capacity > 0 ? capacity : 0));
    // Elements past the last ID are not touched. With an array of 10 and 3 IDs, elements 0 to 2
    // are written, 3 to 9 keep what they held, and 3 is returned.
    for (size_t i = 0; i < ids.size(); ++i)
        SetManagedArrayPointerElement(tiles, static_cast<int32_t>(i), ObjectResult(ids[i]));
    return static_cast<int32_t>(ids.size());
}
// The sprite follows the same route as a tile asset: an ID from the tilemap, then a wrapper, with
// null when there is no sprite.
MonoObject* Tilemap_GetSprite_Injected(MonoObject* self, const Vector3Int* cell)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    return ObjectResult(tilemap.GetSprite(copy));
}
// The cell is read into a local before ret is written, so the two pointers are never in use at the
// same time.
void Tilemap_GetTransformMatrix_Injected(MonoObject* self, const Vector3Int* cell, Matrix4x4f* ret)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    *ret = tilemap.GetTransformMatrix(copy);
}
// Both structs are copied before the call, so the tilemap sees one consistent pair of cell and
// matrix.
void Tilemap_SetTransformMatrix_Injected(MonoObject* self, const Vector3Int* cell, const Matrix4x4f* matrix)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    const Matrix4x4f value = *matrix;
    tilemap.SetTransformMatrix(copy, value);
}
// This is the colour of a single cell; the colour of the whole tilemap goes through
// Tilemap_get_color_Injected. Only the case of one letter separates the two names.
void Tilemap_GetColor_Injected(MonoObject* self, const Vector3Int* cell, ColorRGBA* ret)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    *ret = tilemap.GetColor(copy);
}
void Tilemap_SetColor_Injected(MonoObject* self, const Vector3Int* cell, const ColorRGBA* color)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    const ColorRGBA value = *color;
    tilemap.SetColor(copy, value);
}
int32_t Tilemap_GetTileFlags_Injected(MonoObject* self, const Vector3Int* cell)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    return tilemap.GetTileFlags(copy);
}
// The integer is cast to TileFlags without masking, so bits outside the known flags reach the
// tilemap too. The add and remove calls below cast in the same way.
void Tilemap_SetTileFlags_Injected(MonoObject* self, const Vector3Int* cell, int32_t flags)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.SetTileFlags(copy, static_cast<TileFlags>(flags));
}
void Tilemap_AddTileFlags_Injected(MonoObject* self, const Vector3Int* cell, int32_t flags)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.AddTileFlags(copy, static_cast<TileFlags>(flags));
}
void Tilemap_RemoveTileFlags_Injected(MonoObject* self, const Vector3Int* cell, int32_t flags)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.RemoveTileFlags(copy, static_cast<TileFlags>(flags));
}
// The result is found by instance ID like an asset, so an object that no longer exists and cannot
// be loaded gives null instead of a stale wrapper.
MonoObject* Tilemap_GetInstantiatedObject_Injected(MonoObject* self, const Vector3Int* cell)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    return ObjectResult(tilemap.GetInstantiatedObject(copy));
}
// The type stays an integer all the way and is not checked here. AppendTilePaths, which builds the
// collision outlines, gives no path for a type other than sprite or grid.
void Tilemap_SetColliderType_Injected(MonoObject* self, const Vector3Int* cell, int32_t type)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.SetColliderType(copy, type);
}
int32_t Tilemap_GetColliderType_Injected(MonoObject* self, const Vector3Int* cell)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    return tilemap.GetColliderType(copy);
}
// The starting cell is copied because a fill can change many cells; the tile travels as its ID, 0
// for null.
void Tilemap_FloodFillTileAsset_Injected(MonoObject* self, const Vector3Int* cell, MonoObject* tile)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.FloodFillTileAsset(copy, GetInstanceIDOfManagedObject(tile));
}
// The four limits are forwarded in the order given, and start is not compared with end here, so a
// reversed range reaches the tilemap as it is.
void Tilemap_BoxFillTileAsset_Injected(MonoObject* self, const Vector3Int* cell, MonoObject* tile, int32_t startX, int32_t startY, int32_t endX,
                                       int32_t endY)
{
    Tilemap& tilemap = Self(self);
    const Vector3Int copy = *cell;
    tilemap.BoxFillTileAsset(copy, GetInstanceIDOfManagedObject(tile), startX, startY, endX, endY);
}
void Tilemap_ClearAllTiles(MonoObject* self) { Self(self).ClearAllTiles(); }
void Tilemap_ResizeBounds(MonoObject* self) { Self(self).ResizeBounds(); }
void Tilemap_CompressBounds(MonoObject* self) { Self(self).CompressBounds(); }

// The renderer's counterpart of Self, with the same rule: a null or destroyed renderer throws
// before anything else happens.
TilemapRenderer& SelfRenderer(MonoObject* self) { return NativeThisOrThrow<TilemapRenderer>(self); }

void TilemapRenderer_get_chunkSize_Injected(MonoObject* self, Vector3Int* ret) { *ret = SelfRenderer(self).GetChunkSize(); }
// The chunk size is a struct, so it follows the same copy-then-set order as the tilemap's struct
// setters.
void TilemapRenderer_set_chunkSize_Injected(MonoObject* self, const Vector3Int* value)
{
    TilemapRenderer& renderer = SelfRenderer(self);
    const Vector3Int copy = *value;
    renderer.SetChunkSize(copy);
}
int32_t TilemapRenderer_get_maxChunkCount(MonoObject* self) { return static_cast<int32_t>(SelfRenderer(self).GetMaxChunkCount()); }
// Managed code sees a signed integer while the renderer holds an unsigned one. The cast keeps the
// bits and does not clamp: -1 goes in as 4294967295. The frame age below is treated the same way.
void TilemapRenderer_set_maxChunkCount(MonoObject* self, int32_t value) { SelfRenderer(self).SetMaxChunkCount(static_cast<uint32_t>(value)); }
int32_t TilemapRenderer_get_maxFrameAge(MonoObject* self) { return static_cast<int32_t>(SelfRenderer(self).GetMaxFrameAge()); }
void TilemapRenderer_set_maxFrameAge(MonoObject* self, int32_t value) { SelfRenderer(self).SetMaxFrameAge(static_cast<uint32_t>(value)); }
int32_t TilemapRenderer_get_sortOrder(MonoObject* self) { return SelfRenderer(self).GetSortOrder(); }
void TilemapRenderer_set_sortOrder(MonoObject* self, int32_t value) { SelfRenderer(self).SetSortOrder(value); }
int32_t TilemapRenderer_get_maskInteraction(MonoObject* self) { return SelfRenderer(self).GetMaskInteraction(); }
void TilemapRenderer_set_maskInteraction(MonoObject* self, int32_t value) { SelfRenderer(self).SetMaskInteraction(value); }

// The single list of the tilemap's calls, expanded once for names and once for functions, which
// keeps the two tables in step. An entry needs a function called Tilemap_ plus the entry's name.
// The order here is the registration order, so a new call needs its function, its entry and a
// higher total in the assertion below.
#define MORIX_TILEMAP_CALLS(CALL)                                                                                                          \
    CALL(get_layoutGrid)                                                                                                                   \
    CALL(get_localBounds_Injected)                                                                                                         \
    CALL(get_animationFrameRate)                                                                                                           \
    CALL(set_animationFrameRate)                                                                                                           \
    CALL(get_color_Injected)                                                                                                               \
    CALL(set_color_Injected)                                                                                                               \
    CALL(get_origin_Injected)                                                                                                              \
    CALL(set_origin_Injected)                                                                                                              \
    CALL(get_size_Injected)                                                                                                                \
    CALL(set_size_Injected)                                                                                                                \
    CALL(get_tileAnchor_Injected)                                                                                                          \
    CALL(set_tileAnchor_Injected)                                                                                                          \
    CALL(get_orientation)                                                                                                                  \
    CALL(set_orientation)                                                                                                                  \
    CALL(get_orientationMatrix_Injected)                                                                                                   \
    CALL(set_orientationMatrix_Injected)                                                                                                   \
    CALL(GetTileAsset_Injected)                                                                                                            \
    CALL(GetTileAssetsBlock_Injected)                                                                                                      \
    CALL(SetTileAsset_Injected)                                                                                                            \
    CALL(SetTileAssets)                                                                                                                    \
    CALL(INTERNAL_CALL_SetTileAssetsBlock_Injected)                                                                                        \
    CALL(RefreshTile_Injected)                                                                                                             \
    CALL(RefreshAllTiles)                                                                                                                  \
    CALL(SwapTileAsset)                                                                                                                    \
    CALL(ContainsTileAsset)                                                                                                                \
    CALL(GetUsedTilesCount)                                                                                                                \
    CALL(Internal_GetUsedTilesNonAlloc)                                                                                                    \
    CALL(GetSprite_Injected)                                                                                                               \
    CALL(GetTransformMatrix_Injected)                                                                                                      \
    CALL(SetTransformMatrix_Injected)                                                                                                      \
    CALL(GetColor_Injected)                                                                                                                \
    CALL(SetColor_Injected)                                                                                                                \
    CALL(GetTileFlags_Injected)                                                                                                            \
    CALL(SetTileFlags_Injected)                                                                                                            \
    CALL(AddTileFlags_Injected)                                                                                                            \
    CALL(RemoveTileFlags_Injected)                                                                                                         \
    CALL(GetInstantiatedObject_Injected)                                                                                                   \
    CALL(SetColliderType_Injected)                                                                                                         \
    CALL(GetColliderType_Injected)                                                                                                         \
    CALL(FloodFillTileAsset_Injected)                                                                                                      \
    CALL(BoxFillTileAsset_Injected)                                                                                                        \
    CALL(ClearAllTiles)                                                                                                                    \
    CALL(ResizeBounds)                                                                                                                     \
    CALL(CompressBounds)

// The renderer's calls are a separate list because their names and functions take a different
// prefix. They follow the tilemap's calls in both tables.
#define MORIX_TILEMAP_RENDERER_CALLS(CALL)                                                                                                 \
    CALL(get_chunkSize_Injected)                                                                                                           \
    CALL(set_chunkSize_Injected)                                                                                                           \
    CALL(get_maxChunkCount)                                                                                                                \
    CALL(set_maxChunkCount)                                                                                                                \
    CALL(get_maxFrameAge)                                                                                                                  \
    CALL(set_maxFrameAge)                                                                                                                  \
    CALL(get_sortOrder)                                                                                                                    \
    CALL(set_sortOrder)                                                                                                                    \
    CALL(get_maskInteraction)                                                                                                              \
    CALL(set_maskInteraction)

// For the entry RefreshAllTiles, the name macro gives
// "MorixEngine.Tilemaps.Tilemap::RefreshAllTiles" and the function macro gives the address of
// Tilemap_RefreshAllTiles. A misspelt entry therefore fails to compile. The trailing comma belongs
// to the macro, since the lists put none between entries.
#define MORIX_TILEMAP_NAME(member) "MorixEngine.Tilemaps.Tilemap::" #member,
#define MORIX_TILEMAP_FUNCTION(member) reinterpret_cast<const void*>(&Tilemap_##member),
#define MORIX_TILEMAP_RENDERER_NAME(member) "MorixEngine.Tilemaps.TilemapRenderer::" #member,
#define MORIX_TILEMAP_RENDERER_FUNCTION(member) reinterpret_cast<const void*>(&TilemapRenderer_##member),
// The closing nullptr ends the table for readers that are given no count.
const char* const kTilemapNames[] = {MORIX_TILEMAP_CALLS(MORIX_TILEMAP_NAME) MORIX_TILEMAP_RENDERER_CALLS(MORIX_TILEMAP_RENDERER_NAME) nullptr};
// Row i must be the function for name i. The addresses lose their signatures in the cast to const
// void*, so the compiler cannot notice a parameter list that differs from the managed declaration.
const void* const kTilemapFunctions[] = {MORIX_TILEMAP_CALLS(MORIX_TILEMAP_FUNCTION)
                                             MORIX_TILEMAP_RENDERER_CALLS(MORIX_TILEMAP_RENDERER_FUNCTION) nullptr};
#undef MORIX_TILEMAP_RENDERER_NAME
#undef MORIX_TILEMAP_RENDERER_FUNCTION
#undef MORIX_TILEMAP_RENDERER_CALLS
#undef MORIX_TILEMAP_NAME
#undef MORIX_TILEMAP_FUNCTION
#undef MORIX_TILEMAP_CALLS
// Both arrays hold pointers, so equal sizes mean equal numbers of entries. It does not compare the
// order; that comes from the shared lists.
static_assert(sizeof(kTilemapNames) == sizeof(kTilemapFunctions), "one function for each name");
// The closing null entry is not a call, so one is taken off: 55 entries give 54 calls.
constexpr size_t kTilemapCallCount = sizeof(kTilemapNames) / sizeof(kTilemapNames[0]) - 1;
// Adding or removing a call without updating the total stops the build here.
static_assert(kTilemapCallCount == 54, "the tilemap's and its renderer's internal calls");
} // namespace

// The table has static storage, so the caller may keep the pointer and must not free it. The count
// leaves out the closing null entry.
const char* const* GetTilemapBindingNames(size_t& count)
{
    count = kTilemapCallCount;
    return kTilemapNames;
}

// No count is passed, so the end of the tables has to be found from their closing null entries.
void RegisterTilemapBindings() { RegisterInternalCallTable(kTilemapNames, kTilemapFunctions); }
} // namespace morix
