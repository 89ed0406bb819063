// The terrain's pass and base-map materials: shaders made in the test declare chosen property
// sets and dependencies; the set finds them by name or dependency, makes one pass per alphamap
// (at most eight), writes only declared properties, follows template changes and falls back to
// "Diffuse" with one error.
#include "Modules/Terrain/SplatMaterialSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/Terrain/TerrainData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The tests' full shaders declare these names, and MakeShader works out each property's kind from
// its spelling alone. "_Control", "_MainTex", "_Splat0" to "_Splat3" and "_Normal0" to "_Normal3"
// become textures; "_Specular0" to "_Specular3" and "_SpecColor" become colours; the metallic,
// smoothness and shininess names become floats. A name added here must spell its kind the same
// way, or the set will find a property of the wrong kind.
const std::vector<std::string> kAllLayerProperties = {
    "_Control",   "_MainTex",   "_Splat0",      "_Splat1",      "_Splat2",      "_Splat3",      "_Normal0",   "_Normal1",
    "_Normal2",   "_Normal3",   "_Specular0",   "_Specular1",   "_Specular2",   "_Specular3",   "_Metallic0", "_Metallic1",
    "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3", "_SpecColor", "_Shininess"};

// Each test runs against a script mapper of its own, so a lookup by name can find only the shaders
// that the test made through MakeShader. The helpers record the instance ID of what they make in
// `objects`, and TearDown destroys those; the materials belong to `set`, which destroys them
// itself.
class SplatMaterialSetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The materials go first, while the shaders and textures they refer to are still alive.
        set.DestroyMaterials();
        // Walks backwards, so what was made last goes first: a terrain data's alphamaps before the
        // data. The test before the decrement lets an unsigned index reach 0 and makes an empty
        // list a no-op. An ID whose object is already gone, such as an alphamap dropped when the
        // layers shrank, finds nothing and is skipped.
        for (size_t k = objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[k], true))
                DestroyObjectImmediate(object);
        // The slot gets its former manager back before the mapper is deleted, so it never points
        // at a deleted object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
    }

    // A shader listed under its name, declaring the properties, naming the dependencies.
    Shader* MakeShader(const char* name, const std::vector<std::string>& properties,
                       const std::vector<std::pair<const char*, const char*>>& dependencies = {})
    {
        ShaderRuntime* runtime = test::MakeTestRuntime(name, {test::MakeTestSubShader(0, {test::TestPassDesc{}})});
        ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemShader);
        // Textures, colours and floats by their names' kinds, as a shader declares them.
        for (const std::string& property : properties)
        {
            const int32_t id = FastPropertyName(property.c_str()).GetId();
            // `rfind(prefix, 0) == 0` can match at position 0 only, so it is a test for a prefix.
            // "Tex" may stand anywhere in the name, which covers "_MainTex", "_MetallicTex" and
            // "_SpecularTex".
            const bool texture = property.rfind("_Splat", 0) == 0 || property.rfind("_Normal", 0) == 0 || property == "_Control" ||
                                 property.find("Tex") != std::string::npos;
            // The texture case has to come before the "_Spec" case: "_SpecularTex" meets both
            // conditions and must become a texture, while "_Specular0" and "_SpecColor" fall
            // through to the colour.
            if (texture)
                store->SetTextureDefault(TexturePropertyIds(id));
            else if (property.rfind("_Spec", 0) == 0)
                store->SetVector(id, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), kShaderPropertyFlagColor);
            else
                store->SetFloat(id, kShaderPropertyFlagsNone, 0.0f);
        }
        runtime->SetDefaultProperties(store);
        // Gives up this method's own reference once the runtime has been handed the store.
        store->Release();
        // A dependency is a pair of names, not a pointer, so the shader it names may be made
        // afterwards. MakeFullShaders relies on that: the first shader names "Test/Add" before it
        // exists.
        for (const auto& [dependency, shaderName] : dependencies)
            runtime->AddDependency(String(dependency), String(shaderName));
        Shader* shader = test::MakeTestShader(name, runtime);
        objects.push_back(shader->GetInstanceID());
        // Without this entry the set could not find the shader by name or through a dependency,
        // since both end in a name lookup.
        m_Mapper->AddShaderWithName(String(name), shader->GetInstanceID());
        return shader;
    }

    // Makes a terrain data with the given number of layers, all alike: smoothness 0.25 and the
    // same texture, or none. Four layers share an alphamap, so 6 layers give 2 alphamaps and 40
    // give 10.
    TerrainData* MakeData(int layers, Texture2D* texture = nullptr)
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        objects.push_back(data->GetInstanceID());
        data->GetHeightmap().SetResolution(33);
        // The width and length of 600 enter the tiling that SixLayersMakeTwoPasses expects.
        data->GetHeightmap().SetSize(Vector3f(600.0f, 50.0f, 600.0f));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetResolutions(4, 16);
        std::vector<SplatPrototype> prototypes(static_cast<size_t>(layers));
        for (SplatPrototype& p : prototypes)
        {
            p.smoothness = 0.25f;
            // Instance ID 0 is the null reference, so a layer without a texture is a valid case.
            p.texture = PPtr<Texture2D>::FromInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
        }
        splats.SetSplatPrototypes(prototypes.data(), prototypes.size());
        // The alphamaps exist only after SetSplatPrototypes, so they are recorded here and not
        // next to the data.
        for (const PPtr<Texture2D>& map : splats.GetAlphaTextures())
            objects.push_back(map.GetInstanceID());
        return data;
    }

    // The format matters more than the content, because the set picks a layer's smoothness by it;
    // the pixels are never filled in or read.
    Texture2D* MakeTexture(TextureFormat format)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        objects.push_back(texture->GetInstanceID());
        texture->Reset();
        texture->InitTexture(4, 4, format, kTexture2DCreateNone, 1, -1, 0);
        return texture;
    }

    // First pass, add pass and base shaders declaring everything, the first naming the others.
    void MakeFullShaders(const char* first = "Nature/Terrain/Diffuse")
    {
        // Only the first shader carries dependencies. The set starts from it and reaches the other
        // two through the names given here.
        MakeShader(first, kAllLayerProperties, {{"AddPassShader", "Test/Add"}, {"BaseMapShader", "Test/Base"}});
        MakeShader("Test/Add", kAllLayerProperties);
        // The base shader declares no "_Control" and no layer slots, only what a single base-map
        // material needs.
        MakeShader("Test/Base", {"_MainTex", "_MetallicTex", "_SpecColor", "_Shininess"});
    }

    // Counts the pass materials alone. The base-map material is not among them: six layers give 2
    // here although a base-map material exists as well.
    int Passes() const
    {
        dynamic_array<Material*> materials(kMemTempAlloc);
        set.CollectSplatMaterials(materials);
        return int(materials.size());
    }

    SplatMaterialSet set;
    // IDs and not pointers, because a test or the code under test may destroy an object before
    // TearDown does.
    std::vector<InstanceID> objects;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
};

// Chosen to give round fractions of 255: 51 is 0.2, 102 is 0.4 and 153 is 0.6.
const ColorRGBA32 kLegacySpecular = {51, 102, 153, 255};

// Six layers: two alphamaps, two passes from the dependencies; pass 1's slots 2 and 3 reset;
// smoothness 1 for an RGBA32 layer, the prototype's value for RGB24; queues one apart; tiling
// as terrain size over tile size.
TEST_F(SplatMaterialSetTest, SixLayersMakeTwoPasses)
{
    MakeFullShaders();
    Texture2D* rgba = MakeTexture(kTexFormatRGBA32);
    TerrainData* data = MakeData(6, rgba);
    // This reference edits the stored prototype in place, so the change must be made before
    // UpdateMaterials reads it. Layer 1 lands in pass 0, slot 1.
    SplatPrototype& second = data->GetSplatDatabase().GetSplatPrototypes()[1];
    second.texture = PPtr<Texture2D>::FromInstanceID(MakeTexture(kTexFormatRGB24)->GetInstanceID());
    // Layer 4 lands in pass 4 / 4 = 1, slot 4 % 4 = 0, which is why the checks below read
    // "_Splat0", "_Metallic0" and "_Specular0" of the second pass.
    SplatPrototype& fifth = data->GetSplatDatabase().GetSplatPrototypes()[4];
    fifth.tileSize = Vector2f(15.0f, 20.0f);
    fifth.tileOffset = Vector2f(3.0f, 4.0f);
    // The first three components feed the specular colour and the fourth the metallic value; the
    // colour's alpha is expected to stay 0 and not pick up the 0.7.
    fifth.specularMetallic = Vector4f(0.1f, 0.2f, 0.3f, 0.7f);
    // With no template the first-pass shader is looked up by the name for type 1, so
    // MakeFullShaders has to register its first shader under that name.
    set.UpdateMaterials(data, nullptr, GetSplatShaderNames(1), kLegacySpecular, 0.5f);
    ASSERT_EQ(Passes(), 2);
    EXPECT_EQ(set.GetAddPassShader()->GetName(), std::string("Test/Add"));
    EXPECT_EQ(set.GetBaseMapShader()->GetName(), std::string("Test/Base"));
    Material* first = set.GetPassMaterial(0);
    Material* pass = set.GetPassMaterial(1);
    EXPECT_EQ(first->GetShader(), set.GetFirstPassShader());
    EXPECT_EQ(pass->GetShader(), set.GetAddPassShader());
    EXPECT_EQ(pass->GetCustomRenderQueue(), first->GetCustomRenderQueue() + 1);
    EXPECT_EQ(int(first->GetHideFlags()), SplatMaterialSet::kMaterialHideFlags);
    EXPECT_EQ(first->GetTexture(FastPropertyName("_Control")), data->GetSplatDatabase().GetAlphamapTexture(0));
    EXPECT_EQ(pass->GetTexture(FastPropertyName("_Control")), data->GetSplatDatabase().GetAlphamapTexture(1));
    EXPECT_EQ(first->GetFloat(FastPropertyName("_Smoothness0")), 1.0f);
    EXPECT_EQ(first->GetFloat(FastPropertyName("_Smoothness1")), 0.25f);
    EXPECT_EQ(pass->GetTexture(FastPropertyName("_Splat0")), rgba);
    // Scale is terrain size over tile size: 600 / 15 = 40 and 600 / 20 = 30. Offset is tile offset
    // over tile size: 3 / 15 = 0.2 and 4 / 20 = 0.2.
    const Vector4f tiling = pass->GetTextureScaleOffset(FastPropertyName("_Splat0"));
    EXPECT_FLOAT_EQ(tiling.x, 40.0f);
    EXPECT_FLOAT_EQ(tiling.y, 30.0f);
    EXPECT_FLOAT_EQ(tiling.z, 0.2f);
    EXPECT_FLOAT_EQ(tiling.w, 0.2f);
    EXPECT_FLOAT_EQ(pass->GetFloat(FastPropertyName("_Metallic0")), 0.7f);
    EXPECT_FLOAT_EQ(pass->GetColor(FastPropertyName("_Specular0")).g, 0.2f);
    EXPECT_EQ(pass->GetColor(FastPropertyName("_Specular0")).a, 0.0f);
    // Layers 4 and 5 fill slots 0 and 1 only. The other slots must be cleared, since the add-pass
    // shader declares them all the same.
    for (const char* slot : {"_Splat2", "_Splat3", "_Normal2"})
        EXPECT_EQ(pass->GetTexture(FastPropertyName(slot)), nullptr) << slot;
    EXPECT_EQ(pass->GetFloat(FastPropertyName("_Smoothness2")), 1.0f);
    EXPECT_EQ(pass->GetFloat(FastPropertyName("_Smoothness3")), 1.0f);
    EXPECT_TRUE(set.RequiresMetallic());
    Material* base = set.GetBaseMapMaterial();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetTexture(FastPropertyName("_MainTex")), data->GetSplatDatabase().GetBasemap());
    EXPECT_EQ(base->GetTexture(FastPropertyName("_MetallicTex")), data->GetSplatDatabase().GetSpecularMetallicMap());
    // Legacy specular without a template: bytes over 255.
    EXPECT_FLOAT_EQ(first->GetColor(FastPropertyName("_SpecColor")).g, 0.4f);
    EXPECT_FLOAT_EQ(base->GetFloat(FastPropertyName("_Shininess")), 0.5f);
    // MakeData gives no layer a normal map, so the keyword stays off although the shader declares
    // the normal slots.
    EXPECT_FALSE(first->IsKeywordEnabled(String("_TERRAIN_NORMAL_MAP")));
}

// Forty layers: ten alphamaps but eight passes; back to five layers destroys passes 2 to 7.
TEST_F(SplatMaterialSetTest, PassesAreCappedAtEight)
{
    MakeFullShaders();
    TerrainData* data = MakeData(40);
    set.UpdateMaterials(data, nullptr, GetSplatShaderNames(1), kLegacySpecular, 0.5f);
    // The database keeps all 40 / 4 = 10 alphamaps; the cap applies to the passes, so layers 32 to
    // 39 get none.
    EXPECT_EQ(data->GetSplatDatabase().GetAlphaTextures().size(), 10u);
    EXPECT_EQ(Passes(), 8);
    // Keeps the ID, since the pointer must not be used once the second update has destroyed the
    // material.
    const InstanceID third = set.GetPassMaterial(2)->GetInstanceID();
    std::vector<SplatPrototype> five(5);
    data->GetSplatDatabase().SetSplatPrototypes(five.data(), five.size());
    set.UpdateMaterials(data, nullptr, GetSplatShaderNames(1), kLegacySpecular, 0.5f);
    EXPECT_EQ(Passes(), 2);
    // The ID no longer resolves, so the surplus pass was really destroyed and not just left out of
    // the list.
    EXPECT_EQ(FindInInstanceIDMap(third, true), nullptr);
}

// Type 2: the base-map shader by name unless the first pass names a "BaseMapShader", which wins.
TEST_F(SplatMaterialSetTest, TheBaseMapDependencyWinsOverTheName)
{
    MakeShader("Nature/Terrain/Specular", kAllLayerProperties);
    MakeShader("Hidden/TerrainEngine/Splatmap/Specular-AddPass", kAllLayerProperties);
    Shader* byName = MakeShader("Hidden/TerrainEngine/Splatmap/Specular-Base", {"_MainTex"});
    // This first-pass shader names no dependencies, so the base-map shader can come only from the
    // name list.
    set.FindShaders(nullptr, GetSplatShaderNames(2));
    EXPECT_EQ(set.GetBaseMapShader(), byName);
    Shader* named = MakeShader("Test/Specular", kAllLayerProperties, {{"BaseMapShader", "Test/OwnBase"}});
    Shader* own = MakeShader("Test/OwnBase", {"_MainTex"});
    // A shader passed in takes the place of the first name in the list. Both shaders are made
    // before this call because the dependency is resolved inside it.
    set.FindShaders(named, GetSplatShaderNames(2));
    EXPECT_EQ(set.GetFirstPassShader(), named);
    EXPECT_EQ(set.GetBaseMapShader(), own);
    // Each role is resolved on its own: `named` gives no "AddPassShader", so the add pass still
    // comes from the name list.
    EXPECT_EQ(set.GetAddPassShader()->GetName(), std::string("Hidden/TerrainEngine/Splatmap/Specular-AddPass"));
}

// A shader declaring "_Splat1" but no smoothness leaves RequiresSmoothness false; one flag per
// declaration.
TEST_F(SplatMaterialSetTest, FlagsFollowTheDeclarations)
{
    Shader* shader = MakeShader("Test/Sparse", {"_Splat1", "_Metallic2", "_Control"});
    set.FindShaders(shader, GetSplatShaderNames(3));
    set.UpdatePropertyFlags(nullptr);
    EXPECT_FALSE(set.RequiresSmoothness());
    EXPECT_TRUE(set.RequiresMetallic());
    // The four specular colour and shininess bits are masked out, and the rest is compared as a
    // whole, so a flag for an undeclared property fails as surely as a missing one. Slot flags are
    // the slot 0 bit shifted by the slot: "_Splat1" by 1, "_Metallic2" by 2.
    EXPECT_EQ(set.GetPropertyFlags() &
                  ~uint32_t(kSplatFlagPassSpecColor | kSplatFlagPassShininess | kSplatFlagBaseSpecColor | kSplatFlagBaseShininess),
              uint32_t(kSplatFlagSplat0 << 1) | uint32_t(kSplatFlagMetallic0 << 2) | uint32_t(kSplatFlagControl));
}

// A template (type 3): a float change re-copies it into the materials but keeps them and their
// queues; no legacy specular is written.
TEST_F(SplatMaterialSetTest, TemplateChangesKeepTheMaterials)
{
    Shader* shader = MakeShader("Test/Template", kAllLayerProperties);
    MakeShader("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", kAllLayerProperties);
    MakeShader("Diffuse", {"_MainTex", "_SpecularTex", "_SpecColor"});
    Material* templateMaterial = Material::CreateWithShader(shader, kHideFlagNone);
    objects.push_back(templateMaterial->GetInstanceID());
    TerrainData* data = MakeData(5);
    set.UpdateMaterials(data, templateMaterial, GetSplatShaderNames(3), kLegacySpecular, 0.5f);
    ASSERT_EQ(Passes(), 2);
    Material* first = set.GetPassMaterial(0);
    Material* second = set.GetPassMaterial(1);
    // The second pass's queue is set apart from the first's, so copying the template again must
    // not replace it with the template's own.
    const int32_t queue = second->GetCustomRenderQueue();
    // The legacy shininess 0.5 is not written with a template.
    EXPECT_EQ(first->GetFloat(FastPropertyName("_Shininess")), 0.0f);
    templateMaterial->SetFloat(FastPropertyName("_Shininess"), 0.75f);
    set.UpdateMaterials(data, templateMaterial, GetSplatShaderNames(3), kLegacySpecular, 0.5f);
    // The same pointers as before: the change was copied into the materials already there.
    EXPECT_EQ(set.GetPassMaterial(0), first);
    EXPECT_EQ(set.GetPassMaterial(1), second);
    EXPECT_EQ(second->GetCustomRenderQueue(), queue);
    EXPECT_FLOAT_EQ(second->GetFloat(FastPropertyName("_Shininess")), 0.75f);
    // The base shader "Diffuse" declares no "_Shininess"; the value is there because the copy
    // takes the template's properties as a whole.
    EXPECT_FLOAT_EQ(set.GetBaseMapMaterial()->GetFloat(FastPropertyName("_Shininess")), 0.75f);
}

// Nothing found: "Diffuse" stands in for all three with one error.
TEST_F(SplatMaterialSetTest, MissingShadersFallBackToDiffuse)
{
    Shader* diffuse = MakeShader("Diffuse", {"_MainTex"});
    // Must exist before FindShaders, whose message it is to catch.
    test::LogCapture log;
    // The mapper lists "Diffuse" alone, so the lookup by name fails for all three roles.
    set.FindShaders(nullptr, GetSplatShaderNames(0));
    EXPECT_EQ(set.GetFirstPassShader(), diffuse);
    EXPECT_EQ(set.GetAddPassShader(), diffuse);
    EXPECT_EQ(set.GetBaseMapShader(), diffuse);
    // Adds one for each message holding the text, so an error per missing shader would give 3 and
    // not 1.
    int errors = 0;
    for (const std::string& message : log.Messages())
        errors += message.find("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in "
                               "Graphics settings.") != std::string::npos;
    EXPECT_EQ(errors, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
