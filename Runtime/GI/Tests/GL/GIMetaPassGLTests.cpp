// The GI's meta pass drawn on the OpenGL device (llvmpipe): quads whose lightmap uvs cover known
// rectangles of a 32 x 32 target, drawn with the kit's meta program, read back as albedo bytes in
// R, G, B, A order and as emission half floats; each texel well inside a rectangle holds its
// material's value and each one well outside holds zero, as a CPU rasterisation of the
// rectangles at texel centres says (texels within one texel of an edge are left out: the
// wireframe pass covers the edges' lines as well). A material whose emission is black draws no
// emission; an empty material slot without a usable default is logged with "N/A".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Tests/Fixtures/FakeTerrain.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "PlatformLayers/Enlighten/GeoCore.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kSize = 32;

test::TestClassRegistration s_FakeTerrainClass(&test::RegisterFakeTerrainClass);

struct UvRect
{
    float x0, y0, x1, y1;
};

// Whether texel (x, y) of a size x size target is inside the rectangle by at least a texel (1),
// outside by at least a texel (0), or near an edge (-1).
int Coverage(const UvRect& r, int32_t x, int32_t y, int32_t size)
{
    const float cx = (float(x) + 0.5f) / float(size), cy = (float(y) + 0.5f) / float(size), texel = 1.0f / float(size);
    if (cx > r.x0 + texel && cx < r.x1 - texel && cy > r.y0 + texel && cy < r.y1 - texel)
        return 1;
    if (cx < r.x0 - texel || cx > r.x1 + texel || cy < r.y0 - texel || cy > r.y1 + texel)
        return 0;
    return -1;
}

class GIMetaPassGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
    }

    Material& MetaMaterial(const ColorRGBA& albedo, const ColorRGBA& emission, uint32_t lightmapBits)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitMetaProgram(Level());
        pass.lightMode = "META";
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("Test/GIMeta", {pass});
        Material& material = MakeMaterial(shader, albedo);
        material.SetColor(FastPropertyName("_EmissionColor"), emission);
        material.SetLightmapFlags(lightmapBits);
        return material;
    }

    // A quad whose lightmap uvs span the unit square, placed by the object's scale-offset.
    GIMetaObject Quad(const char* name, Material& material, const UvRect& rect)
    {
        Mesh& mesh = MakePolygonMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)});
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh.SetUV(1, uvs, 2, 4);
        MeshRenderer& renderer = MakeRenderer(name, mesh, material, Vector3f(0, 0, 0), Quaternionf::identity());
        GIMetaObject object;
        object.instanceID = renderer.GetInstanceID();
        object.lightmapScaleOffset[0] = rect.x1 - rect.x0;
        object.lightmapScaleOffset[1] = rect.y1 - rect.y0;
        object.lightmapScaleOffset[2] = rect.x0;
        object.lightmapScaleOffset[3] = rect.y0;
        return object;
    }
};

const UvRect kFirst{4.0f / 32, 8.0f / 32, 20.0f / 32, 16.0f / 32};
const UvRect kSecond{0.625f, 0.5f, 0.875f, 0.9375f};

TEST_F(GIMetaPassGLTest, AlbedoTexelsAreTheRasterisedRectanglesInRGBAOrder)
{
    const ColorRGBA first(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f), second(204 / 255.0f, 26 / 255.0f, 77 / 255.0f, 1.0f);
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    objects.push_back(Quad("first", MetaMaterial(first, ColorRGBA(0, 0, 0, 1), 0), kFirst));
    objects.push_back(Quad("second", MetaMaterial(second, ColorRGBA(0, 0, 0, 1), 0), kSecond));
    std::vector<uint8_t> albedo(size_t(kSize) * kSize * 4, 0xEE);
    ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, albedo.data(), 0, 0, GIMetaAlbedo, false, nullptr));
    int inside = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const uint8_t* texel = &albedo[(size_t(y) * kSize + size_t(x)) * 4];
            const std::vector<uint8_t> got(texel, texel + 4);
            const int a = Coverage(kFirst, x, y, kSize), b = Coverage(kSecond, x, y, kSize);
            inside += a == 1 || b == 1 ? 1 : 0;
            if (a == 1)
            {
                EXPECT_EQ(got, (std::vector<uint8_t>{51, 102, 153, 255})) << x << "," << y;
            }
            else if (b == 1)
            {
                EXPECT_EQ(got, (std::vector<uint8_t>{204, 26, 77, 255})) << x << "," << y;
            }
            else if (a == 0 && b == 0)
            {
                EXPECT_EQ(got, (std::vector<uint8_t>{0, 0, 0, 0})) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 100);

    // Dilated and halved, the rectangles' insides keep their colour at half the size.
    std::vector<uint8_t> halved(size_t(kSize / 2) * (kSize / 2) * 4, 0xEE);
    ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, halved.data(), 1, 1, GIMetaAlbedo, true, nullptr));
    for (int32_t y = 0; y < kSize / 2; ++y)
        for (int32_t x = 0; x < kSize / 2; ++x)
            if (Coverage(kFirst, x, y, kSize / 2) == 1)
            {
                const uint8_t* texel = &halved[(size_t(y) * (kSize / 2) + size_t(x)) * 4];
                EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{51, 102, 153, 255})) << x << "," << y;
            }
}

// In a linear project the material's colour reaches the pass linear, and the albedo target is
// sRGB with sRGB writes on: the bytes read back are the colour encoded again, within a step of
// the authored bytes, not the linear values.
TEST_F(GIMetaPassGLTest, LinearSpaceAlbedoIsReadBackSRGBEncoded)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    const uint8_t authored[3] = {51, 102, 153};
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    objects.push_back(
        Quad("linear", MetaMaterial(ColorRGBA(authored[0] / 255.0f, authored[1] / 255.0f, authored[2] / 255.0f, 1.0f), ColorRGBA(0, 0, 0, 1), 0),
             kFirst));
    std::vector<uint8_t> albedo(size_t(kSize) * kSize * 4, 0xEE);
    ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, albedo.data(), 0, 0, GIMetaAlbedo, false, nullptr));
    EXPECT_EQ(std::lround(GammaToLinearSpace(51.0f / 255.0f) * 255.0f), 8) << "an independent check of the curve";
    int inside = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            if (Coverage(kFirst, x, y, kSize) == 1)
            {
                ++inside;
                const uint8_t* texel = &albedo[(size_t(y) * kSize + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(int(texel[c]), int(authored[c]), 1) << x << "," << y << " channel " << c;
                EXPECT_EQ(texel[3], 255);
            }
    EXPECT_GT(inside, 50);
}

TEST_F(GIMetaPassGLTest, EmissionIsReadBackInHalfFloatsAndABlackEmissionDrawsNothing)
{
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    // Lightmap flags: 1 realtime emission; 1 | 4 realtime but black.
    objects.push_back(Quad("glowing", MetaMaterial(ColorRGBA(1, 1, 1, 1), ColorRGBA(2.5f, 0.5f, 1.25f, 1.0f), 1), kFirst));
    objects.push_back(Quad("black", MetaMaterial(ColorRGBA(1, 1, 1, 1), ColorRGBA(3.0f, 3.0f, 3.0f, 1.0f), 1 | 4), kSecond));
    std::vector<uint8_t> emission(size_t(kSize) * kSize * 8, 0xEE);
    ASSERT_TRUE(ExtractEmission(kSize, kSize, objects, emission.data(), 0, 0, GIMetaRealtimeEmission, false, nullptr));
    const auto channel = [&](int32_t x, int32_t y, int c) {
        uint16_t half;
        memcpy(&half, &emission[(size_t(y) * kSize + size_t(x)) * 8 + size_t(c) * 2], 2);
        return Geo::HalfToFloat(half);
    };
    int inside = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const int a = Coverage(kFirst, x, y, kSize), b = Coverage(kSecond, x, y, kSize);
            if (a == 1)
            {
                ++inside;
                EXPECT_EQ(channel(x, y, 0), 2.5f) << x << "," << y;
                EXPECT_EQ(channel(x, y, 1), 0.5f) << x << "," << y;
                EXPECT_EQ(channel(x, y, 2), 1.25f) << x << "," << y;
                EXPECT_EQ(channel(x, y, 3), 1.0f) << x << "," << y;
            }
            else if (a == 0 && (b == 1 || b == 0))
            {
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(channel(x, y, c), 0.0f) << x << "," << y << " channel " << c;
            }
        }
    EXPECT_GT(inside, 50);
}

TEST_F(GIMetaPassGLTest, AnEmptySlotWithoutAUsableDefaultIsLoggedAndDrawsNothing)
{
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    GIMetaObject quad = Quad("empty slot", MetaMaterial(ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 1), 0), kFirst);
    static_cast<MeshRenderer*>(FindMeshRenderer(quad.instanceID))->SetMaterialID(0, 0);
    objects.push_back(quad);
    std::vector<uint8_t> albedo(size_t(kSize) * kSize * 4, 0xEE);
    test::ConsoleCapture console(true);
    ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, albedo.data(), 0, 0, GIMetaAlbedo, false, nullptr));
    const std::string line = "GI: material 'N/A' does not have Meta pass, and could not find default material. Object 'empty slot' will not "
                             "be affecting GI.\n";
    const std::string text = console.Text();
    // Once for each of the two draws (the second in wireframe).
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find(line, text.find(line) + 1), std::string::npos) << text;
    for (uint8_t byte : albedo)
        ASSERT_EQ(byte, 0);
}
TEST_F(GIMetaPassGLTest, AMetaPassThatCannotBeSetUpIsLoggedWithTheObjectAndTheOthersAreDrawn)
{
    test::ScenePassDesc broken;
    broken.program = test::KitVersionLine(Level()) + "#ifdef VERTEX\nvoid main() { this does not compile }\n#endif\n";
    broken.lightMode = "META";
    Shader& shader = MakeShader("Test/GIBrokenMeta", {broken});
    Material& material = MakeMaterial(shader, ColorRGBA(1, 1, 1, 1));
    material.SetName("Broken Meta");
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    objects.push_back(Quad("broken", material, kFirst));
    objects.push_back(Quad("fine", MetaMaterial(ColorRGBA(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f), ColorRGBA(0, 0, 0, 1), 0), kSecond));
    std::vector<uint8_t> albedo(size_t(kSize) * kSize * 4, 0xEE);
    test::LogCapture log;
    ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, albedo.data(), 0, 0, GIMetaAlbedo, false, nullptr));
    EXPECT_TRUE(log.ContainsFor("GI: Setting up material 'Broken Meta' failed. Does your shader have compilation errors? Object 'broken' will "
                                "not be affecting GI.",
                                objects[0].instanceID))
        << ::testing::PrintToString(log.Messages());
    int drawn = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            if (Coverage(kSecond, x, y, kSize) == 1)
                drawn += albedo[(size_t(y) * kSize + size_t(x)) * 4] == 51 ? 1 : 0;
    EXPECT_GT(drawn, 50) << "the other object is drawn";
}

// A terrain draws through the terrain module: its material template's meta pass over its GI quad
// mesh at the entry's rectangle, the template's "_MainTex" placed at the entry's chunk of the
// terrain's texture space while it draws (the pass writes the scale's x and the offset as its
// albedo: 0.6, 0.2, 0.4 make bytes 153, 51, 102) and put back to the whole space afterwards.
// Without the module's template the terrain draws nothing.
TEST_F(GIMetaPassGLTest, ATerrainDrawsItsTemplateAtItsChunkThroughTheTerrainModule)
{
    test::ScenePassDesc pass;
    pass.program = test::KitMetaProgram(Level());
    const std::string colour = "uniform vec4 _Color;\n", albedo = "SV_Target0 = vec4(min(_Color.rgb, vec3(morix_MaxOutputValue)), 1.0);";
    ASSERT_NE(pass.program.find(colour), std::string::npos);
    ASSERT_NE(pass.program.find(albedo), std::string::npos);
    pass.program.replace(pass.program.find(colour), colour.size(), colour + "uniform vec4 _MainTex_ST;\n");
    pass.program.replace(pass.program.find(albedo), albedo.size(), "SV_Target0 = vec4(_MainTex_ST.x, _MainTex_ST.zw, 1.0);");
    pass.lightMode = "META";
    pass.zTest = kGfxCompareAlways;
    pass.zWrite = false;
    pass.culling = kGfxCullOff;
    Material& material = MakeMaterial(MakeShader("Test/GITerrainMeta", {pass}), ColorRGBA(1, 1, 1, 1));
    Mesh& quad = MakePolygonMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)});
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    quad.SetUV(1, uvs, 2, 4);
    test::FakeTerrain* terrain = static_cast<test::FakeTerrain*>(
        ProduceObject(&test::FakeTerrain::s_TypeRecord, &test::FakeTerrain::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(terrain, nullptr);
    terrain->quadMesh = &quad;
    GIMetaObject object;
    object.instanceID = terrain->GetInstanceID();
    object.lightmapScaleOffset[0] = kFirst.x1 - kFirst.x0;
    object.lightmapScaleOffset[1] = kFirst.y1 - kFirst.y0;
    object.lightmapScaleOffset[2] = kFirst.x0;
    object.lightmapScaleOffset[3] = kFirst.y0;
    object.terrainTextureScale[0] = object.terrainTextureScale[1] = 0.6f;
    object.terrainTextureOffset[0] = 0.2f;
    object.terrainTextureOffset[1] = 0.4f;
    dynamic_array<GIMetaObject> objects(kMemTempAlloc);
    objects.push_back(object);
    std::vector<uint8_t> image(size_t(kSize) * kSize * 4, 0xEE);
    {
        test::FakeTerrainModule module;
        ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, image.data(), 0, 0, GIMetaAlbedo, false, nullptr));
        for (uint8_t byte : image)
            ASSERT_EQ(byte, 0) << "no template, nothing drawn";
        terrain->materialTemplate = &material;
        ASSERT_TRUE(ExtractAlbedo(kSize, kSize, objects, image.data(), 0, 0, GIMetaAlbedo, false, nullptr));
    }
    int inside = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const uint8_t* texel = &image[(size_t(y) * kSize + size_t(x)) * 4];
            const int coverage = Coverage(kFirst, x, y, kSize);
            if (coverage == 1)
            {
                ++inside;
                EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{153, 51, 102, 255})) << x << "," << y;
            }
            else if (coverage == 0)
            {
                EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{0, 0, 0, 0})) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(material.GetTextureScaleOffset(FastPropertyName("_MainTex")), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)) << "put back";
    Object::Delete(terrain);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
