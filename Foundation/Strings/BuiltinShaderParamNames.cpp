/*
 * Translates between the names of built-in shader inputs and their small integer indices, in both
 * directions. The hand-written arrays are the source: a name's position is its index, and smaller
 * tables add other spellings and array names that lead to those positions. The compiler merges
 * each group into one sorted table, which the Find functions search, while the Get functions read
 * the source arrays directly. An index has meaning only together with its table: morix_MatrixV is
 * 2 among the per-draw matrices but 1 among the matrices.
 */
#include "Foundation/Strings/BuiltinShaderParamNames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace morix
{
namespace
{
// FastPropertyName::SetName turns this same text into the invalid id, so an out-of-range result
// passed on to it does not become a new property name.
constexpr const char* kBuiltinNameOutOfRange = "<noninit>";

// Index = position in the table; the lookup tables below are built from these.
constexpr const char* kPerDrawMatrixNames[kBuiltinPerDrawMatrixCount] = {
    "morix_ObjectToWorld", "morix_WorldToObject", "morix_MatrixV", "morix_MatrixInvV", "glstate_matrix_projection", "morix_MatrixVP",
};

// The older-name and array tables below refer to these positions by number, so inserting or moving
// a name means renumbering them; the compile-time checks notice equal names, not a shifted index.
// The elements of an array must stay adjacent and in order: morix_LightPosition0 to
// morix_LightPosition7 hold 8 to 15.
constexpr const char* kVectorNames[kBuiltinVectorCount] = {
    "morix_LightColor0",
    "morix_LightColor1",
    "morix_LightColor2",
    "morix_LightColor3",
    "morix_LightColor4",
    "morix_LightColor5",
    "morix_LightColor6",
    "morix_LightColor7",
    "morix_LightPosition0",
    "morix_LightPosition1",
    "morix_LightPosition2",
    "morix_LightPosition3",
    "morix_LightPosition4",
    "morix_LightPosition5",
    "morix_LightPosition6",
    "morix_LightPosition7",
    "morix_SpotDirection0",
    "morix_SpotDirection1",
    "morix_SpotDirection2",
    "morix_SpotDirection3",
    "morix_SpotDirection4",
    "morix_SpotDirection5",
    "morix_SpotDirection6",
    "morix_SpotDirection7",
    "morix_LightAtten0",
    "morix_LightAtten1",
    "morix_LightAtten2",
    "morix_LightAtten3",
    "morix_LightAtten4",
    "morix_LightAtten5",
    "morix_LightAtten6",
    "morix_LightAtten7",
    "morix_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "morix_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "morix_OrthoParams",
    "_LightPositionRange",
    "_LightProjectionParams",
    "morix_Ambient",
    "morix_LightmapFade",
    "morix_OcclusionMaskSelector",
    "morix_ProbesOcclusion",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "morix_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "morix_ShadowSplitSpheres0",
    "morix_ShadowSplitSpheres1",
    "morix_ShadowSplitSpheres2",
    "morix_ShadowSplitSpheres3",
    "morix_ShadowSplitSqRadii",
    "morix_ShadowCascadeScales",
    "morix_ShadowFadeCenterAndType",
    "morix_ShadowColor",
    "morix_LODFade",
    "morix_LightmapST",
    "morix_DynamicLightmapST",
    "morix_SHAr",
    "morix_SHAg",
    "morix_SHAb",
    "morix_SHBr",
    "morix_SHBg",
    "morix_SHBb",
    "morix_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "morix_DeltaTime",
    "morix_4LightPosX0",
    "morix_4LightPosY0",
    "morix_4LightPosZ0",
    "morix_4LightAtten0",
    "morix_FogStart",
    "morix_FogEnd",
    "morix_FogDensity",
    "morix_FogColor",
    "morix_FogParams",
    "morix_CameraWorldClipPlanes0",
    "morix_CameraWorldClipPlanes1",
    "morix_CameraWorldClipPlanes2",
    "morix_CameraWorldClipPlanes3",
    "morix_CameraWorldClipPlanes4",
    "morix_CameraWorldClipPlanes5",
    "morix_AmbientSky",
    "morix_AmbientEquator",
    "morix_AmbientGround",
    "morix_IndirectSpecColor",
    "morix_SpecCube0_HDR",
    "morix_SpecCube0_BoxMax",
    "morix_SpecCube0_BoxMin",
    "morix_SpecCube0_ProbePosition",
    "morix_SpecCube1_HDR",
    "morix_SpecCube1_BoxMax",
    "morix_SpecCube1_BoxMin",
    "morix_SpecCube1_ProbePosition",
    "morix_BillboardNormal",
    "morix_BillboardTangent",
    "morix_BillboardCameraParams",
    "morix_ProbeVolumeMin",
    "morix_ProbeVolumeSizeInv",
    "morix_ProbeVolumeParams",
    "morix_StereoEyeIndex",
    "morix_LightIndicesOffsetAndCount",
    "morix_4LightIndices0",
    "morix_4LightIndices1",
    "morix_MotionVectorsParams",
};

// The first four names also occur in the per-draw table at other positions:
// glstate_matrix_projection is 0 here and 4 there.
constexpr const char* kMatrixNames[kBuiltinMatrixCount] = {
    "glstate_matrix_projection",
    "morix_MatrixV",
    "morix_MatrixInvV",
    "morix_MatrixVP",
    "morix_WorldToCamera",
    "morix_CameraToWorld",
    "morix_WorldToShadow0",
    "morix_WorldToShadow1",
    "morix_WorldToShadow2",
    "morix_WorldToShadow3",
    "morix_LightmapMatrix",
    "morix_Projector",
    "morix_ProjectorDistance",
    "morix_ProjectorClip",
    "morix_GUIClipTextureMatrix",
    "morix_WorldToLight",
    "morix_CameraProjection",
    "morix_CameraInvProjection",
    "morix_ProbeVolumeWorldToObject",
    "morix_MatrixPreviousM",
    "morix_MatrixPreviousVP",
    "morix_MatrixNonJitteredVP",
};

// The two spellings of gray are separate entries, not aliases: gray is 3 and grey is 4, so each
// index reads back in its own spelling. The two ramp names work the same way.
constexpr const char* kTextureNames[kBuiltinTextureCount] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "morix_Lightmap",
    "morix_LightmapInd",
    "morix_ShadowMask",
    "morix_DynamicLightmap",
    "morix_DynamicDirectionality",
    "morix_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "morix_RandomRotation16",
    "morix_NHxRoughness",
    "morix_SpecCube0",
    "morix_SpecCube1",
    "morix_ProbeVolumeSH",
};

// One row of a sorted lookup table. The name views a string literal, which lives as long as the
// program, so no copy is made. Several rows may share one index.
struct BuiltinNameEntry
{
    std::string_view name;
    int32_t index;
};

// Kept apart from the main names because such a name leads to an index but is not returned for
// one: glstate_light0_position finds 8, and 8 reads back as morix_LightPosition0.
struct BuiltinAlias
{
    const char* name;
    int32_t index;
};

// Older names still accepted, each giving the index of the value it stands for.
constexpr BuiltinAlias kOlderVectorNames[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19},
};

// The bare _World2Shadow and the numbered _World2Shadow0 both give 6, the first shadow matrix,
// just as morix_WorldToShadow and morix_WorldToShadow0 do.
constexpr BuiltinAlias kOlderMatrixNames[] = {
    {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
    {"_World2Shadow3", 9},         {"morix_World2Shadow", 6},  {"morix_World2Shadow0", 6}, {"morix_World2Shadow1", 7},
    {"morix_World2Shadow2", 8},    {"morix_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},         {"_ProjectorDistance", 12},
    {"_ProjectorClip", 13},
};

constexpr BuiltinAlias kOlderPerDrawNames[] = {{"_Object2World", 0}, {"_World2Object", 1}};

// An array name standing for length consecutive entries from firstIndex on, which keep their own
// numbered names as well. The whole span must lie inside the main table:
// morix_CameraWorldClipPlanes covers 88 to 93.
struct BuiltinArray
{
    const char* name;
    int32_t firstIndex;
    uint16_t length;
};

constexpr BuiltinArray kVectorArrays[] = {
    {"morix_LightColor", 0, 8}, {"morix_LightPosition", 8, 8},       {"morix_SpotDirection", 16, 8},         {"morix_LightAtten", 24, 8},
    {"_ShadowOffsets", 48, 4},  {"morix_ShadowSplitSpheres", 56, 4}, {"morix_CameraWorldClipPlanes", 88, 6},
};

constexpr BuiltinArray kMatrixArrays[] = {{"morix_WorldToShadow", 6, 4}};

// The main names, then the older names, then the array names; sorted by byte order, which is
// strcmp's order. No two names of one table are equal.
template<size_t N>
constexpr std::array<BuiltinNameEntry, N> MakeBuiltinLookup(const char* const* names, size_t mainCount, const BuiltinAlias* older,
                                                            size_t olderCount, const BuiltinArray* arrays, size_t arrayCount)
{
    // N must equal the sum of the three counts. Too small an N would write past the array, which
    // constant evaluation rejects; too large an N would leave rows with empty names, which sort to
    // the front.
    std::array<BuiltinNameEntry, N> table{};
    size_t at = 0;
    for (size_t i = 0; i < mainCount; ++i)
        table[at++] = {names[i], static_cast<int32_t>(i)};
    for (size_t i = 0; i < olderCount; ++i)
        table[at++] = {older[i].name, older[i].index};
    for (size_t i = 0; i < arrayCount; ++i)
        table[at++] = {arrays[i].name, arrays[i].firstIndex};
    // A name sorts before any longer name that begins with it, so morix_LightColor comes just
    // before morix_LightColor0. The search has to compare in this same order.
    std::sort(table.begin(), table.end(), [](const BuiltinNameEntry& a, const BuiltinNameEntry& b) { return a.name < b.name; });
    return table;
}

// Builds one size per index. Only the first element of an array carries its length:
// morix_LightPosition sets entry 8 to 8, while entries 9 to 15 stay 1.
template<size_t Count, size_t Arrays>
constexpr std::array<uint16_t, Count> MakeBuiltinArraySizes(const BuiltinArray (&arrays)[Arrays])
{
    std::array<uint16_t, Count> sizes{};
    for (uint16_t& size : sizes)
        size = 1;
    for (const BuiltinArray& array : arrays)
        sizes[static_cast<size_t>(array.firstIndex)] = array.length;
    return sizes;
}

// Taking the array by reference means that a plain pointer fails to compile instead of yielding a
// wrong count.
template<typename T, size_t N>
constexpr size_t CountOf(const T (&)[N])
{
    return N;
}

constexpr auto kPerDrawLookup = MakeBuiltinLookup<kBuiltinPerDrawMatrixCount + 2>(
    kPerDrawMatrixNames, kBuiltinPerDrawMatrixCount, kOlderPerDrawNames, CountOf(kOlderPerDrawNames), nullptr, 0);
// 117 main names, 16 older names and 7 array names make 140 rows. Adding an older name or an array
// means raising the matching term here.
constexpr auto kVectorLookup = MakeBuiltinLookup<kBuiltinVectorCount + 16 + 7>(
    kVectorNames, kBuiltinVectorCount, kOlderVectorNames, CountOf(kOlderVectorNames), kVectorArrays, CountOf(kVectorArrays));
constexpr auto kMatrixLookup = MakeBuiltinLookup<kBuiltinMatrixCount + 17 + 1>(
    kMatrixNames, kBuiltinMatrixCount, kOlderMatrixNames, CountOf(kOlderMatrixNames), kMatrixArrays, CountOf(kMatrixArrays));
// Repeats the totals, so a changed count stops the build until this line has been updated too.
static_assert(kVectorLookup.size() == 140 && kMatrixLookup.size() == 40 && kPerDrawLookup.size() == 8);
// There are no older names or arrays for textures; the null pointers are never read because their
// counts are zero.
constexpr auto kTextureLookup = MakeBuiltinLookup<kBuiltinTextureCount>(kTextureNames, kBuiltinTextureCount, nullptr, 0, nullptr, 0);
constexpr auto kVectorArraySizes = MakeBuiltinArraySizes<kBuiltinVectorCount>(kVectorArrays);
constexpr auto kMatrixArraySizes = MakeBuiltinArraySizes<kBuiltinMatrixCount>(kMatrixArrays);

// Comparing neighbours is enough because the table is sorted: equal names would stand side by
// side, and neither would be less than the other. With a duplicate, the search could reach only
// one of the two rows.
template<size_t N>
constexpr bool HasDistinctNames(const std::array<BuiltinNameEntry, N>& table)
{
    for (size_t i = 1; i < N; ++i)
        if (!(table[i - 1].name < table[i].name))
            return false;
    return true;
}
static_assert(HasDistinctNames(kPerDrawLookup) && HasDistinctNames(kVectorLookup) && HasDistinctNames(kMatrixLookup) &&
              HasDistinctNames(kTextureLookup));

// Lower bound by byte order, then equality.
bool FindInBuiltinLookup(const BuiltinNameEntry* first, size_t count, const char* name, int32_t* index)
{
    // A string_view cannot be made from a null pointer, so null is answered as not found first.
    if (name == nullptr)
        return false;
    const std::string_view key(name);
    const BuiltinNameEntry* last = first + count;
    const BuiltinNameEntry* found =
        std::lower_bound(first, last, key, [](const BuiltinNameEntry& entry, std::string_view wanted) { return entry.name < wanted; });
    // The lower bound is merely the first row not less than the key. Searching for morix_Fog stops
    // at morix_FogColor, and only the equality test turns that into a miss.
    if (found == last || found->name != key)
        return false;
    if (index != nullptr)
        *index = found->index;
    return true;
}

template<size_t N>
const char* BuiltinNameAt(const char* const (&names)[N], int32_t index)
{
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is not
    // below N.
    return static_cast<uint32_t>(index) < N ? names[index] : kBuiltinNameOutOfRange;
}
} // namespace

// These names are not searched by FindBuiltinPropertyId, so _Object2World, found only here, gets a
// plain property id rather than a tagged one.
bool FindBuiltinPerDrawMatrixParam(const char* name, int32_t* index)
{
    return FindInBuiltinLookup(kPerDrawLookup.data(), kPerDrawLookup.size(), name, index);
}

bool FindBuiltinVectorParam(const char* name, int32_t* index)
{
    return FindInBuiltinLookup(kVectorLookup.data(), kVectorLookup.size(), name, index);
}

bool FindBuiltinMatrixParam(const char* name, int32_t* index)
{
    return FindInBuiltinLookup(kMatrixLookup.data(), kMatrixLookup.size(), name, index);
}

bool FindBuiltinTextureParam(const char* name, int32_t* index)
{
    return FindInBuiltinLookup(kTextureLookup.data(), kTextureLookup.size(), name, index);
}

// These four read the source arrays, since a row's place in a sorted lookup is not its index.
const char* GetBuiltinPerDrawMatrixParamName(int32_t index) { return BuiltinNameAt(kPerDrawMatrixNames, index); }
const char* GetBuiltinVectorParamName(int32_t index) { return BuiltinNameAt(kVectorNames, index); }
const char* GetBuiltinMatrixParamName(int32_t index) { return BuiltinNameAt(kMatrixNames, index); }
const char* GetBuiltinTextureParamName(int32_t index) { return BuiltinNameAt(kTextureNames, index); }

// Matches whole names from the two array tables only. _ShadowOffsets gives true, but
// _ShadowOffsets0 gives false, and so does the older _World2Shadow although it leads to an array's
// first index.
bool IsBuiltinArrayParamName(const char* name)
{
    if (name == nullptr)
        return false;
    for (const BuiltinArray& array : kVectorArrays)
        if (std::strcmp(array.name, name) == 0)
            return true;
    for (const BuiltinArray& array : kMatrixArrays)
        if (std::strcmp(array.name, name) == 0)
            return true;
    return false;
}

// For example, 56 gives 4, 57 gives 1, and both -1 and 117 give 0.
uint16_t GetBuiltinVectorParamArraySize(int32_t index)
{
    return static_cast<uint32_t>(index) < kVectorArraySizes.size() ? kVectorArraySizes[static_cast<size_t>(index)] : 0;
}

// Index 6 gives 4, and 7 to 9 give 1 because they are single elements of the same array.
uint16_t GetBuiltinMatrixParamArraySize(int32_t index)
{
    return static_cast<uint32_t>(index) < kMatrixArraySizes.size() ? kMatrixArraySizes[static_cast<size_t>(index)] : 0;
}
} // namespace morix
