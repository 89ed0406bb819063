// "MorixEngine.TerrainData"'s 71 internal calls: creation and users, the heightmap (sizes,
// sampled heights, blocks of heights as [row, column] float arrays), the detail layers and their
// prototypes, the trees and their prototypes, and the splat layers with their weight blocks
// [row, column, layer]. A null or dead TerrainData throws NullReferenceException without a
// message. Arrays handed in are read in place, never past what they hold: a block's dimensions
// are checked against the array before anything is read or written.
#include "Modules/Terrain/TerrainScripting.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainScriptingClasses.h"

namespace morix
{
namespace
{
// FieldsOf skips these bytes to reach a record's first field. A Mono object starts with two
// pointer-sized words, which makes 16 bytes on a 64-bit platform, and the offsets asserted below
// assume 8-byte pointers as well.
constexpr size_t kManagedObjectHeaderBytes = 16;
// This is the message ElementClassOrThrow raises when the managed class for an array's elements
// was not found.
constexpr const char* kNoElementClass = "Cannot unmarshal. No scripting class type for element!";

// Views a managed record's fields as the native struct that mirrors them, without copying, so a
// write through the result changes the managed object itself. The record must not be null and must
// be of the class that Fields mirrors, since nothing here checks either. The setters meet the
// first condition by running ThrowOnNullElement before their loops.
template<class Fields>
Fields& FieldsOf(MonoObject* record)
{
    return *reinterpret_cast<Fields*>(reinterpret_cast<uint8_t*>(record) + kManagedObjectHeaderBytes);
}

// The fields of the managed records after the object's header, in declaration order.
struct ManagedDetailPrototype
{
    // References come first and take 8 bytes each. They are raw managed pointers: the getter
    // writes them with StoreManagedReference, and the setter turns them into instance IDs instead
    // of keeping them.
    MonoObject* prototype;
    MonoObject* prototypeTexture;
    ColorRGBA healthyColor;
    ColorRGBA dryColor;
    float minWidth, maxWidth, minHeight, maxHeight, noiseSpread, bendFactor;
    int32_t renderMode;
    int32_t usePrototypeMesh;
};
// Reordering or resizing a field would make the bindings read and write the wrong bytes of a
// managed object, so the build stops instead. The sums are 2 x 8 = 16 for the two references, 16
// more for each colour (32, then 48), 6 x 4 = 24 for the floats (72), and 2 x 4 for the integers
// (80). Offsets count from the end of the object header, so healthyColor lies 16 + 16 = 32 bytes
// into the object.
static_assert(offsetof(ManagedDetailPrototype, healthyColor) == 16 && offsetof(ManagedDetailPrototype, dryColor) == 32 &&
                  offsetof(ManagedDetailPrototype, minWidth) == 48 && offsetof(ManagedDetailPrototype, renderMode) == 72 &&
                  sizeof(ManagedDetailPrototype) == 80,
              "the managed DetailPrototype's field offsets");

struct ManagedSplatPrototype
{
    // The two references fill bytes 0 to 15, tileSize and tileOffset 8 bytes each up to 32, and
    // specularMetallic the 16 bytes up to 48, where smoothness follows.
    MonoObject* texture;
    MonoObject* normalMap;
    Vector2f tileSize;
    Vector2f tileOffset;
    Vector4f specularMetallic;
    float smoothness;
};
// The struct's total size is not asserted, because records are reached one at a time through
// references and never laid side by side.
static_assert(offsetof(ManagedSplatPrototype, tileSize) == 16 && offsetof(ManagedSplatPrototype, specularMetallic) == 32 &&
                  offsetof(ManagedSplatPrototype, smoothness) == 48,
              "the managed SplatPrototype's field offsets");

struct ManagedTreePrototype
{
    MonoObject* prefab;
    float bendFactor;
};
// One 8-byte reference precedes the float, hence offset 8.
static_assert(offsetof(ManagedTreePrototype, bendFactor) == 8, "the managed TreePrototype's field offsets");

// Resolves the managed self to its native TerrainData, or throws. Bindings call it, directly or
// through Heights, Details, Trees and Splats, before they create a local that owns memory: a throw
// does not unwind, so the destructor of such a local would not run.
TerrainData& This(MonoObject* self) { return NativeThisOrThrow<TerrainData>(self); }

// Gives the table of managed terrain classes, or an empty one when there is none, so callers can
// read a member without testing the table first. A class that is null in either table is caught
// afterwards by ElementClassOrThrow.
const TerrainScriptingClasses& Classes()
{
    static const TerrainScriptingClasses kNone;
    const TerrainScriptingClasses* classes = GetTerrainScriptingClasses();
    return classes != nullptr ? *classes : kNone;
}

// Turns a missing class into an ArgumentException before any array or record is created with it.
// The message goes through "%s" so that its own text is not taken as a format.
MonoClass* ElementClassOrThrow(MonoClass* klass)
{
    if (klass == nullptr)
        ThrowManagedException(CreateArgumentException("%s", kNoElementClass));
    return klass;
}

// Maps a stored instance ID to the managed object that stands for it. The prototype getters use it
// for their reference fields, and the setters go the other way with GetInstanceIDOfManagedObject.
MonoObject* WrapperOf(InstanceID id) { return ManagedObjectFromInstanceID(id, kTransferOptionNone); }

// The values of a block of width x height (x layers), refused with an ArgumentException naming
// the array when a dimension is negative or the block is larger than one managed array holds.
size_t BlockValues(const char* array, int32_t width, int32_t height, int32_t layers = 1)
{
    // The product is taken in 64 bits so that a large block is seen at its real size. A block of
    // 65536 x 65536 gives 4294967296 here and is refused, whereas in 32 bits it would wrap to 0
    // and look empty.
    const int64_t values = int64_t(width) * int64_t(height) * int64_t(layers);
    // The signs are tested one by one because two negatives multiply to a positive: -2 x -3 gives
    // 6, which the limit alone would accept. A zero dimension passes and yields an empty block.
    if (width < 0 || height < 0 || layers < 0 || values > std::numeric_limits<int32_t>::max())
        ThrowManagedException(CreateArgumentException("Invalid dimensions %d x %d for the array '%s'", width, height, array));
    return size_t(values);
}

// The elements of an array handed in, checked to hold the block: the dimensions come from the
// caller and are not the array's own.
template<class T>
const T* BlockView(MonoArray* values, const char* array, int32_t width, int32_t height, int32_t layers = 1)
{
    // An empty block still needs a pointer, but an empty array has no element 0 to take the
    // address of. The address of this constant is handed out instead, so the result is not null
    // and must not be read beyond a count of zero.
    static const T kNoValue{};
    const size_t needed = BlockValues(array, width, height, layers);
    const int32_t held = ManagedArrayLength(values);
    // Only the number of elements is compared, not the array's shape. A 33 x 33 block needs 1089
    // values, so an array of 1088 is refused, while a longer one is accepted and just its first
    // 1089 values belong to the block.
    if (size_t(held) < needed)
        ThrowManagedException(CreateArgumentException("The array '%s' holds %d elements, fewer than the block's %zu", array, held, needed));
    return needed != 0 ? static_cast<const T*>(ManagedArrayElementAddress(values, 0, sizeof(T))) : &kNoValue;
}

// ---- Creation and users.

int32_t TerrainData_GetBoundaryValue(int32_t index)
{
    // An index from 0 to 7 picks an entry and anything else gives 0: index 2 returns 1000, while
    // -1 and 8 both return 0. The sign is tested before the cast to size_t. The call takes no
    // TerrainData, so it works without an instance.
    static constexpr int32_t kBoundaries[] = {34816, 8, 1000, 10000, 16, 2048, 16, 2048};
    return index >= 0 && size_t(index) < std::size(kBoundaries) ? kBoundaries[index] : 0;
}

// Makes the native TerrainData behind a managed object that is just being constructed. The steps
// run in order: the object gets its instance ID, its defaults and a valid heightmap, then it is
// tied to the managed object, and it is awakened last, when all of that is in place.
void TerrainData_Internal_Create(MonoObject* managed)
{
    // When no object can be produced the call returns without an exception, and the managed object
    // is left with no native side.
    Object* made = ProduceObjectOfClass<TerrainData>(kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return;
    TerrainData& data = *static_cast<TerrainData*>(made);
    Object::AssignNewInstanceID(made);
    data.Reset();
    // Resolution 0 gives the smallest grid, 33 x 33 samples.
    data.GetHeightmap().SetResolution(0);
    // Binding comes before AwakeFromLoad, so whatever runs during the awakening can already find
    // the managed object.
    BindManagedWrapper(managed, made);
    data.AwakeFromLoad(kAwakeModeClone);
}

// Users are game objects. The managed argument is resolved to its native GameObject here, and
// TerrainData keeps the record of them.
bool TerrainData_HasUser(MonoObject* self, MonoObject* user) { return This(self).HasUser(NativeOfManaged<GameObject>(user)); }
void TerrainData_AddUser(MonoObject* self, MonoObject* user) { This(self).AddUser(NativeOfManaged<GameObject>(user)); }
void TerrainData_RemoveUser(MonoObject* self, MonoObject* user) { This(self).RemoveUser(NativeOfManaged<GameObject>(user)); }

// ---- Heightmap.

Heightmap& Heights(MonoObject* self) { return This(self).GetHeightmap(); }

int32_t TerrainData_get_heightmapWidth(MonoObject* self) { return Heights(self).GetWidth(); }
int32_t TerrainData_get_heightmapHeight(MonoObject* self) { return Heights(self).GetHeight(); }
// The resolution reported is the grid's width in samples. The setter below hands the requested
// number to SetResolution, so the value read back afterwards is the one the heightmap settled on:
// 0, for example, reads back as 33.
int32_t TerrainData_get_internalHeightmapResolution(MonoObject* self) { return Heights(self).GetWidth(); }
void TerrainData_set_internalHeightmapResolution(MonoObject* self, int32_t resolution) { Heights(self).SetResolution(resolution); }
// Calls ending in _Injected pass structs by pointer: a result is written to out, and an argument
// is read from the caller's storage.
void TerrainData_get_heightmapScale_Injected(MonoObject* self, Vector3f* out) { *out = Heights(self).GetScale(); }
void TerrainData_get_size_Injected(MonoObject* self, Vector3f* out) { *out = Heights(self).GetSize(); }
void TerrainData_set_size_Injected(MonoObject* self, const Vector3f* size) { Heights(self).SetSize(*size); }

void TerrainData_get_bounds_Injected(MonoObject* self, AABB* out)
{
    // The bounds are those of a single patch, (0, 0) at the level GetLevels returns, so no samples
    // are walked here.
    const Heightmap& heightmap = Heights(self);
    *out = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
}

float TerrainData_get_thickness(MonoObject* self) { return Heights(self).GetThickness(); }
void TerrainData_set_thickness(MonoObject* self, float thickness) { Heights(self).SetThickness(thickness); }
float TerrainData_GetHeight(MonoObject* self, int32_t x, int32_t y) { return Heights(self).GetHeight(x, y); }
float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y) { return Heights(self).GetInterpolatedHeight(x, y); }

// Copies a block of heights into a new managed array. The size is checked before the allocation,
// and an empty block returns an empty array without touching the heightmap.
MonoArray* TerrainData_Internal_GetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    const Heightmap& heightmap = Heights(self);
    const size_t values = BlockValues("heights", width, height);
    // Rows come first, so height is the first dimension. A block 3 wide and 2 high becomes a [2,
    // 3] array whose element [1, 2] is value 1 x 3 + 2 = 5 of the flat run that GetHeights fills.
    // Swapping the two would keep the count right but scramble every block that is not square.
    MonoArray* array = NewManagedArray2D(GetCorlibClassTable()->singleClass, sizeof(float), uint64_t(height), uint64_t(width));
    if (array != nullptr && values != 0)
        heightmap.GetHeights(xBase, yBase, width, height, static_cast<float*>(ManagedArrayElementAddress(array, 0, sizeof(float))));
    return array;
}

// Shared by both height setters, which differ in the delay flag and in what they do afterwards.
// The heightmap reads straight from the managed array's storage, and the array has been checked
// against the block by then.
void SetHeightBlock(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, MonoArray* heights, bool delay)
{
    TerrainData& data = This(self);
    const float* values = BlockView<float>(heights, "heights", width, height);
    data.GetHeightmap().SetHeights(xBase, yBase, width, height, values, delay);
}

void TerrainData_Internal_SetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, MonoArray* heights)
{
    SetHeightBlock(self, xBase, yBase, width, height, heights, false);
    // Trees stand on the ground, so their positions are recalculated once the new heights are in.
    // Doing it before the write would use the old heights.
    This(self).GetTreeDatabase().RecalculateTreePositions();
}

// The variant for repeated edits: it passes delay as true and, unlike Internal_SetHeights, does
// not ask for the tree positions to be recalculated. RecalculateTreePositions is bound as a call
// of its own for that.
void TerrainData_Internal_SetHeightsDelayLOD(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
                                             MonoArray* heights)
{
    SetHeightBlock(self, xBase, yBase, width, height, heights, true);
}

float TerrainData_GetSteepness(MonoObject* self, float x, float y) { return Heights(self).GetSteepness(x, y); }
void TerrainData_GetInterpolatedNormal_Injected(MonoObject* self, float x, float y, Vector3f* out)
{
    *out = Heights(self).GetInterpolatedNormal(x, y);
}
int32_t TerrainData_GetAdjustedSize(MonoObject* self, int32_t size)
{
    // The answer does not depend on the instance. This is called only for its check, so that a
    // null or dead TerrainData throws here as it does in the other calls.
    This(self);
    return Heightmap::GetAdjustedResolution(size);
}

// ---- Details.

DetailDatabase& Details(MonoObject* self) { return This(self).GetDetailDatabase(); }

float TerrainData_get_wavingGrassStrength(MonoObject* self) { return Details(self).GetWavingGrassStrength(); }
void TerrainData_set_wavingGrassStrength(MonoObject* self, float value) { Details(self).SetWavingGrassStrength(value); }
float TerrainData_get_wavingGrassAmount(MonoObject* self) { return Details(self).GetWavingGrassAmount(); }
void TerrainData_set_wavingGrassAmount(MonoObject* self, float value) { Details(self).SetWavingGrassAmount(value); }
float TerrainData_get_wavingGrassSpeed(MonoObject* self) { return Details(self).GetWavingGrassSpeed(); }
void TerrainData_set_wavingGrassSpeed(MonoObject* self, float value) { Details(self).SetWavingGrassSpeed(value); }
void TerrainData_get_wavingGrassTint_Injected(MonoObject* self, ColorRGBA* out) { *out = Details(self).GetWavingGrassTint(); }
void TerrainData_set_wavingGrassTint_Injected(MonoObject* self, const ColorRGBA* tint) { Details(self).SetWavingGrassTint(*tint); }
// Serves three managed calls, get_detailWidth, get_detailHeight and get_detailResolution, because
// the detail map is square. A change here shows in all three.
int32_t TerrainData_get_detailResolution(MonoObject* self) { return Details(self).GetDetailResolution(); }
int32_t TerrainData_get_detailResolutionPerPatch(MonoObject* self) { return Details(self).GetPatchSamples(); }
// Takes the number of patches and the samples in each patch, not the total resolution that
// get_detailResolution reports.
void TerrainData_Internal_SetDetailResolution(MonoObject* self, int32_t patchCount, int32_t patchSamples)
{
    Details(self).SetDetailResolution(patchCount, patchSamples);
}
void TerrainData_ResetDirtyDetails(MonoObject* self) { Details(self).ResetDirtyDetails(); }

// Both the detail and the tree database hold prototypes, so both are refreshed.
void TerrainData_RefreshPrototypes(MonoObject* self)
{
    TerrainData& data = This(self);
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}

// Builds a new managed record for each prototype. The records are copies, so changing one has no
// effect on the terrain until the array is handed back to set_detailPrototypes.
MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    const dynamic_array<DetailPrototype>& prototypes = Details(self).GetDetailPrototypes();
    MonoClass* klass = ElementClassOrThrow(Classes().detailPrototype);
    // DetailPrototype is a class on the managed side, so the elements are references and the
    // element size is that of a pointer, not of the record.
    MonoArray* array = NewManagedArray(klass, sizeof(void*), prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const DetailPrototype& prototype = prototypes[i];
        MonoObject* record = NewManagedObject(klass);
        // The record goes into the array before its fields are filled. From then on the array
        // keeps it reachable while WrapperOf runs, which may bring further managed objects into
        // being.
        SetManagedArrayObjectElement(array, int32_t(i), record);
        ManagedDetailPrototype& fields = FieldsOf<ManagedDetailPrototype>(record);
        // References inside a managed object are stored through StoreManagedReference so that the
        // garbage collector learns of them. The colours and numbers below hold no references and
        // are assigned directly.
        StoreManagedReference(&fields.prototype, WrapperOf(prototype.prototype.GetInstanceID()));
        StoreManagedReference(&fields.prototypeTexture, WrapperOf(prototype.prototypeTexture.GetInstanceID()));
        fields.healthyColor = prototype.healthyColor;
        fields.dryColor = prototype.dryColor;
        fields.minWidth = prototype.minWidth;
        fields.maxWidth = prototype.maxWidth;
        fields.minHeight = prototype.minHeight;
        fields.maxHeight = prototype.maxHeight;
        fields.noiseSpread = prototype.noiseSpread;
        fields.bendFactor = prototype.bendFactor;
        fields.renderMode = prototype.renderMode;
        fields.usePrototypeMesh = prototype.usePrototypeMesh;
    }
    return array;
}

// A null element is refused before anything changes (a throw does not unwind).
void ThrowOnNullElement(MonoArray* records)
{
    // The whole array is scanned before the setters build anything, and the first null is the one
    // reported: with three records and a null second one, the message is "Element 1 is null".
    // Without this pass the terrain's setters would follow a null record in FieldsOf.
    const int32_t count = ManagedArrayLength(records);
    for (int32_t i = 0; i < count; ++i)
        if (ManagedArrayObjectElement(records, i) == nullptr)
            ThrowNullReferenceException("Element %d is null", i);
}

// Replaces the whole list of detail prototypes. The records are first converted into a native
// vector, and the database is changed by one call at the end, so it never sees a half-converted
// list.
void TerrainData_set_detailPrototypes(MonoObject* self, MonoArray* records)
{
    DetailDatabase& details = Details(self);
    ThrowOnNullElement(records);
    const int32_t count = ManagedArrayLength(records);
    // Each from the defaults (the light-map factor among them), then the record's fields.
    std::vector<DetailPrototype> prototypes(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
    {
        const ManagedDetailPrototype& fields = FieldsOf<ManagedDetailPrototype>(ManagedArrayObjectElement(records, i));
        DetailPrototype& prototype = prototypes[size_t(i)];
        // A managed reference is kept as an instance ID in a PPtr, not as a pointer, so the
        // database does not hold on to the managed object.
        prototype.prototype = PPtr<GameObject>::FromInstanceID(GetInstanceIDOfManagedObject(fields.prototype));
        prototype.prototypeTexture = PPtr<Texture2D>::FromInstanceID(GetInstanceIDOfManagedObject(fields.prototypeTexture));
        prototype.healthyColor = fields.healthyColor;
        prototype.dryColor = fields.dryColor;
        prototype.minWidth = fields.minWidth;
        prototype.maxWidth = fields.maxWidth;
        prototype.minHeight = fields.minHeight;
        prototype.maxHeight = fields.maxHeight;
        prototype.noiseSpread = fields.noiseSpread;
        prototype.bendFactor = fields.bendFactor;
        prototype.renderMode = fields.renderMode;
        prototype.usePrototypeMesh = fields.usePrototypeMesh;
    }
    // An empty array is valid and arrives as a count of 0, in which case the data pointer may be
    // null.
    details.SetDetailPrototypes(prototypes.data(), prototypes.size());
}

// The corlib table itself may be absent. That case is folded into a null class, so it ends in the
// same exception as a missing int32 class.
MonoArray* NewIntArray(size_t length)
{
    const CorlibClassTable* corlib = GetCorlibClassTable();
    return NewManagedArray(ElementClassOrThrow(corlib != nullptr ? corlib->int32Class : nullptr), sizeof(int32_t), length);
}

// Returns the indices of the detail layers found in a block, as an int array with just as many
// elements as there are layers.
MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    const DetailDatabase& details = Details(self);
    // The first pass has no buffer and a capacity of 0 and serves only to learn the count. The
    // second pass, with the same block, fills a vector of that size. The arguments of both must
    // stay identical, or the count no longer fits the result.
    const int32_t count = details.GetSupportedLayers(xBase, yBase, width, height, nullptr, 0);
    std::vector<int32_t> layers(size_t(count > 0 ? count : 0));
    details.GetSupportedLayers(xBase, yBase, width, height, layers.data(), layers.size());
    MonoArray* array = NewIntArray(layers.size());
    if (array != nullptr && !layers.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(int32_t)), layers.data(), layers.size() * sizeof(int32_t));
    return array;
}

// Copies one layer's block into a new [row, column] int array, with height as the first dimension
// as in Internal_GetHeights. The number of values goes along as the capacity of the buffer.
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer)
{
    const DetailDatabase& details = Details(self);
    const size_t values = BlockValues("details", width, height);
    const CorlibClassTable* corlib = GetCorlibClassTable();
    MonoArray* array = NewManagedArray2D(ElementClassOrThrow(corlib != nullptr ? corlib->int32Class : nullptr), sizeof(int32_t),
                                         uint64_t(height), uint64_t(width));
    if (array != nullptr && values != 0)
        details.GetLayer(xBase, yBase, width, height, layer, static_cast<int32_t*>(ManagedArrayElementAddress(array, 0, sizeof(int32_t))),
                         values);
    return array;
}

void TerrainData_Internal_SetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer,
                                         MonoArray* details)
{
    DetailDatabase& database = Details(self);
    const int32_t* values = BlockView<int32_t>(details, "details", width, height);
    // The casts cannot turn a negative into a huge count, because BlockView has already refused
    // negative dimensions. For an empty block the count is 0 and values points at BlockView's
    // placeholder.
    database.SetLayer(xBase, yBase, width, height, layer, values, size_t(width) * size_t(height));
}

void TerrainData_RemoveDetailPrototype(MonoObject* self, int32_t) { Details(self).RemoveDetailPrototype(); }

// ---- Trees.

TreeDatabase& Trees(MonoObject* self) { return This(self).GetTreeDatabase(); }

// Copies all tree instances into a new managed array with one memcpy.
MonoArray* TerrainData_Internal_GetTreeInstances(MonoObject* self)
{
    const dynamic_array<TreeInstance>& instances = Trees(self).GetInstances();
    // Here the array holds the structs themselves, not references as the prototype arrays do, so
    // the element size is sizeof(TreeInstance). The native and managed layouts must therefore be
    // identical; a field added on one side alone would shift every element after the first.
    MonoArray* array = NewManagedArray(ElementClassOrThrow(Classes().treeInstance), sizeof(TreeInstance), instances.size());
    if (array != nullptr && !instances.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(TreeInstance)), instances.data(), instances.size() * sizeof(TreeInstance));
    return array;
}

// Replaces all instances. A null array is an ArgumentNullException, while an empty one is valid
// and is passed on as a null pointer with a count of 0.
void TerrainData_Internal_SetTreeInstances(MonoObject* self, MonoArray* instances)
{
    TerrainData& data = This(self);
    if (instances == nullptr)
        ThrowManagedException(CreateArgumentNullException("instances"));
    const int32_t count = ManagedArrayLength(instances);
    const TreeInstance* first =
        count > 0 ? static_cast<const TreeInstance*>(ManagedArrayElementAddress(instances, 0, sizeof(TreeInstance))) : nullptr;
    // This goes through TerrainData rather than directly to the tree database, as
    // set_treePrototypes does too.
    data.SetTreeInstances(first, size_t(count > 0 ? count : 0));
}

// The result refers to the instance inside the database, not to a copy, so it must not be used
// after the list of instances has changed. Valid indices run from 0 to the count less one; with no
// trees, even 0 throws.
const TreeInstance& InstanceAtOrThrow(TreeDatabase& trees, int32_t index)
{
    if (index < 0 || size_t(index) >= trees.GetInstances().size())
        ThrowManagedException(CreateIndexOutOfRangeException("index"));
    return trees.GetInstances()[size_t(index)];
}

void TerrainData_Internal_GetTreeInstance_Injected(MonoObject* self, int32_t index, TreeInstance* out)
{
    *out = InstanceAtOrThrow(Trees(self), index);
}

// Overwrites one tree in place, but its prototype and position must equal the stored ones.
// Changing either takes a removal and a new AddTree, or a new array through
// Internal_SetTreeInstances.
void TerrainData_SetTreeInstance_Injected(MonoObject* self, int32_t index, const TreeInstance* instance)
{
    TreeDatabase& trees = Trees(self);
    const TreeInstance& stored = InstanceAtOrThrow(trees, index);
    // Both tests come before the write, so a refused instance leaves the stored one as it was. The
    // reference stored is last used here, ahead of the SetTreeInstance call that alters what it
    // refers to.
    if (instance->index != stored.index)
        ThrowManagedException(CreateArgumentException("Cannot change the tree prototype."));
    // Exact: a NaN coordinate always differs.
    if (!(instance->position.x == stored.position.x && instance->position.y == stored.position.y &&
          instance->position.z == stored.position.z))
        ThrowManagedException(CreateArgumentException("Cannot change the tree position."));
    trees.SetTreeInstance(index, *instance);
}

int32_t TerrainData_get_treeInstanceCount(MonoObject* self) { return int32_t(Trees(self).GetInstances().size()); }

// Works as get_detailPrototypes does: an array of references, with each record placed in the array
// before its fields are filled.
MonoArray* TerrainData_get_treePrototypes(MonoObject* self)
{
    const dynamic_array<TreePrototype>& prototypes = Trees(self).GetTreePrototypes();
    MonoClass* klass = ElementClassOrThrow(Classes().treePrototype);
    MonoArray* array = NewManagedArray(klass, sizeof(void*), prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* record = NewManagedObject(klass);
        SetManagedArrayObjectElement(array, int32_t(i), record);
        ManagedTreePrototype& fields = FieldsOf<ManagedTreePrototype>(record);
        StoreManagedReference(&fields.prefab, WrapperOf(prototypes[i].prefab.GetInstanceID()));
        fields.bendFactor = prototypes[i].bendFactor;
    }
    return array;
}

void TerrainData_set_treePrototypes(MonoObject* self, MonoArray* records)
{
    TerrainData& data = This(self);
    // The null check stands ahead of the vector, because its exception would skip the vector's
    // destructor.
    ThrowOnNullElement(records);
    const int32_t count = ManagedArrayLength(records);
    std::vector<TreePrototype> prototypes(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
    {
        const ManagedTreePrototype& fields = FieldsOf<ManagedTreePrototype>(ManagedArrayObjectElement(records, i));
        prototypes[size_t(i)].prefab = PPtr<GameObject>::FromInstanceID(GetInstanceIDOfManagedObject(fields.prefab));
        prototypes[size_t(i)].bendFactor = fields.bendFactor;
    }
    // TerrainData takes the new list, not the tree database alone. The pointer is to a local
    // vector, valid only for the length of this call.
    data.SetTreePrototypes(prototypes.data(), prototypes.size());
}

void TerrainData_RemoveTreePrototype(MonoObject* self, int32_t index) { Trees(self).RemoveTreePrototype(index); }
void TerrainData_RecalculateTreePositions(MonoObject* self) { Trees(self).RecalculateTreePositions(); }
bool TerrainData_NeedUpgradeScaledTreePrototypes(MonoObject* self) { return Trees(self).NeedUpgradeScaledTreePrototypes(); }
// The upgrade consists of clearing one flag, after which the scale of the prefabs is no longer
// ignored.
void TerrainData_UpgradeScaledTreePrototype(MonoObject* self) { Trees(self).SetIgnorePrefabScale(false); }
void TerrainData_AddTree(MonoObject* self, const TreeInstance* instance) { Trees(self).AddTree(*instance); }
// The managed call passes radius before prototypeIndex, while RemoveTrees takes them the other way
// round. An int and a float convert into each other silently, so mixing up the two here would
// still compile.
int32_t TerrainData_RemoveTrees_Injected(MonoObject* self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    return Trees(self).RemoveTrees(*position, prototypeIndex, radius);
}

// ---- Splat maps.

SplatDatabase& Splats(MonoObject* self) { return This(self).GetSplatDatabase(); }

int32_t TerrainData_get_alphamapLayers(MonoObject* self) { return Splats(self).GetLayerCount(); }

// Copies the weights of a block for all splat layers into a new [row, column, layer] array. The
// layer count comes from the database, not from the caller, and with no layers the block is empty
// and nothing is read.
MonoArray* TerrainData_Internal_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    SplatDatabase& splats = Splats(self);
    const int32_t layers = splats.GetLayerCount();
    const size_t values = BlockValues("map", width, height, layers);
    // The weights of one sample lie next to each other. For a block 4 wide and 2 high with 3
    // layers the array is [2, 4, 3] and holds 24 floats, and element [1, 2, 0] is value (1 x 4 +
    // 2) x 3 = 18.
    MonoArray* array =
        NewManagedArray3D(GetCorlibClassTable()->singleClass, sizeof(float), uint64_t(height), uint64_t(width), uint64_t(layers));
    if (array != nullptr && values != 0)
        splats.GetAlphamaps(x, y, width, height, static_cast<float*>(ManagedArrayElementAddress(array, 0, sizeof(float))));
    return array;
}

void TerrainData_Internal_SetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height, MonoArray* map)
{
    SplatDatabase& splats = Splats(self);
    // The array must hold weights for every layer the terrain has now. With 3 layers a 4 x 2 block
    // needs 24 values, so an array made when there were 2 layers holds 16 and is refused.
    const float* values = BlockView<float>(map, "map", width, height, splats.GetLayerCount());
    splats.SetAlphamaps(x, y, width, height, values);
}

// The same number as get_Internal_alphamapResolution below, returned as a float because the
// managed declaration of this call expects one.
float TerrainData_GetAlphamapResolutionInternal(MonoObject* self) { return float(Splats(self).GetAlphamapResolution()); }
int32_t TerrainData_get_Internal_alphamapResolution(MonoObject* self) { return Splats(self).GetAlphamapResolution(); }
void TerrainData_set_Internal_alphamapResolution(MonoObject* self, int32_t resolution) { Splats(self).SetAlphamapResolution(resolution); }
int32_t TerrainData_get_Internal_baseMapResolution(MonoObject* self) { return Splats(self).GetBaseMapResolution(); }
void TerrainData_set_Internal_baseMapResolution(MonoObject* self, int32_t resolution) { Splats(self).SetBaseMapResolution(resolution); }
void TerrainData_RecalculateBasemapIfDirty(MonoObject* self) { Splats(self).RecalculateBasemapIfDirty(); }
void TerrainData_SetBasemapDirty(MonoObject* self, bool dirty) { Splats(self).SetBaseMapDirty(dirty); }

MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int32_t index)
{
    // The texture is a native object, so the managed object for it is looked up, or created when
    // there is none yet.
    return GetOrCreateManagedObject(Splats(self).GetAlphamapTexture(index));
}

int32_t TerrainData_get_alphamapTextureCount(MonoObject* self) { return int32_t(Splats(self).GetAlphaTextures().size()); }

// Follows the pattern of get_detailPrototypes, with two texture references in each record. The
// result is a copy, and edits take effect only through set_splatPrototypes.
MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    const dynamic_array<SplatPrototype>& prototypes = Splats(self).GetSplatPrototypes();
    MonoClass* klass = ElementClassOrThrow(Classes().splatPrototype);
    MonoArray* array = NewManagedArray(klass, sizeof(void*), prototypes.size());
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        const SplatPrototype& prototype = prototypes[i];
        MonoObject* record = NewManagedObject(klass);
        SetManagedArrayObjectElement(array, int32_t(i), record);
        ManagedSplatPrototype& fields = FieldsOf<ManagedSplatPrototype>(record);
        StoreManagedReference(&fields.texture, WrapperOf(prototype.texture.GetInstanceID()));
        StoreManagedReference(&fields.normalMap, WrapperOf(prototype.normalMap.GetInstanceID()));
        fields.tileSize = prototype.tileSize;
        fields.tileOffset = prototype.tileOffset;
        fields.specularMetallic = prototype.specularMetallic;
        fields.smoothness = prototype.smoothness;
    }
    return array;
}

// Replaces the whole list of splat prototypes in one call at the end. The layer count may change
// with it, and with that the array size that Internal_SetAlphamaps demands.
void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* records)
{
    SplatDatabase& splats = Splats(self);
    ThrowOnNullElement(records);
    const int32_t count = ManagedArrayLength(records);
    // Each prototype starts from its native defaults, and the loop then overwrites the fields that
    // the managed record carries.
    std::vector<SplatPrototype> prototypes(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
    {
        const ManagedSplatPrototype& fields = FieldsOf<ManagedSplatPrototype>(ManagedArrayObjectElement(records, i));
        SplatPrototype& prototype = prototypes[size_t(i)];
        prototype.texture = PPtr<Texture2D>::FromInstanceID(GetInstanceIDOfManagedObject(fields.texture));
        prototype.normalMap = PPtr<Texture2D>::FromInstanceID(GetInstanceIDOfManagedObject(fields.normalMap));
        prototype.tileSize = fields.tileSize;
        prototype.tileOffset = fields.tileOffset;
        prototype.specularMetallic = fields.specularMetallic;
        prototype.smoothness = fields.smoothness;
    }
    splats.SetSplatPrototypes(prototypes.data(), prototypes.size());
}

// clang-format off
#define MORIX_TERRAIN_DATA_CALLS(CALL) \
    CALL("TerrainData", GetBoundaryValue, TerrainData_GetBoundaryValue) \
    CALL("TerrainData", Internal_Create, TerrainData_Internal_Create) \
    CALL("TerrainData", HasUser, TerrainData_HasUser) \
    CALL("TerrainData", AddUser, TerrainData_AddUser) \
    CALL("TerrainData", RemoveUser, TerrainData_RemoveUser) \
    CALL("TerrainData", get_heightmapWidth, TerrainData_get_heightmapWidth) \
    CALL("TerrainData", get_heightmapHeight, TerrainData_get_heightmapHeight) \
    CALL("TerrainData", get_internalHeightmapResolution, TerrainData_get_internalHeightmapResolution) \
    CALL("TerrainData", set_internalHeightmapResolution, TerrainData_set_internalHeightmapResolution) \
    CALL("TerrainData", get_heightmapScale_Injected, TerrainData_get_heightmapScale_Injected) \
    CALL("TerrainData", get_size_Injected, TerrainData_get_size_Injected) \
    CALL("TerrainData", set_size_Injected, TerrainData_set_size_Injected) \
    CALL("TerrainData", get_bounds_Injected, TerrainData_get_bounds_Injected) \
    CALL("TerrainData", get_thickness, TerrainData_get_thickness) \
    CALL("TerrainData", set_thickness, TerrainData_set_thickness) \
    CALL("TerrainData", GetHeight, TerrainData_GetHeight) \
    CALL("TerrainData", GetInterpolatedHeight, TerrainData_GetInterpolatedHeight) \
    CALL("TerrainData", Internal_GetHeights, TerrainData_Internal_GetHeights) \
    CALL("TerrainData", Internal_SetHeights, TerrainData_Internal_SetHeights) \
    CALL("TerrainData", Internal_SetHeightsDelayLOD, TerrainData_Internal_SetHeightsDelayLOD) \
    CALL("TerrainData", GetSteepness, TerrainData_GetSteepness) \
    CALL("TerrainData", GetInterpolatedNormal_Injected, TerrainData_GetInterpolatedNormal_Injected) \
    CALL("TerrainData", GetAdjustedSize, TerrainData_GetAdjustedSize) \
    CALL("TerrainData", get_wavingGrassStrength, TerrainData_get_wavingGrassStrength) \
    CALL("TerrainData", set_wavingGrassStrength, TerrainData_set_wavingGrassStrength) \
    CALL("TerrainData", get_wavingGrassAmount, TerrainData_get_wavingGrassAmount) \
    CALL("TerrainData", set_wavingGrassAmount, TerrainData_set_wavingGrassAmount) \
    CALL("TerrainData", get_wavingGrassSpeed, TerrainData_get_wavingGrassSpeed) \
    CALL("TerrainData", set_wavingGrassSpeed, TerrainData_set_wavingGrassSpeed) \
    CALL("TerrainData", get_wavingGrassTint_Injected, TerrainData_get_wavingGrassTint_Injected) \
    CALL("TerrainData", set_wavingGrassTint_Injected, TerrainData_set_wavingGrassTint_Injected) \
    CALL("TerrainData", get_detailWidth, TerrainData_get_detailResolution) \
    CALL("TerrainData", get_detailHeight, TerrainData_get_detailResolution) \
    CALL("TerrainData", Internal_SetDetailResolution, TerrainData_Internal_SetDetailResolution) \
    CALL("TerrainData", get_detailResolution, TerrainData_get_detailResolution) \
    CALL("TerrainData", get_detailResolutionPerPatch, TerrainData_get_detailResolutionPerPatch) \
    CALL("TerrainData", ResetDirtyDetails, TerrainData_ResetDirtyDetails) \
    CALL("TerrainData", RefreshPrototypes, TerrainData_RefreshPrototypes) \
    CALL("TerrainData", get_detailPrototypes, TerrainData_get_detailPrototypes) \
    CALL("TerrainData", set_detailPrototypes, TerrainData_set_detailPrototypes) \
    CALL("TerrainData", GetSupportedLayers, TerrainData_GetSupportedLayers) \
    CALL("TerrainData", GetDetailLayer, TerrainData_GetDetailLayer) \
    CALL("TerrainData", Internal_SetDetailLayer, TerrainData_Internal_SetDetailLayer) \
    CALL("TerrainData", Internal_GetTreeInstances, TerrainData_Internal_GetTreeInstances) \
    CALL("TerrainData", Internal_SetTreeInstances, TerrainData_Internal_SetTreeInstances) \
    CALL("TerrainData", Internal_GetTreeInstance_Injected, TerrainData_Internal_GetTreeInstance_Injected) \
    CALL("TerrainData", SetTreeInstance_Injected, TerrainData_SetTreeInstance_Injected) \
    CALL("TerrainData", get_treeInstanceCount, TerrainData_get_treeInstanceCount) \
    CALL("TerrainData", get_treePrototypes, TerrainData_get_treePrototypes) \
    CALL("TerrainData", set_treePrototypes, TerrainData_set_treePrototypes) \
    CALL("TerrainData", RemoveTreePrototype, TerrainData_RemoveTreePrototype) \
    CALL("TerrainData", RecalculateTreePositions, TerrainData_RecalculateTreePositions) \
    CALL("TerrainData", RemoveDetailPrototype, TerrainData_RemoveDetailPrototype) \
    CALL("TerrainData", NeedUpgradeScaledTreePrototypes, TerrainData_NeedUpgradeScaledTreePrototypes) \
    CALL("TerrainData", UpgradeScaledTreePrototype, TerrainData_UpgradeScaledTreePrototype) \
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
    CALL("TerrainData", set_splatPrototypes, TerrainData_set_splatPrototypes) \
    CALL("TerrainData", AddTree, TerrainData_AddTree) \
    CALL("TerrainData", RemoveTrees_Injected, TerrainData_RemoveTrees_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTerrainData, MORIX_TERRAIN_DATA_CALLS)
} // namespace

// Hands out the names of the calls bound here. The table has static storage, so the pointer stays
// valid and the caller must not free it.
const char* const* GetTerrainDataBindingNames(size_t& count)
{
    // The table's last entry is not a call, so it is left out of the count.
    count = std::size(kTerrainDataNames) - 1;
    return kTerrainDataNames;
}

// Names and functions are matched by position. Both tables come from the one list in
// MORIX_TERRAIN_DATA_CALLS, so a call added there appears in both at the same index.
void RegisterTerrainDataBindings() { RegisterInternalCallTable(kTerrainDataNames, kTerrainDataFunctions); }
} // namespace morix
