// Custom render textures drawn for real on the OpenGL device (llvmpipe, 64 x 64 textures): the
// manager's frame initialises a texture to its colour and updates it with a pass that turns each
// zone copy (six vertices, no vertex buffer) into a quad from the zone arrays and writes the
// index of the zone it came from; the texture read back holds exactly the zone rectangles,
// computed here from the zones (edges on texel boundaries), over the initialisation colour. A
// double-buffered texture whose pass adds a constant to what it reads of itself holds one step
// per frame. Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using CRT = CustomRenderTexture;

constexpr int kSize = 64;

// Zone copy gl_VertexID / 6 as two triangles of its centre and size (normalized space, no
// rotation), its primitive id taken from the float array's bit pattern.
const char* kZoneVertexStage =
    "#ifdef VERTEX\n"
    "uniform vec4 CustomRenderTextureCenters[16];\n"
    "uniform vec4 CustomRenderTextureSizesAndRotations[16];\n"
    "uniform float CustomRenderTexturePrimitiveIDs[16];\n"
    "flat out int zoneId;\n"
    "void main()\n{\n"
    "    int zone = gl_VertexID / 6;\n"
    "    vec2 corners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5));\n"
    "    vec2 p = CustomRenderTextureCenters[zone].xy + corners[gl_VertexID % 6] * CustomRenderTextureSizesAndRotations[zone].xy;\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "    zoneId = floatBitsToInt(CustomRenderTexturePrimitiveIDs[zone]);\n"
    "}\n#endif\n";

// The version line, and on desktop GLSL 1.50 the extension of floatBitsToInt.
std::string Header(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) + (level.es ? "" : "#extension GL_ARB_shader_bit_encoding : require\n");
}

// Zone i writes ((i + 1) * 64, 51, 0, 255).
std::string ZoneIdProgram(const test::GLTestLevelInfo& level)
{
    return Header(level) + kZoneVertexStage +
           "#ifdef FRAGMENT\nprecision highp float;\nflat in highp int zoneId;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = vec4(float((zoneId + 1) * 64) / 255.0, 51.0 / 255.0, 0.0, 1.0);\n}\n#endif\n";
}

// What the texture held before, plus (32, 16, 0, 0).
std::string AccumulateProgram(const test::GLTestLevelInfo& level)
{
    return Header(level) + kZoneVertexStage +
           "#ifdef FRAGMENT\nprecision highp float;\nflat in highp int zoneId;\nuniform sampler2D _SelfTexture2D;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = texelFetch(_SelfTexture2D, ivec2(gl_FragCoord.xy), 0) + vec4(32.0, 16.0, 0.0, 0.0) / 255.0;\n}\n"
           "#endif\n";
}

UpdateZoneInfo Zone(float cx, float cy, float sx, float sy)
{
    UpdateZoneInfo zone;
    zone.updateZoneCenter = Vector3f(cx, cy, 0.5f);
    zone.updateZoneSize = Vector3f(sx, sy, 1.0f);
    return zone;
}

// The zone's texels: those whose centres lie inside it (its edges fall on texel boundaries).
void FillZone(GLTestImage& image, const UpdateZoneInfo& zone, const GLTestColor& color)
{
    const float left = (zone.updateZoneCenter.x - 0.5f * zone.updateZoneSize.x) * float(image.GetWidth());
    const float right = (zone.updateZoneCenter.x + 0.5f * zone.updateZoneSize.x) * float(image.GetWidth());
    const float bottom = (zone.updateZoneCenter.y - 0.5f * zone.updateZoneSize.y) * float(image.GetHeight());
    const float top = (zone.updateZoneCenter.y + 0.5f * zone.updateZoneSize.y) * float(image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (float(x) + 0.5f > left && float(x) + 0.5f < right && float(y) + 0.5f > bottom && float(y) + 0.5f < top)
                image.Set(x, y, color);
}

class CustomRenderTextureGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        // A manager of this test's own.
        CustomRenderTextureManager::CleanupClass();
        CustomRenderTextureManager::InitializeClass();
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        for (CRT* texture : m_Textures)
        {
            RenderTexture* second = texture->GetSecondBuffer();
            Object::Delete(texture);
            Object::Delete(second);
        }
        m_Textures.clear();
        CustomRenderTextureManager::CleanupClass();
        CustomRenderTextureManager::InitializeClass();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        GLSceneTest::TearDown();
    }

    Material& MakeZoneMaterial(const std::string& program)
    {
        test::ScenePassDesc pass;
        pass.program = program;
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("Test/CustomRenderTextureZones", {pass});
        return MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    }

    CRT& MakeTexture(Material& material, const ColorRGBA& initColor)
    {
        auto* texture = static_cast<CRT*>(
            ProduceObject(CRT::GetStaticTypeRecord(), CRT::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        texture->AwakeFromLoad(kAwakeModeClone);
        texture->SetMaterial(material.GetInstanceID());
        texture->SetInitColor(initColor);
        texture->SetInitializationMode(CRT::UpdateMode::Once);
        return *texture;
    }

    void Frame() { CustomRenderTextureManager::Get()->FrameUpdateAt(++m_Frame, 1.0f / 60.0f, false); }

    GLTestImage ReadTexture(const RenderTexture& texture)
    {
        if (texture.GetColorSurfaceHandle() == nullptr)
        {
            ADD_FAILURE() << "the texture has no colour surface";
            return GLTestImage(kSize, kSize, GLTestColor{1, 2, 3, 4});
        }
        return ReadSurface(texture.GetColorSurfaceHandle());
    }

    std::vector<CRT*> m_Textures;
    bool m_OwnsSurfaceMap = false;
    int32_t m_Frame = 0;
};

TEST_F(CustomRenderTextureGLTest, EachZoneIsDrawnOverTheInitialisationColourWithItsOwnIndex)
{
    Material& material = MakeZoneMaterial(ZoneIdProgram(Level()));
    CRT& texture = MakeTexture(material, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    // Texels [8, 24) x [16, 48), [32, 56) x [40, 56) and [40, 48) x [4, 20): edges on texel lines.
    const UpdateZoneInfo zones[3] = {Zone(0.25f, 0.5f, 0.25f, 0.5f), Zone(0.6875f, 0.75f, 0.375f, 0.25f), Zone(0.6875f, 0.1875f, 0.125f, 0.25f)};
    texture.SetUpdateZones(zones, 3);
    Frame();

    GLTestImage expected(kSize, kSize, GLTestColor{0, 0, 255, 255});
    for (int i = 0; i < 3; ++i)
        FillZone(expected, zones[i], GLTestColor{uint8_t((i + 1) * 64), 51, 0, 255});
    EXPECT_TRUE(Matches(ReadTexture(texture), expected, 0));

    // Nothing asked: the next frame leaves it as it is.
    Frame();
    EXPECT_TRUE(Matches(ReadTexture(texture), expected, 0));
}

TEST_F(CustomRenderTextureGLTest, ZonesCrossingAnEdgeWrapToTheOtherSide)
{
    Material& material = MakeZoneMaterial(ZoneIdProgram(Level()));
    CRT& texture = MakeTexture(material, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    texture.SetWrapUpdateZones(true);
    // Texels [56, 72) x [24, 40): the part past the right edge lands in [0, 8).
    const UpdateZoneInfo zone = Zone(1.0f, 0.5f, 0.25f, 0.25f);
    texture.SetUpdateZones(&zone, 1);
    Frame();
    GLTestImage expected(kSize, kSize, GLTestColor{0, 0, 255, 255});
    FillZone(expected, zone, GLTestColor{64, 51, 0, 255});
    FillZone(expected, Zone(0.0f, 0.5f, 0.25f, 0.25f), GLTestColor{64, 51, 0, 255});
    EXPECT_TRUE(Matches(ReadTexture(texture), expected, 0));
}

TEST_F(CustomRenderTextureGLTest, ADoubleBufferedTextureReadsWhatItsLastUpdateWrote)
{
    Material& material = MakeZoneMaterial(AccumulateProgram(Level()));
    CRT& texture = MakeTexture(material, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    texture.SetDoubleBuffered(true);
    texture.SetUpdateMode(CRT::UpdateMode::EveryFrame);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // Each update copies the last result into the texture and draws the next into the second
    // buffer: after three frames the buffer holds three steps and the texture two.
    ASSERT_NE(texture.GetSecondBuffer(), nullptr);
    EXPECT_TRUE(Matches(ReadTexture(*texture.GetSecondBuffer()), GLTestImage(kSize, kSize, GLTestColor{96, 48, 0, 255}), 0));
    EXPECT_TRUE(Matches(ReadTexture(texture), GLTestImage(kSize, kSize, GLTestColor{64, 32, 0, 255}), 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
