/*
 * Checks the four tables of built-in shader parameter names: per-draw matrices, vectors, matrices
 * and textures, each with its own find and print-back function. The expected names are written out
 * by index, the vectors and matrices as runs that ExpandRuns unrolls. CheckTable walks one table
 * both ways, name to index and index to name. The other tests cover what that walk leaves out:
 * older names, bare array names and their lengths, names shared between tables, and misses.
 * Indices are literals throughout, so moving an entry in a table fails here.
 */
#include "Foundation/Strings/BuiltinShaderParamNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The expected tables, written as runs: {first index, name, count}; a count above 0 names
// `name` followed by the digits 0 .. count-1, a count of 0 the bare name.
struct NameRun
{
    // Must equal the number of names that the earlier runs produce, counting a bare name as one.
    int32_t first;
    const char* name;
    int count;
};

// Appends run by run, so a name's position in the result is its index. {48, "_ShadowOffsets", 4}
// gives "_ShadowOffsets0" to "_ShadowOffsets3" at 48 to 51, and the next run has to start at 52.
std::vector<std::string> ExpandRuns(std::initializer_list<NameRun> runs)
{
    std::vector<std::string> names;
    for (const NameRun& run : runs)
    {
        // A wrong start is reported with the run's name and the expansion goes on; a fatal
        // ASSERT_EQ would not compile in a function that returns a value.
        EXPECT_EQ(static_cast<size_t>(run.first), names.size()) << run.name;
        // With a count of 0 the loop below adds nothing, so a run yields either the bare name or
        // numbered ones, not both.
        if (run.count == 0)
            names.push_back(run.name);
        for (int i = 0; i < run.count; ++i)
            names.push_back(std::string(run.name) + std::to_string(i));
    }
    return names;
}

// Built on the first call and kept until the program ends, so the pointer that a TableCase holds
// stays valid. The last run is index 116, which makes 117 names.
const std::vector<std::string>& ExpectedVectors()
{
    static const std::vector<std::string> names = ExpandRuns({
        {0, "morix_LightColor", 8},
        {8, "morix_LightPosition", 8},
        {16, "morix_SpotDirection", 8},
        {24, "morix_LightAtten", 8},
        {32, "morix_VertexLightParams", 0},
        {33, "glstate_lightmodel_ambient", 0},
        {34, "_WorldSpaceLightPos0", 0},
        {35, "_LightColor0", 0},
        {36, "_WorldSpaceCameraPos", 0},
        {37, "morix_WorldTransformParams", 0},
        {38, "_ProjectionParams", 0},
        {39, "_ScreenParams", 0},
        {40, "_ZBufferParams", 0},
        {41, "morix_OrthoParams", 0},
        {42, "_LightPositionRange", 0},
        {43, "_LightProjectionParams", 0},
        {44, "morix_Ambient", 0},
        {45, "morix_LightmapFade", 0},
        {46, "morix_OcclusionMaskSelector", 0},
        {47, "morix_ProbesOcclusion", 0},
        {48, "_ShadowOffsets", 4},
        {52, "_LightShadowData", 0},
        {53, "morix_LightShadowBias", 0},
        {54, "_LightSplitsNear", 0},
        {55, "_LightSplitsFar", 0},
        {56, "morix_ShadowSplitSpheres", 4},
        {60, "morix_ShadowSplitSqRadii", 0},
        {61, "morix_ShadowCascadeScales", 0},
        {62, "morix_ShadowFadeCenterAndType", 0},
        {63, "morix_ShadowColor", 0},
        {64, "morix_LODFade", 0},
        {65, "morix_LightmapST", 0},
        {66, "morix_DynamicLightmapST", 0},
        {67, "morix_SHAr", 0},
        {68, "morix_SHAg", 0},
        {69, "morix_SHAb", 0},
        {70, "morix_SHBr", 0},
        {71, "morix_SHBg", 0},
        {72, "morix_SHBb", 0},
        {73, "morix_SHC", 0},
        {74, "_Time", 0},
        {75, "_SinTime", 0},
        {76, "_CosTime", 0},
        {77, "_PiTime", 0},
        {78, "morix_DeltaTime", 0},
        {79, "morix_4LightPosX0", 0},
        {80, "morix_4LightPosY0", 0},
        {81, "morix_4LightPosZ0", 0},
        {82, "morix_4LightAtten0", 0},
        {83, "morix_FogStart", 0},
        {84, "morix_FogEnd", 0},
        {85, "morix_FogDensity", 0},
        {86, "morix_FogColor", 0},
        {87, "morix_FogParams", 0},
        {88, "morix_CameraWorldClipPlanes", 6},
        {94, "morix_AmbientSky", 0},
        {95, "morix_AmbientEquator", 0},
        {96, "morix_AmbientGround", 0},
        {97, "morix_IndirectSpecColor", 0},
        {98, "morix_SpecCube0_HDR", 0},
        {99, "morix_SpecCube0_BoxMax", 0},
        {100, "morix_SpecCube0_BoxMin", 0},
        {101, "morix_SpecCube0_ProbePosition", 0},
        {102, "morix_SpecCube1_HDR", 0},
        {103, "morix_SpecCube1_BoxMax", 0},
        {104, "morix_SpecCube1_BoxMin", 0},
        {105, "morix_SpecCube1_ProbePosition", 0},
        {106, "morix_BillboardNormal", 0},
        {107, "morix_BillboardTangent", 0},
        {108, "morix_BillboardCameraParams", 0},
        {109, "morix_ProbeVolumeMin", 0},
        {110, "morix_ProbeVolumeSizeInv", 0},
        {111, "morix_ProbeVolumeParams", 0},
        {112, "morix_StereoEyeIndex", 0},
        {113, "morix_LightIndicesOffsetAndCount", 0},
        {114, "morix_4LightIndices", 2},
        {116, "morix_MotionVectorsParams", 0},
    });
    return names;
}

// The one numbered run takes 6 to 9, so "morix_LightmapMatrix" follows at 10 and the list ends at
// 21, with 22 names.
const std::vector<std::string>& ExpectedMatrices()
{
    static const std::vector<std::string> names = ExpandRuns({
        {0, "glstate_matrix_projection", 0},  {1, "morix_MatrixV", 0},
        {2, "morix_MatrixInvV", 0},           {3, "morix_MatrixVP", 0},
        {4, "morix_WorldToCamera", 0},        {5, "morix_CameraToWorld", 0},
        {6, "morix_WorldToShadow", 4},        {10, "morix_LightmapMatrix", 0},
        {11, "morix_Projector", 0},           {12, "morix_ProjectorDistance", 0},
        {13, "morix_ProjectorClip", 0},       {14, "morix_GUIClipTextureMatrix", 0},
        {15, "morix_WorldToLight", 0},        {16, "morix_CameraProjection", 0},
        {17, "morix_CameraInvProjection", 0}, {18, "morix_ProbeVolumeWorldToObject", 0},
        {19, "morix_MatrixPreviousM", 0},     {20, "morix_MatrixPreviousVP", 0},
        {21, "morix_MatrixNonJitteredVP", 0},
    });
    return names;
}

// The position in this list is the expected index: "white" is 0, "bump" is 7. "gray" and "grey"
// are separate entries at 3 and 4, so each has to print back in its own spelling.
const std::vector<std::string> kExpectedTextures = {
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

// Four of these names also stand in the matrix table at other indices: "morix_MatrixV" is 2 here
// and 1 there, "glstate_matrix_projection" 4 here and 0 there. An index means nothing without its
// table.
const std::vector<std::string> kExpectedPerDraw = {"morix_ObjectToWorld", "morix_WorldToObject",       "morix_MatrixV",
                                                   "morix_MatrixInvV",    "glstate_matrix_projection", "morix_MatrixVP"};

using FindFunction = bool (*)(const char*, int32_t*);
using NameFunction = const char* (*)(int32_t);

struct TableCase
{
    const char* label;
    FindFunction find;
    NameFunction name;
    // Not owned; points at a list with static lifetime.
    const std::vector<std::string>* expected;
};

// Loops over the expected list, not the real table, so the caller has to check the size of that
// list first.
void CheckTable(const TableCase& table)
{
    SCOPED_TRACE(table.label);
    for (size_t i = 0; i < table.expected->size(); ++i)
    {
        const std::string& name = (*table.expected)[i];
        // No table has an index of -7, so a find that returns true without writing its result
        // fails the next comparison.
        int32_t index = -7;
        EXPECT_TRUE(table.find(name.c_str(), &index)) << name;
        EXPECT_EQ(index, static_cast<int32_t>(i)) << name;
        EXPECT_STREQ(table.name(static_cast<int32_t>(i)), name.c_str());
        // The index is optional: with a null pointer the find just tells whether the name exists.
        EXPECT_TRUE(table.find(name.c_str(), nullptr)) << name;
    }
    // Probes both ends. For the vectors the four values are 117, 118, -1 and INT32_MIN; a signed
    // test against the upper end alone would let the negative ones through.
    const int32_t size = static_cast<int32_t>(table.expected->size());
    for (int32_t outside : {size, size + 1, -1, INT32_MIN})
        EXPECT_STREQ(table.name(outside), "<noninit>") << outside;
}

TEST(BuiltinShaderParamNames, EveryNameOfTheFourTablesFindsItsIndexAndPrintsBack)
{
    // Pinned before the walk, because CheckTable takes its loop bound and its out-of-range probes
    // from these sizes.
    ASSERT_EQ(ExpectedVectors().size(), 117u);
    ASSERT_EQ(ExpectedMatrices().size(), 22u);
    ASSERT_EQ(kExpectedTextures.size(), 23u);
    const TableCase tables[] = {
        {"per-draw", FindBuiltinPerDrawMatrixParam, GetBuiltinPerDrawMatrixParamName, &kExpectedPerDraw},
        {"vectors", FindBuiltinVectorParam, GetBuiltinVectorParamName, &ExpectedVectors()},
        {"matrices", FindBuiltinMatrixParam, GetBuiltinMatrixParamName, &ExpectedMatrices()},
        {"textures", FindBuiltinTextureParam, GetBuiltinTextureParamName, &kExpectedTextures},
    };
    for (const TableCase& table : tables)
        CheckTable(table);
}

struct AliasCase
{
    const char* name;
    int32_t index;
};

// Older names go through the same find functions as current ones. The light names cover four of
// the eight lights, each landing on the matching element of the current array: the position of
// light 2 is 8 + 2 = 10, the index of "morix_LightPosition2".
TEST(BuiltinShaderParamNames, OlderNamesGiveTheIndexTheyStandFor)
{
    const AliasCase vectors[] = {
        {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},        {"glstate_light2_diffuse", 2},
        {"glstate_light3_diffuse", 3},        {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
        {"glstate_light2_position", 10},      {"glstate_light3_position", 11},      {"glstate_light0_attenuation", 24},
        {"glstate_light1_attenuation", 25},   {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
        {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
        {"glstate_light3_spotDirection", 19},
    };
    for (const AliasCase& alias : vectors)
    {
        // Fresh for each alias, so an index left by the previous one cannot satisfy the check.
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(alias.name, &index)) << alias.name;
        EXPECT_EQ(index, alias.index) << alias.name;
        // An older light name stands for one element, so it does not count as an array name even
        // at 0, 8, 16 or 24, where arrays start.
        EXPECT_FALSE(IsBuiltinArrayParamName(alias.name)) << alias.name;
    }
    // The older shadow names come with and without a digit: "_World2Shadow" and "_World2Shadow0"
    // both give 6, while the digits 1 to 3 give 7 to 9.
    const AliasCase matrices[] = {
        {"_World2Shadow", 6},          {"_World2Shadow0", 6},      {"_World2Shadow1", 7},      {"_World2Shadow2", 8},
        {"_World2Shadow3", 9},         {"morix_World2Shadow", 6},  {"morix_World2Shadow0", 6}, {"morix_World2Shadow1", 7},
        {"morix_World2Shadow2", 8},    {"morix_World2Shadow3", 9}, {"_WorldToCamera", 4},      {"_CameraToWorld", 5},
        {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},      {"_Projector", 11},         {"_ProjectorDistance", 12},
        {"_ProjectorClip", 13},
    };
    for (const AliasCase& alias : matrices)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(alias.name, &index)) << alias.name;
        EXPECT_EQ(index, alias.index) << alias.name;
    }
    const AliasCase perDraw[] = {{"_Object2World", 0}, {"_World2Object", 1}};
    for (const AliasCase& alias : perDraw)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinPerDrawMatrixParam(alias.name, &index)) << alias.name;
        EXPECT_EQ(index, alias.index) << alias.name;
        // The object matrices belong to the per-draw table, so the general matrix lookup has to
        // refuse their older names.
        EXPECT_FALSE(FindBuiltinMatrixParam(alias.name, nullptr)) << alias.name;
    }
    // Older names never print back: the index prints its current name.
    EXPECT_STREQ(GetBuiltinMatrixParamName(15), "morix_WorldToLight");
}

// The bare name of an array shares an index with its element 0: "morix_LightColor" and
// "morix_LightColor0" both give 0. The length is kept at that first index, and the other valid
// indices have size 1.
TEST(BuiltinShaderParamNames, ArrayNamesMapToTheirFirstIndexWithTheirLength)
{
    struct ArrayCase
    {
        const char* name;
        int32_t first;
        uint16_t length;
    };
    const ArrayCase vectorArrays[] = {
        {"morix_LightColor", 0, 8},
        {"morix_LightPosition", 8, 8},
        {"morix_SpotDirection", 16, 8},
        {"morix_LightAtten", 24, 8},
        {"_ShadowOffsets", 48, 4},
        {"morix_ShadowSplitSpheres", 56, 4},
        {"morix_CameraWorldClipPlanes", 88, 6},
    };
    // All 117 vectors start at size 1, then the loop overwrites the first index of each array: 48
    // becomes 4 while 49 to 51 stay 1.
    std::vector<uint16_t> expectedLengths(117, 1);
    for (const ArrayCase& array : vectorArrays)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(array.name, &index)) << array.name;
        EXPECT_EQ(index, array.first) << array.name;
        EXPECT_TRUE(IsBuiltinArrayParamName(array.name)) << array.name;
        expectedLengths[static_cast<size_t>(array.first)] = array.length;
    }
    for (int32_t i = 0; i < 117; ++i)
        EXPECT_EQ(GetBuiltinVectorParamArraySize(i), expectedLengths[static_cast<size_t>(i)]) << i;

    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam("morix_WorldToShadow", &index));
    EXPECT_EQ(index, 6);
    EXPECT_TRUE(IsBuiltinArrayParamName("morix_WorldToShadow"));
    for (int32_t i = 0; i < 22; ++i)
        EXPECT_EQ(GetBuiltinMatrixParamArraySize(i), i == 6 ? 4 : 1) << i;

    // A numbered member is an ordinary parameter.
    EXPECT_TRUE(FindBuiltinVectorParam("morix_LightColor3", &index));
    EXPECT_EQ(index, 3);
    // Index 3 lies inside the array that starts at 0, yet its size is 1, not the 5 elements left
    // from there.
    EXPECT_EQ(GetBuiltinVectorParamArraySize(3), 1);
    EXPECT_FALSE(IsBuiltinArrayParamName("morix_LightColor3"));
    EXPECT_FALSE(IsBuiltinArrayParamName("_MainTex"));
    EXPECT_FALSE(IsBuiltinArrayParamName(nullptr));
}

// A find searches its own table and does not fall back on another, so a name held by two tables
// gives a different index in each.
TEST(BuiltinShaderParamNames, TablesAreIndependent)
{
    int32_t perDraw = -1;
    int32_t matrix = -1;
    EXPECT_TRUE(FindBuiltinPerDrawMatrixParam("morix_MatrixV", &perDraw));
    EXPECT_TRUE(FindBuiltinMatrixParam("morix_MatrixV", &matrix));
    EXPECT_EQ(perDraw, 2);
    EXPECT_EQ(matrix, 1);
    EXPECT_FALSE(FindBuiltinVectorParam("morix_MatrixV", nullptr));
    EXPECT_FALSE(FindBuiltinTextureParam("_Time", nullptr));
    EXPECT_FALSE(FindBuiltinMatrixParam("white", nullptr));
}

TEST(BuiltinShaderParamNames, UnknownNamesLeaveTheIndexUntouched)
{
    // Near misses stand beside plain unknowns: "morix_LightColor8" is one past the eight elements,
    // "morix_LightColo" is a prefix, "morix_LightColor00" has a digit too many and "_Time " a
    // trailing space. "zzz" and "\x7f" sort after every listed name in byte order.
    const char* misses[] = {"_MainTex", "", "morix_LightColor8", "morix_LightColo", "morix_LightColor00", "zzz", "\x7f", "_Time "};
    const FindFunction finds[] = {FindBuiltinPerDrawMatrixParam, FindBuiltinVectorParam, FindBuiltinMatrixParam, FindBuiltinTextureParam};
    for (const char* name : misses)
        for (FindFunction find : finds)
        {
            // Larger than any index in the four tables, so a failed find that writes an index, 0
            // or -1 is noticed.
            int32_t index = 12345;
            EXPECT_FALSE(find(name, &index)) << name;
            EXPECT_EQ(index, 12345) << name;
        }
    for (FindFunction find : finds)
        EXPECT_FALSE(find(nullptr, nullptr));
}

// A size of 0 tells an invalid index from a valid single parameter, which gives 1. 117 and 22 are
// the first indices past the vectors and the matrices.
TEST(BuiltinShaderParamNames, ArraySizeOutOfRangeIsZero)
{
    EXPECT_EQ(GetBuiltinVectorParamArraySize(117), 0);
    EXPECT_EQ(GetBuiltinVectorParamArraySize(-1), 0);
    EXPECT_EQ(GetBuiltinMatrixParamArraySize(22), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
