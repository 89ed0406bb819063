// Per-object set-up: lightmap and shadow-mask textures with their keywords, a light's
// shadow-mask channel, the decode values, the world matrix, the replacement sub-shader and the
// quality gate of a pass.
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the per-object set-up calls and reads back what they leave in three places: the device's
// built-in parameter values, the keywords of `context` and its property sheet. The fixture holds
// one small table of static and one of dynamic lightmap entries, whose ids show which entry and
// map was bound. Table-driven tests reuse the same device and context from row to row, so a row
// either presets the state it checks or relies on the call to overwrite it. Shaders and materials
// made by a test are gathered in `m_Objects` and deleted in TearDown.
class ObjectLightmapsTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        InitializeBuiltinTextures();
    }
    // Undoes SetUp in reverse: the built-in textures and the test's own objects go first, the base
    // fixture last.
    void TearDown() override
    {
        test::DestroyBuiltinTextures();
        // Puts the 2D default back to 0 once the built-in textures are destroyed, so that the next
        // test does not start with a default left by this one.
        SetDefaultTextureForDimension(kTexDim2D, true, 0);
        // Deletes in list order. An object that refers to another one must therefore stand before
        // it in the list.
        for (Object* object : m_Objects)
            Object::Delete(object);
        test::TextureTest::TearDown();
    }
    // Returns a reference into the device's current values, not a copy, so a call made after the
    // set-up sees the new binding.
    const BuiltinTextureBinding& Slot(BuiltinShaderTexture slot) const { return device.GetBuiltinParamValues().textures[slot]; }
    int32_t White() const { return static_cast<int32_t>(BuiltinWhiteTexture()->GetTextureID()); }
    Vector4f Selector() const { return device.GetBuiltinParamValues().GetVector(kShaderVecOcclusionMaskSelector); }

    // A shader whose sub-shaders carry these values of "RenderType" (0: no tag).
    Shader* MakeShader(std::initializer_list<const char*> renderTypes)
    {
        ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
        for (const char* value : renderTypes)
        {
            SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
            // A null value leaves the sub-shader without the tag, which the replacement tests
            // treat differently from a tag with an unmatched value.
            if (value != nullptr)
                subShader->SetTag(ShaderTagToID("RenderType"), ShaderTagToID(value));
            // The sub-shader starts with one normal pass, at index 0; a pass that a test adds
            // later gets index 1.
            subShader->AddPass(MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal));
            runtime->AddSubShader(subShader);
        }
        Shader* shader = static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        shader->SetRuntime(runtime, true);
        // Registers the shader for deletion in TearDown, so the caller must not delete it.
        m_Objects.push_back(shader);
        return shader;
    }

    ShaderPassContext context{kMemDefault};
    // The three ids of an entry are its lightmap, its directional map and its shadow mask. The
    // digits tell them apart: 1 or 2 for static or dynamic, then the entry's index, then the map,
    // so 112 is the directional map of static entry 1. That entry's mask is 0, meaning it has
    // none.
    const LightmapTextureEntry staticEntries[3] = {{101, 102, 103}, {111, 112, 0}, {121, 122, 123}};
    const LightmapTextureEntry dynamicEntries[2] = {{201, 202, 203}, {211, 212, 213}};
    std::vector<Object*> m_Objects;
};

TEST_F(ObjectLightmapsTest, LightmapIndicesChooseKeywordsAndTextures)
{
    struct Case
    {
        // Both 0xFFFF and 0xFFFE stand for "no lightmap" here, in either index. Other values are
        // looked up in the table, and one past its end still turns the keyword on but binds id 0.
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        int32_t directionalityMode;
        // The combined keyword needs the value 1, while the dynamic directionality map is bound
        // for a nonzero value. The last row shows the difference: 2 leaves the keyword off, yet
        // the slot is written, with id 0 because index 7 is past the table. The static directional
        // map is bound even when this is 0, as the row that expects 122 shows.
        int32_t directional;
        bool lightmapOn;
        bool dirCombined;
        bool dynamicOn;
        int32_t lightmap; // -1: slot untouched
        int32_t lightmapInd;
        int32_t dynamicLightmap;
        int32_t dynamicDirectionality;
    };
    const Case cases[] = {
        {0xFFFE, 0xFFFF, 1, 1, false, false, false, -1, -1, -1, -1}, // none: keywords off, nothing bound
        {0xFFFF, 0xFFFE, 1, 1, false, false, false, -1, -1, -1, -1},
        {1, 0xFFFF, 1, 1, true, true, false, 111, 112, -1, -1},
        {1, 0xFFFF, 2, 1, true, false, false, 111, 112, -1, -1}, // mode 2 keeps directional lightmaps off
        {2, 0xFFFF, 1, 0, true, false, false, 121, 122, -1, -1},
        {5, 0xFFFF, 1, 0, true, false, false, 0, 0, -1, -1}, // past the table: id 0
        {0xFFFF, 1, 1, 1, false, true, true, -1, -1, 211, 212},
        {0xFFFF, 1, 1, 0, false, false, true, -1, -1, 211, -1}, // no directionality map without the flag
        {0, 7, 1, 2, true, false, true, 101, 102, 0, 0},
    };
    // An id found in neither table, so a slot that still holds it was not written by the call.
    const int32_t untouched = 777;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "indices " << c.staticIndex << ", " << c.dynamicIndex << ", mode " << c.directionalityMode
                                        << ", directional " << c.directional);
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        for (BuiltinShaderTexture slot :
             {kShaderTexLightmap, kShaderTexLightmapInd, kShaderTexDynamicLightmap, kShaderTexDynamicDirectionality})
            values.textures[slot].textureId = untouched;
        // The three keywords start enabled, so a row that expects one off proves that the call
        // disables it and does not merely leave it alone.
        context.keywords.Enable(kShaderKeywordLightmapOn);
        context.keywords.Enable(kShaderKeywordDirLightmapCombined);
        context.keywords.Enable(kShaderKeywordDynamicLightmapOn);
        const LightmapTable table{c.directionalityMode, c.directional, staticEntries, 3, dynamicEntries, 2};
        SetupObjectLightmaps(table, {c.staticIndex, c.dynamicIndex}, context);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordLightmapOn), c.lightmapOn);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordDirLightmapCombined), c.dirCombined);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordDynamicLightmapOn), c.dynamicOn);
        // Turns -1 into the preset 777. An expected 0 passes through unchanged, because binding id
        // 0 is a write and differs from leaving the slot alone.
        auto expected = [&](int32_t id) { return id < 0 ? untouched : id; };
        EXPECT_EQ(Slot(kShaderTexLightmap).textureId, expected(c.lightmap));
        EXPECT_EQ(Slot(kShaderTexLightmapInd).textureId, expected(c.lightmapInd));
        EXPECT_EQ(Slot(kShaderTexDynamicLightmap).textureId, expected(c.dynamicLightmap));
        EXPECT_EQ(Slot(kShaderTexDynamicDirectionality).textureId, expected(c.dynamicDirectionality));
        // The dimension is checked just for rows that bind the slot; in the others it is whatever
        // was there before.
        if (c.lightmap >= 0)
        {
            EXPECT_EQ(Slot(kShaderTexLightmap).dimension, kTexDim2D);
        }
    }
}

TEST_F(ObjectLightmapsTest, ShadowMaskFallsBackToTheWhiteTexture)
{
    const LightmapTable table{0, 0, staticEntries, 3, nullptr, 0};
    struct Case
    {
        bool enabled;
        uint16_t staticIndex;
        // The white texture's id is known only at run time, so a row flags it here and leaves `id`
        // at 0, unused.
        bool white;
        int32_t id;
    };
    const Case cases[] = {
        {true, 0, false, 103},   {true, 1, true, 0}, // an entry without a mask
        {true, 9, true, 0},                          // past the table
        {false, 0, true, 0},                         // off: white even though the entry has a mask
        {true, 0xFFFF, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", index " << c.staticIndex);
        // The keyword starts in the opposite state to the expected one: off when the mask is
        // enabled, on when it is not. The call thus has to change it in both directions. It
        // follows `enabled` alone: index 1 has no mask, yet the keyword is on.
        context.keywords.Reset();
        if (!c.enabled)
            context.keywords.Enable(kShaderKeywordShadowsShadowmask);
        SetupShadowMaskTexture(c.enabled, table, {c.staticIndex, 0xFFFF}, context);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsShadowmask), c.enabled);
        EXPECT_EQ(Slot(kShaderTexShadowMask).textureId, c.white ? White() : c.id);
        // If white had id 0, a slot bound to nothing would pass the comparison above.
        EXPECT_NE(White(), 0);
    }
}

TEST_F(ObjectLightmapsTest, LightShadowMaskChannelAndMixingKeywords)
{
    const LightmapTable table{0, 0, staticEntries, 3, nullptr, 0};
    struct Case
    {
        LightType type;
        bool isBaked;
        int32_t bakeType;
        int32_t mixedMode;
        int32_t channel;
        // The mixing argument counts just for a baked light with bake type 1 and mixed mode 2.
        // Elsewhere the result can be its opposite: mixed mode 1 with `mixing` false expects
        // shadow mixing on, and mixed mode 0 with `mixing` true expects it off.
        bool mixing;
        // Channel 2 of a shadow-mask light gives (0, 0, 1, 0). The other rows expect (1, 0, 0, 0)
        // whatever their channel is, including the area light's -1.
        Vector4f selector;
        bool shadowmask;
        bool shadowMixing;
        int32_t maskTexture; // -1: white
    };
    const Case cases[] = {
        // A mixed shadow-mask light: its channel selected, mixing as asked, the entry's mask.
        {LightType::Point, true, 1, 2, 2, true, Vector4f(0, 0, 1, 0), true, true, 103},
        {LightType::Point, true, 1, 2, 2, false, Vector4f(0, 0, 1, 0), true, false, 103},
        // The same light with another mode: the first channel, mixing by its bake category.
        {LightType::Point, true, 1, 1, 2, false, Vector4f(1, 0, 0, 0), false, true, -1},
        {LightType::Point, true, 1, 0, 2, true, Vector4f(1, 0, 0, 0), false, false, -1},
        {LightType::Spot, true, 2, 2, 1, true, Vector4f(1, 0, 0, 0), false, true, -1},
        {LightType::Spot, false, 1, 2, 3, true, Vector4f(1, 0, 0, 0), false, false, -1}, // not baked: realtime
        {LightType::Area, false, 4, 2, -1, false, Vector4f(1, 0, 0, 0), false, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", bake " << c.bakeType << ", mixed " << c.mixedMode << ", mixing "
                                        << c.mixing);
        // A new light for each row, so that no field carries over. The keywords do carry over: the
        // third row also proves that the shadow-mask keyword left on by the second is turned off.
        LightRenderData light(kMemDefault);
        light.type = c.type;
        light.bakingOutput.isBaked = c.isBaked;
        light.bakingOutput.lightmapBakeMode = {c.bakeType, c.mixedMode};
        light.bakingOutput.occlusionMaskChannel = c.channel;
        // Cleared before the call, since a flag left set by the previous row would let the check
        // below pass without a write.
        device.GetBuiltinParamValues().changed = false;
        // Static entry 0 has mask 103, so a white result comes from the light's mode and not from
        // an entry without a mask.
        SetupLightShadowMask(c.mixing, light, table, {0, 0xFFFF}, context);
        EXPECT_TRUE(device.GetBuiltinParamValues().changed);
        EXPECT_EQ(Selector(), c.selector);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordShadowsShadowmask), c.shadowmask);
        EXPECT_EQ(context.keywords.IsEnabled(kShaderKeywordLightmapShadowMixing), c.shadowMixing);
        EXPECT_EQ(Slot(kShaderTexShadowMask).textureId, c.maskTexture < 0 ? White() : c.maskTexture);
    }
}

TEST_F(ObjectLightmapsTest, LightmapIntoASlotOfAnotherDimensionIsReportedAndBoundAnyway)
{
    // The 2D lightmap will meet a slot that accepts cube maps. The nonzero `xrUsage` is there to
    // show that binding overwrites it with 0.
    device.GetBuiltinParamValues().textures[kShaderTexLightmap].acceptedDimension = kTexDimCube;
    device.GetBuiltinParamValues().textures[kShaderTexLightmap].xrUsage = 3;
    const LightmapTable table{0, 0, staticEntries, 3, nullptr, 0};
    // The capture has to exist before the call whose message it collects.
    test::LogCapture log;
    SetupObjectLightmaps(table, {2, 0xFFFF}, context);
    // Comparing the whole list also proves that the directional map, whose slot was left as it is,
    // adds no second message.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{"Error assigning 2D texture to cubemap texture property 'morix_Lightmap': Dimensions must match"});
    EXPECT_EQ(Slot(kShaderTexLightmap).textureId, 121);
    EXPECT_EQ(Slot(kShaderTexLightmap).dimension, kTexDim2D);
    EXPECT_EQ(Slot(kShaderTexLightmap).xrUsage, 0);
    EXPECT_EQ(Slot(kShaderTexLightmapInd).textureId, 122);
}

TEST_F(ObjectLightmapsTest, DecodeValuesReachTheirTargets)
{
    // The two vectors differ, so swapping the static and the dynamic target would be noticed.
    SetLightmapDecodeValues(Vector4f(2.0f, 2.2f, 0.0f, 0.0f), Vector4f(4.0f, 1.0f, 0.5f, 0.0f), context);
    const int32_t staticIndex = context.properties.FindEntry(FastPropertyName("morix_Lightmap_HDR").GetId(), kShaderPropertyVector);
    const int32_t dynamicIndex = context.properties.FindEntry(FastPropertyName("morix_DynamicLightmap_HDR").GetId(), kShaderPropertyVector);
    // The found index is used to read the value below, so a missing entry has to end the test
    // here.
    ASSERT_GE(staticIndex, 0);
    ASSERT_GE(dynamicIndex, 0);
    EXPECT_EQ(context.properties.GetVectorAt(staticIndex), Vector4f(2.0f, 2.2f, 0.0f, 0.0f));
    EXPECT_EQ(context.properties.GetVectorAt(dynamicIndex), Vector4f(4.0f, 1.0f, 0.5f, 0.0f));
}

TEST_F(ObjectLightmapsTest, ReplacementSubShaderFollowsTheTagAndTheMaterialOverrides)
{
    Shader* object = MakeShader({"Opaque", "Transparent"});
    // The tag values sit at different indices, so a result tells which value was matched:
    // Transparent 0, Opaque 2, TreeLeaf 3. Index 1 has no tag.
    Shader* replacement = MakeShader({"Transparent", nullptr, "Opaque", "TreeLeaf"});
    const int32_t renderType = ShaderTagToID("RenderType");
    const int32_t queueTag = ShaderTagToID("Queue");
    // The pairs are laid out in ascending order of tag id. Which of the two ids is smaller is not
    // known beforehand, so both places are computed; either way RenderType gets TreeLeaf and Queue
    // gets Transparent.
    const SharedMaterialData::TagPair overrides[] = {
        {std::min(renderType, queueTag), ShaderTagToID(renderType < queueTag ? "TreeLeaf" : "Transparent")},
        {std::max(renderType, queueTag), ShaderTagToID(renderType < queueTag ? "Transparent" : "TreeLeaf")},
    };
    // Points at the Queue pair alone: the second one if RenderType has the smaller id, otherwise
    // the first.
    const SharedMaterialData::TagPair* otherTagOnly = renderType < queueTag ? overrides + 1 : overrides;
    // Without a replacement shader, or with tag 0, nothing is replaced and the result is 0.
    EXPECT_EQ(GetReplacementSubShaderIndex(object, {nullptr, renderType}, nullptr, 0), 0);
    EXPECT_EQ(GetReplacementSubShaderIndex(object, {replacement, 0}, nullptr, 0), 0);
    // The object's own value (its active sub-shader's: "Opaque").
    EXPECT_EQ(GetReplacementSubShaderIndex(object, {replacement, renderType}, nullptr, 0), 2);
    // The material's override wins over the shader's value.
    EXPECT_EQ(GetReplacementSubShaderIndex(object, {replacement, renderType}, overrides, 2), 3);
    // An override of another tag does not count.
    EXPECT_EQ(GetReplacementSubShaderIndex(object, {replacement, renderType}, otherTagOnly, 1), 2);
    // A value no sub-shader of the replacement has: not drawn.
    Shader* untagged = MakeShader({nullptr});
    // The replacement has an untagged sub-shader at index 1, but two missing tags do not count as
    // a match.
    EXPECT_EQ(GetReplacementSubShaderIndex(untagged, {replacement, renderType}, nullptr, 0), -1);
    Shader* custom = MakeShader({"Custom"});
    EXPECT_EQ(GetReplacementSubShaderIndex(custom, {replacement, renderType}, nullptr, 0), -1);

    // This variant takes the tag value directly. Transparent gives 0 although the object itself is
    // Opaque; a value of 0 falls back to the object's own and gives 2.
    EXPECT_EQ(GetReplacementSubShaderIndexNoOverrides(object, replacement, renderType, ShaderTagToID("Transparent")), 0);
    EXPECT_EQ(GetReplacementSubShaderIndexNoOverrides(object, replacement, renderType, 0), 2);
    EXPECT_EQ(GetReplacementSubShaderIndexNoOverrides(object, nullptr, renderType, 0), 0);
}

TEST_F(ObjectLightmapsTest, PassesThatNeedSoftVegetationFollowTheQualityLevel)
{
    Shader* shader = MakeShader({"Opaque"});
    ShaderPass* vegetation = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    vegetation->SetFlags(kShaderPassFlagSoftVegetation);
    // Appended after the pass from MakeShader, so the vegetation pass has index 1 and the plain
    // one index 0.
    shader->GetRuntime()->GetSubShader(0).AddPass(vegetation);
    Material* material = Material::CreateWithShader(shader, kHideFlagNone);
    // Put at the front so that TearDown deletes the material before the shader it uses.
    m_Objects.insert(m_Objects.begin(), material);

    test::MadeManagers managers;
    QualitySettings* quality = managers.Make<QualitySettings>();
    // The quality queries below are not handed the settings object, so it has to be in its manager
    // slot before they run.
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    quality->Reset();
    // The same material is asked under both settings, so an answer kept from the first round would
    // fail the second.
    for (const bool soft : {false, true})
    {
        // Writes to the level currently in force; a change to another level would not show in the
        // checks.
        quality->GetLevelsForWriting()[static_cast<size_t>(quality->GetQualityLevel())].softVegetation = soft ? 1 : 0;
        EXPECT_EQ(IsSoftVegetationEnabled(), soft);
        EXPECT_TRUE(IsPassEnabledByQuality(0, *material));
        EXPECT_EQ(IsPassEnabledByQuality(1, *material), soft);
        EXPECT_TRUE(IsPassEnabledByQuality(5, *material)) << "a pass index past the sub-shader";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
