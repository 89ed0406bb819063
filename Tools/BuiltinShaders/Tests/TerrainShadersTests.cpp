// The terrain splat shaders: every family's programs (without and with the normal maps) and the
// specular base map's compile and link for the test context's family (GLSL 1.50 core, ES 3.00,
// ES 1.00), and the assets carry what the terrain's material set relies on: the names, the two
// named dependencies of each first pass, the declared properties of each family, the queues,
// the add pass's additive blend and the normal-map variant under "_TERRAIN_NORMAL_MAP"; the two
// tree billboard shaders compile likewise and carry their names, properties, queues and blends.
// (The pictures they draw are the terrain module's GL tests.)
#include "Tools/BuiltinShaders/TerrainShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/TreeBillboardShaders.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr TerrainShaderFamily kFamilies[] = {TerrainShaderFamily::kStandard, TerrainShaderFamily::kDiffuse, TerrainShaderFamily::kSpecular};

class TerrainShadersGL : public test::GLTest
{
protected:
    void ExpectLinks(const std::string& program, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_FALSE(program.empty());
        const uint32_t linked = test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                                        test::GLSLStageText(program, "FRAGMENT", Level().es),
                                                        {{0, "in_POSITION0"}, {1, "in_NORMAL0"}, {2, "in_TEXCOORD0"}});
        EXPECT_NE(linked, 0u);
        if (linked != 0)
            gl().DeleteProgram(linked);
    }
};

TEST_F(TerrainShadersGL, EveryProgramCompilesForTheContextsFamily)
{
    const GfxDeviceRenderer renderer = test::DeviceKindOfLevel(Level());
    for (TerrainShaderFamily family : kFamilies)
        for (bool normalMaps : {false, true})
            ExpectLinks(GetTerrainSplatProgramText(family, normalMaps, renderer),
                        (std::string(GetTerrainFirstPassShaderName(family)) + (normalMaps ? " with normal maps" : "")).c_str());
    ExpectLinks(GetTerrainSpecularBaseProgramText(renderer), kTerrainSpecularBaseShaderName);
    for (bool facing : {false, true})
    {
        const std::string program = GetTreeBillboardProgramText(facing, renderer);
        SCOPED_TRACE(facing ? kCameraFacingTreeBillboardShaderName : kTreeBillboardShaderName);
        ASSERT_FALSE(program.empty());
        const uint32_t linked = test::LinkGLTestProgram(gl(), test::GLSLStageText(program, "VERTEX", Level().es),
                                                        test::GLSLStageText(program, "FRAGMENT", Level().es),
                                                        {{0, "in_POSITION0"}, {1, "in_COLOR0"}, {2, "in_TEXCOORD0"}, {3, "in_TEXCOORD1"}});
        EXPECT_NE(linked, 0u);
        if (linked != 0)
            gl().DeleteProgram(linked);
    }
}

std::set<std::string> PropertyNames(const ShaderAssetDesc& shader)
{
    std::set<std::string> names;
    for (const SerializedProperty& property : shader.parsedForm.m_PropInfo.m_Props)
        names.insert(property.m_Name.c_str());
    return names;
}

std::string DependencyOf(const ShaderAssetDesc& shader, const char* role)
{
    for (const SerializedShaderDependency& dependency : shader.parsedForm.m_Dependencies)
        if (dependency.from == role)
            return dependency.to.c_str();
    return "";
}

const SerializedPass& PassOf(const ShaderAssetDesc& shader) { return shader.parsedForm.m_SubShaders[0].m_Passes[0]; }

struct FamilyRow
{
    TerrainShaderFamily family;
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
    // Declared beyond the control map, base map, layer textures and normal maps.
    std::vector<std::string> surfaceValues;
};

TEST(TerrainShaders, AssetsNameTheirPassesAndDeclareTheFamilysProperties)
{
    const FamilyRow rows[] = {
        {TerrainShaderFamily::kStandard,
         "Nature/Terrain/Standard",
         "Hidden/TerrainEngine/Splatmap/Standard-AddPass",
         "Diffuse",
         {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"}},
        {TerrainShaderFamily::kDiffuse, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse", {}},
        {TerrainShaderFamily::kSpecular,
         "Nature/Terrain/Specular",
         "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
         "Hidden/TerrainEngine/Splatmap/Specular-Base",
         {"_SpecColor", "_Shininess"}},
    };
    for (const FamilyRow& row : rows)
    {
        SCOPED_TRACE(row.firstPass);
        const ShaderAssetDesc first = MakeTerrainFirstPassShaderAsset(row.family);
        const ShaderAssetDesc add = MakeTerrainAddPassShaderAsset(row.family);
        EXPECT_EQ(first.name, row.firstPass);
        EXPECT_EQ(std::string(first.parsedForm.m_Name.c_str()), row.firstPass);
        EXPECT_EQ(add.name, row.addPass);
        EXPECT_EQ(DependencyOf(first, "AddPassShader"), row.addPass);
        EXPECT_EQ(DependencyOf(first, "BaseMapShader"), row.baseMap);
        EXPECT_EQ(add.parsedForm.m_Dependencies.size(), 0u);
        std::set<std::string> expected = {"_Control", "_MainTex", "_Splat0",  "_Splat1",  "_Splat2",
                                          "_Splat3",  "_Normal0", "_Normal1", "_Normal2", "_Normal3"};
        expected.insert(row.surfaceValues.begin(), row.surfaceValues.end());
        EXPECT_EQ(PropertyNames(first), expected);
        EXPECT_EQ(PropertyNames(add), expected);
        EXPECT_EQ(first.parsedForm.m_SubShaders[0].m_Tags.Find(ShaderTagToID("Queue")), ShaderTagToID("Geometry-100"));
        // Opaque first pass writing depth; add passes added on top without depth writes.
        const SerializedShaderState& firstState = PassOf(first).m_State;
        const SerializedShaderState& addState = PassOf(add).m_State;
        EXPECT_EQ(firstState.zWrite.val, 1.0f);
        EXPECT_EQ(firstState.rtBlend[0].destBlend.val, float(kShaderBlendZero));
        EXPECT_EQ(addState.zWrite.val, 0.0f);
        EXPECT_EQ(addState.rtBlend[0].srcBlend.val, float(kShaderBlendOne));
        EXPECT_EQ(addState.rtBlend[0].destBlend.val, float(kShaderBlendOne));
        EXPECT_EQ(firstState.m_Tags.Find(ShaderTagToID("LightMode")), ShaderTagToID("ForwardBase"));
        // Two variants a pass: the plain one and the one the keyword picks.
        for (const ShaderAssetDesc* shader : {&first, &add})
            EXPECT_EQ(PassOf(*shader).m_Programs[1].m_SubPrograms.size(), 2u);
        const std::string withNormals = GetTerrainSplatProgramText(row.family, true, GfxDeviceRenderer::OpenGLCore);
        EXPECT_NE(withNormals.find("#define _TERRAIN_NORMAL_MAP"), std::string::npos);
        EXPECT_EQ(GetTerrainSplatProgramText(row.family, false, GfxDeviceRenderer::OpenGLCore).find("#define _TERRAIN_NORMAL_MAP"),
                  std::string::npos);
    }
    const ShaderAssetDesc base = MakeTerrainSpecularBaseShaderAsset();
    EXPECT_EQ(base.name, kTerrainSpecularBaseShaderName);
    EXPECT_EQ(PropertyNames(base), (std::set<std::string>{"_MainTex", "_SpecularTex", "_SpecColor", "_Shininess"}));
}

// The plain billboards are cut out and write depth; the camera-facing ones blend over what is
// behind them (their fade) and still write depth; neither culls a winding.
TEST(TerrainShaders, TreeBillboardAssetsCarryTheirNamesQueuesAndBlends)
{
    const ShaderAssetDesc plain = MakeTreeBillboardShaderAsset();
    const ShaderAssetDesc facing = MakeCameraFacingTreeBillboardShaderAsset();
    EXPECT_EQ(plain.name, "Hidden/TerrainEngine/BillboardTree");
    EXPECT_EQ(facing.name, "Hidden/TerrainEngine/CameraFacingBillboardTree");
    EXPECT_EQ(PropertyNames(plain), (std::set<std::string>{"_MainTex", "_Cutoff"}));
    EXPECT_EQ(PropertyNames(facing), (std::set<std::string>{"_MainTex"}));
    EXPECT_EQ(plain.parsedForm.m_SubShaders[0].m_Tags.Find(ShaderTagToID("Queue")), ShaderTagToID("AlphaTest"));
    EXPECT_EQ(facing.parsedForm.m_SubShaders[0].m_Tags.Find(ShaderTagToID("Queue")), ShaderTagToID("Transparent-100"));
    for (const ShaderAssetDesc* shader : {&plain, &facing})
    {
        const SerializedShaderState& state = PassOf(*shader).m_State;
        EXPECT_EQ(state.zWrite.val, 1.0f);
        EXPECT_EQ(state.zTest.val, float(kGfxCompareLessEqual));
        EXPECT_EQ(state.culling.val, float(kGfxCullOff));
    }
    EXPECT_EQ(PassOf(plain).m_State.rtBlend[0].destBlend.val, float(kShaderBlendZero));
    EXPECT_EQ(PassOf(facing).m_State.rtBlend[0].srcBlend.val, float(kShaderBlendSrcAlpha));
    EXPECT_EQ(PassOf(facing).m_State.rtBlend[0].destBlend.val, float(kShaderBlendOneMinusSrcAlpha));
    EXPECT_NE(GetTreeBillboardProgramText(true, GfxDeviceRenderer::OpenGLCore).find("#define CAMERA_FACING"), std::string::npos);
    EXPECT_EQ(GetTreeBillboardProgramText(false, GfxDeviceRenderer::OpenGLCore).find("#define CAMERA_FACING"), std::string::npos);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
