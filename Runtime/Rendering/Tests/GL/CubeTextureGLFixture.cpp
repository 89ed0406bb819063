/*
 * Sets up the state that cube drawing needs, makes shaders and textures on request, and reads
 * faces back for comparison. Shaders made here are registered with a mapper installed for the
 * length of the test, while shaders and kept objects share one list that tear-down deletes from
 * front to back. Set-up swaps global state (the mapper's manager slot and, if absent, the surface
 * map) and tear-down puts it back, so the helpers are to be used only between the two.
 */
#include "Runtime/Rendering/Tests/GL/CubeTextureGLFixture.h"
#include "Foundation/Math/Rotations.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Drawing/CubemapFiltering.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix::test
{
// Two walls differ by 230 in at least one channel, so a small tolerance can't confuse them. No
// channel is 0 or 255, so clamping can't hide an error.
const ColorRGBA32 CubeTextureGLTest::kWallColors[6] = {ColorRGBA32(250, 20, 20, 255),  ColorRGBA32(20, 250, 20, 255),
                                                       ColorRGBA32(20, 20, 250, 255),  ColorRGBA32(250, 250, 20, 255),
                                                       ColorRGBA32(20, 250, 250, 255), ColorRGBA32(250, 20, 250, 255)};

void CubeTextureGLTest::MakeWallRoom(const Vector3f& centre)
{
    ScenePassDesc wallPass;
    wallPass.program = KitVersionLine(Level()) + KitPositionVertexStage() +
                       "#ifdef FRAGMENT\nprecision highp float;\nuniform vec4 _Color;\nout vec4 SV_Target0;\n"
                       "void main()\n{\n    SV_Target0 = _Color;\n}\n#endif\n";
    // Opposite walls share one rotation, so from the centre one of each pair is seen from behind
    // and has to be drawn from both sides.
    wallPass.culling = 0;
    Shader& shader = MakeShader("Test/Unlit", {wallPass});
    // Half the wall's width. At distance 3 a 90-degree face view spans -3 to 3, so walls reaching
    // from -4 to 4 fill it and cross at the corners without gaps.
    const float h = 4.0f;
    Mesh& wall = MakePolygonMesh({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}});
    wall.RecalculateBounds();
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float quarter = 1.57079633f;
    // The mesh lies in the XY plane: a quarter turn about Y makes it face along X, one about X
    // makes it face along Y, and the Z walls need no turn.
    const Quaternionf rotations[6] = {AxisAngleToQuaternion(Vector3f(0, 1, 0), quarter), AxisAngleToQuaternion(Vector3f(0, 1, 0), quarter),
                                      AxisAngleToQuaternion(Vector3f(1, 0, 0), quarter), AxisAngleToQuaternion(Vector3f(1, 0, 0), quarter),
                                      Quaternionf::identity(),                            Quaternionf::identity()};
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBA32& c = kWallColors[face];
        Material& material = MakeMaterial(shader, ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
        MakeRenderer(("Wall " + std::to_string(face)).c_str(), wall, material, centre + axes[face] * 3.0f, rotations[face]);
    }
}

void CubeTextureGLTest::SetUp()
{
    GLSceneTest::SetUp();
    // Returning here leaves the mapper null and the surface map not owned, which tear-down relies
    // on to skip undoing what was never done.
    if (HasFatalFailure())
        return;
    UseTemporaryTargets();
    // An already existing surface map is used as it is and is left alive by tear-down.
    m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
    if (m_OwnsSurfaceMap)
        RenderTextureSurfaceMap::Create();
    m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    m_Mapper = Produce<ScriptMapper>();
    SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
    // Done after the mapper is swapped, so that no material kept from before stands in for one
    // using this test's shaders.
    ClearBlitMaterials();
    ReleaseCubeFilterMaterials();
}

void CubeTextureGLTest::TearDown()
{
    // The cached materials go first, while the shaders they may use still exist.
    ClearBlitMaterials();
    ReleaseCubeFilterMaterials();
    for (Object* object : m_Objects)
        Object::Delete(object);
    m_Objects.clear();
    if (m_Mapper != nullptr)
    {
        // The slot gets the previous mapper back before this one is deleted, so it never points to
        // a dead object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
    }
    // The pool's textures are destroyed while the surface map still exists.
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->DestroyAll();
    if (m_OwnsSurfaceMap)
        RenderTextureSurfaceMap::Destroy();
    GLSceneTest::TearDown();
}

// Takes ownership: the caller must not delete the object. Inserting at the front also puts it
// ahead of the shaders, which are appended at the back.
Object& CubeTextureGLTest::KeepObject(Object* object)
{
    // Later objects go first: materials before their shaders.
    m_Objects.insert(m_Objects.begin(), object);
    return *object;
}

Shader& CubeTextureGLTest::MakeHiddenShader(const char* name, const std::string& program, const std::vector<const char*>& textures,
                                            TextureDimension textureDimension)
{
    ShaderPass* pass = MakeGLSLPass(GLSLProgramType(), name, program, {kGfxCompareAlways, false, kGfxCullOff});
    Shader* shader = MakeShaderOfPasses(name, {pass});
    ShaderRuntime* runtime = shader->GetRuntime();
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    for (const char* texture : textures)
    {
        // Only the dimension is filled in, so a material that sets no texture still has a default
        // of the right kind, such as a cube.
        TexturePropertyValue unset;
        unset.binding.dimension = textureDimension;
        defaults->SetTextureValue(PropertyId(texture), unset);
    }
    runtime->SetDefaultProperties(defaults);
    defaults->Release();
    runtime->ChooseSubShaders(shader);
    m_Objects.push_back(shader);
    m_Mapper->AddShader(shader);
    return *shader;
}

Shader& CubeTextureGLTest::LoadBuiltinShader(ShaderAssetDesc asset)
{
    Shader* shader = LoadStoredShader(asset);
    m_Objects.push_back(shader);
    m_Mapper->AddShader(shader);
    return *shader;
}

RenderTexture& CubeTextureGLTest::MakeRenderTexture(TextureDimension dimension, int32_t size, bool mipMaps)
{
    RenderTexture* texture = Produce<RenderTexture>();
    // Kept before creation, so a texture whose creation fails is still deleted at tear-down. The
    // failed expectation doesn't stop the test, and the texture is returned anyway.
    KeepObject(texture);
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetDimension(dimension);
    texture->SetUseMipMap(mipMaps);
    if (mipMaps)
        texture->SetAutoGenerateMips(false);
    EXPECT_TRUE(texture->Create());
    return *texture;
}

void CubeTextureGLTest::FillCube(RenderTexture& cube, const ColorRGBA& color)
{
    for (int32_t face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(&cube, 0, face);
        CurrentGfxDevice()->Clear(kGfxClearAll, color, 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
}

std::vector<ColorRGBA32> CubeTextureGLTest::ReadFace(RenderTexture& cube, int32_t face, int32_t mip)
{
    // The size halves with each mip and stops at 1: a 16-wide cube gives 4 at mip 2, and at mip 5
    // the shift gives 0, raised to 1.
    const int32_t size = std::max(1, cube.GetWidth() >> mip);
    Texture2D* read = Produce<Texture2D>();
    EXPECT_TRUE(read->InitTexture(size, size, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    // ReadPixels takes its texels from the active target, so the face and mip must be made active
    // first.
    RenderTexture::SetActive(&cube, mip, face);
    read->ReadPixels(0, 0, 0, size, size, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    // Sized and filled beforehand, so the caller gets size * size texels even when a read fails
    // and is reported.
    std::vector<ColorRGBA32> texels(size_t(size) * size, ColorRGBA32(0, 0, 0, 0));
    EXPECT_TRUE(read->GetPixels32(0, texels.data(), int32_t(texels.size())));
    Object::Delete(read);
    return texels;
}

testing::AssertionResult CubeTextureGLTest::Near(const ColorRGBA32& actual, const ColorRGBA32& expected, int tolerance)
{
    // The tolerance is inclusive and applies to each channel alone: with 1, a 190 matches 191 but
    // a 189 doesn't.
    const auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) && close(actual.a, expected.a))
        return testing::AssertionSuccess();
    // The casts make the channels print as numbers, since a stream writes byte-sized values as
    // characters.
    return testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", " << int(actual.a)
                                       << "), expected (" << int(expected.r) << ", " << int(expected.g) << ", " << int(expected.b) << ", "
                                       << int(expected.a) << ")";
}
} // namespace morix::test
