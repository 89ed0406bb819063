// A flat terrain quad drawn on the OpenGL device (llvmpipe, 128 x 128) with the pass materials
// that the terrain's material set makes from the built-in terrain shaders of each family: solid
// colour layers, painted alphamaps, a directional light and flat ambient, in gamma and in linear
// colour space. The add-pass and
// base-map shaders are found through the first pass's "AddPassShader" and "BaseMapShader"
// dependencies alone (they are not listed by name). The picture comes from
// Tests/Fixtures/splat_blend_reference.py, a NumPy blend of the layer colours by the bilinearly
// sampled weights, lit per pass; tolerance 2 / 255 (the sampler's fixed-point weights). Negative
// control: the picture of the unpainted weights is another. Drawn directly and through the
// render thread's recording client.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/TerrainData.h"
#include "Tools/BuiltinShaders/TerrainShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kImageSize = 128;
constexpr int kAlphamapResolution = 32;

struct Layer
{
    ColorRGBA32 color;
    // A normal-map texel (xyz * 2 - 1), or none.
    bool hasNormal = false;
    ColorRGBA32 normal = {127, 127, 255, 255};
    // RGB24 (its alpha samples as 1) or RGBA32.
    bool withoutAlpha = false;
    float metallic = 0.0f;
    float smoothness = 0.0f;
};

struct SplatRow
{
    const char* name;
    TerrainShaderFamily family;
    std::vector<Layer> layers;
    // The legacy specular colour and shininess (the Specular family's "_SpecColor" and "_Shininess").
    ColorRGBA32 specular = {0, 0, 0, 0};
    float shininess = 0.0f;
    // Linear colour space, the layer textures sRGB.
    bool linear = false;
};

// The material type that names a family's shaders.
int32_t MaterialTypeOf(TerrainShaderFamily family)
{
    return family == TerrainShaderFamily::kStandard ? 0 : family == TerrainShaderFamily::kDiffuse ? 1 : 2;
}

const ColorRGBA kLightColor(0.6f, 0.55f, 0.5f, 1.0f);
const ColorRGBA kAmbient(0.3f, 0.35f, 0.4f, 1.0f);

class SplatShadersGLTest : public test::GLSceneTest
{
protected:
    SplatShadersGLTest() : GLSceneTest(kImageSize, kImageSize) {}

    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before any shader, texture or layout is made, so that all of them are the client's.
        if (m_ThroughRenderThread)
            StartRenderThreadClient();
        CreatePredefinedVertexLayouts();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // The far terrain's "Diffuse" is the game's; the specular base map shader stands in.
        ShaderAssetDesc diffuse = MakeTerrainSpecularBaseShaderAsset();
        diffuse.name = "Legacy Shaders/Diffuse";
        diffuse.parsedForm.m_Name = diffuse.name.c_str();
        Shader& legacyDiffuse = Own(test::LoadStoredShader(diffuse));
        ShaderAssetDesc specularBase = MakeTerrainSpecularBaseShaderAsset();
        Shader& specularBaseShader = Own(test::LoadStoredShader(specularBase));
        for (TerrainShaderFamily family : {TerrainShaderFamily::kStandard, TerrainShaderFamily::kDiffuse, TerrainShaderFamily::kSpecular})
        {
            ShaderAssetDesc first = MakeTerrainFirstPassShaderAsset(family);
            ShaderAssetDesc add = MakeTerrainAddPassShaderAsset(family);
            Shaders& shaders = m_Shaders[int(family)];
            shaders.firstPass = &Own(test::LoadStoredShader(first));
            shaders.addPass = &Own(test::LoadStoredShader(add));
            shaders.base = family == TerrainShaderFamily::kSpecular ? &specularBaseShader : &legacyDiffuse;
            // What the asset builder makes of the named dependencies: references to the shaders
            // (the load, before them, logs that the first pass's are missing).
            shaders.firstPass->GetDependencies().push_back(PPtr<Shader>(shaders.addPass));
            shaders.firstPass->GetDependencies().push_back(PPtr<Shader>(shaders.base));
            m_Mapper->AddShaderWithName(String(first.name.c_str()), shaders.firstPass->GetInstanceID());
        }
    }
    void TearDown() override
    {
        m_Set.DestroyMaterials();
        DestroyMadeGameObjects();
        ResetPredefinedVertexLayouts();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindInInstanceIDMap(*it, true))
                Object::Delete(object);
        m_Objects.clear();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_ThroughRenderThread)
        {
            // What the client made goes while its render thread still runs.
            ProcessDeferredReleases();
            ProcessDeferredReleases();
            StopRenderThreadClient();
        }
        test::GLSceneTest::TearDown();
    }

    // The frame, directly or through the client (read back once the render thread drew it).
    test::GLTestImage Draw()
    {
        if (!m_ThroughRenderThread)
            return RenderAndReadBack();
        GfxDeviceClient& client = *static_cast<GfxDeviceClient*>(CurrentGfxDevice());
        RenderCameras(GetCameraManager(), 0, nullptr);
        if (client.IsInsideFrame())
            client.EndFrame();
        test::GLTestImage image(Width(), Height());
        EXPECT_TRUE(client.CaptureScreenshot(RectInt{0, 0, Width(), Height()}, image.Bytes().data()));
        client.SetDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
        return image;
    }

    // Each row drawn in a scene of its own against its reference.
    void ExpectRows(const std::vector<SplatRow>& rows);

    // Objects of the test's own, deleted (in reverse) before the device's client stops.
    Shader& Own(Shader* shader)
    {
        m_Objects.push_back(shader->GetInstanceID());
        return *shader;
    }

    template<class T>
    T& Produce()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    Texture2D& SolidTexture(ColorRGBA32 color, bool withoutAlpha = false, bool sRGB = false)
    {
        Texture2D& texture = Produce<Texture2D>();
        texture.Reset();
        texture.InitTexture(4, 4, withoutAlpha ? kTexFormatRGB24 : kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0);
        if (sRGB)
            texture.SetStoredColorSpace(1);
        const std::vector<ColorRGBA32> texels(16, color);
        texture.SetPixels32(0, texels.data(), 16);
        texture.Apply(false, false);
        return texture;
    }

    // The quad from (-1, 0, -1) to (1, 0, 1), facing up, texture coordinate 0 over it.
    Mesh& MakeQuad()
    {
        Mesh& mesh = Produce<Mesh>();
        const Vector3f positions[] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
        const Vector3f normals[] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        const Vector2f uvs[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // Clockwise seen from above: front faces for the camera looking down.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        mesh.ResizeVertices(4, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0);
        mesh.SetVertices(positions, 4);
        mesh.SetNormals(normals, 4);
        mesh.SetUVVector2(0, uvs, 4);
        mesh.SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh.SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
        mesh.RecalculateBounds();
        return mesh;
    }

    // Layer l's weight at texel (column, row): smooth waves that differ per layer, normalised to
    // sum to 255 (the painting tools' rule), the remainder on the layer with the largest share.
    static std::vector<uint8_t> PaintedWeights(int layers)
    {
        std::vector<uint8_t> bytes(size_t(kAlphamapResolution * kAlphamapResolution * layers));
        for (int row = 0; row < kAlphamapResolution; ++row)
            for (int column = 0; column < kAlphamapResolution; ++column)
            {
                std::vector<double> raw(static_cast<size_t>(layers), 0.0);
                double sum = 0.0;
                for (int l = 0; l < layers; ++l)
                {
                    raw[size_t(l)] = 1.0 + std::sin(0.37 * (l + 1) * column + 0.21 * row + l) * std::cos(0.29 * row - 0.5 * l);
                    sum += raw[size_t(l)];
                }
                int given = 0, largest = 0;
                uint8_t* texel = &bytes[size_t((row * kAlphamapResolution + column) * layers)];
                for (int l = 0; l < layers; ++l)
                {
                    texel[l] = uint8_t(std::floor(255.0 * raw[size_t(l)] / sum));
                    given += texel[l];
                    largest = raw[size_t(l)] > raw[size_t(largest)] ? l : largest;
                }
                texel[largest] = uint8_t(texel[largest] + (255 - given));
            }
        return bytes;
    }

    static std::vector<uint8_t> UnpaintedWeights(int layers)
    {
        std::vector<uint8_t> bytes(size_t(kAlphamapResolution * kAlphamapResolution * layers), 0);
        for (size_t texel = 0; texel < size_t(kAlphamapResolution * kAlphamapResolution); ++texel)
            bytes[texel * size_t(layers)] = 255;
        return bytes;
    }

    TerrainData& MakeData(const SplatRow& row, const std::vector<uint8_t>& weights)
    {
        TerrainData& data = Produce<TerrainData>();
        data.GetHeightmap().SetResolution(33);
        data.GetHeightmap().SetSize(Vector3f(2.0f, 1.0f, 2.0f));
        SplatDatabase& splats = data.GetSplatDatabase();
        splats.SetResolutions(kAlphamapResolution, 16);
        std::vector<SplatPrototype> prototypes(row.layers.size());
        for (size_t l = 0; l < row.layers.size(); ++l)
        {
            const Layer& layer = row.layers[l];
            prototypes[l].texture = PPtr<Texture2D>(&SolidTexture(layer.color, layer.withoutAlpha, row.linear));
            prototypes[l].specularMetallic.w = layer.metallic;
            prototypes[l].smoothness = layer.smoothness;
            if (row.layers[l].hasNormal)
                prototypes[l].normalMap = PPtr<Texture2D>(&SolidTexture(row.layers[l].normal));
            prototypes[l].tileSize = Vector2f(0.5f + 0.25f * float(l), 0.75f);
        }
        splats.SetSplatPrototypes(prototypes.data(), prototypes.size());
        for (const PPtr<Texture2D>& map : splats.GetAlphaTextures())
            m_Objects.push_back(map.GetInstanceID());
        std::vector<float> floats(weights.size());
        for (size_t k = 0; k < weights.size(); ++k)
            floats[k] = float(weights[k]) / 255.0f;
        splats.SetAlphamaps(0, 0, kAlphamapResolution, kAlphamapResolution, floats.data());
        return data;
    }

    std::string Description(const SplatRow& row, const std::vector<uint8_t>& weights, const Vector3f& towardsLight) const
    {
        std::ostringstream out;
        out.precision(9);
        out << kImageSize << ' ' << kImageSize << ' ' << kAlphamapResolution << ' ' << row.layers.size() << '\n';
        out << towardsLight.x << ' ' << towardsLight.y << ' ' << towardsLight.z << ' ' << kLightColor.r << ' ' << kLightColor.g << ' '
            << kLightColor.b << ' ' << kAmbient.r << ' ' << kAmbient.g << ' ' << kAmbient.b << ' ' << int(row.family) << " 0 5 0 "
            << row.specular.r / 255.0 << ' ' << row.specular.g / 255.0 << ' ' << row.specular.b / 255.0 << ' ' << row.shininess << ' '
            << (row.linear ? 1 : 0) << '\n';
        for (const Layer& layer : row.layers)
        {
            // The smoothness a layer's texture with alpha carries is its alpha: the pass writes 1.
            const float smoothness = layer.withoutAlpha ? layer.smoothness : 1.0f;
            out << int(layer.color.r) << ' ' << int(layer.color.g) << ' ' << int(layer.color.b) << ' '
                << (layer.withoutAlpha ? 255 : int(layer.color.a)) << ' ' << (layer.hasNormal ? 1 : 0) << ' ' << int(layer.normal.r) << ' '
                << int(layer.normal.g) << ' ' << int(layer.normal.b) << ' ' << layer.metallic << ' ' << smoothness << '\n';
        }
        for (size_t k = 0; k < weights.size(); ++k)
            out << int(weights[k]) << ((k + 1) % 16 == 0 ? '\n' : ' ');
        return out.str();
    }

    // Drawn through the recording client of the render thread (set by the constructor).
    bool m_ThroughRenderThread = false;
    SplatMaterialSet m_Set;
    std::vector<InstanceID> m_Objects;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    struct Shaders
    {
        Shader* firstPass = nullptr;
        Shader* addPass = nullptr;
        Shader* base = nullptr;
    };
    Shaders m_Shaders[3];
};

std::vector<SplatRow> AllRows()
{
    const Layer rust{{200, 60, 30, 255}}, sky{{40, 110, 230, 255}}, moss{{70, 170, 50, 255}}, sand{{230, 210, 150, 255}};
    const Layer ash{{120, 120, 130, 255}}, plum{{150, 40, 160, 255}};
    // A tilted normal on the first layer: towards -z (the light's side) and +x.
    const Layer tilted{{200, 60, 30, 255}, true, {170, 127, 90, 255}};
    const Layer tiltedAsh{{120, 120, 130, 255}, true, {90, 160, 230, 255}};
    // Standard layers: metal and smoothness from the prototype (RGB24) or the texel's alpha.
    const Layer metal{{210, 180, 90, 255}, false, {127, 127, 255, 255}, true, 0.8f, 0.35f};
    const Layer glossy{{60, 90, 200, 110}, false, {127, 127, 255, 255}, false, 0.1f, 0.9f};
    const Layer rough{{90, 150, 70, 255}, false, {127, 127, 255, 255}, true, 0.0f, 0.2f};
    // Specular layers: the gloss is the texel's alpha.
    const Layer shiny{{200, 60, 30, 230}}, dull{{40, 110, 230, 40}};
    return {
        {"two layers, one pass", TerrainShaderFamily::kDiffuse, {rust, sky}},
        {"six layers, first and add pass", TerrainShaderFamily::kDiffuse, {rust, sky, moss, sand, ash, plum}},
        {"a normal-mapped layer lights by its normal", TerrainShaderFamily::kDiffuse, {tilted, sky}},
        {"a normal map in the add pass only", TerrainShaderFamily::kDiffuse, {rust, sky, moss, sand, tiltedAsh, plum}},
        {"standard: metallic and smoothness", TerrainShaderFamily::kStandard, {metal, glossy, rough, sand, tiltedAsh}},
        {"specular: legacy colour and shininess", TerrainShaderFamily::kSpecular, {shiny, dull, tilted}, {200, 180, 160, 255}, 0.1f},
        {"linear colour space: sRGB layers, linear lights",
         TerrainShaderFamily::kDiffuse,
         {rust, sky, moss, sand, tiltedAsh, plum},
         {0, 0, 0, 0},
         0.0f,
         true},
    };
}

void SplatShadersGLTest::ExpectRows(const std::vector<SplatRow>& rows)
{
    Mesh& quad = MakeQuad();
    for (const SplatRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const test::ScopedColorSpace space(row.linear ? kColorSpaceLinear : kColorSpaceGamma);
        Camera& camera =
            MakeCamera(Vector3f(0.0f, 5.0f, 0.0f), Quaternionf(std::sin(float(M_PI) / 4.0f), 0.0f, 0.0f, std::cos(float(M_PI) / 4.0f)),
                       ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(30.0f);
        // Pitched 50 degrees down, then turned 30 degrees about y.
        const float pitch = 50.0f * float(M_PI) / 180.0f, yaw = 30.0f * float(M_PI) / 180.0f;
        const Quaternionf rotation = Quaternionf(0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f)) *
                                     Quaternionf(std::sin(pitch / 2.0f), 0.0f, 0.0f, std::cos(pitch / 2.0f));
        MakeDirectionalLight(rotation, kLightColor);
        const Vector3f towardsLight = -(rotation * Vector3f(0.0f, 0.0f, 1.0f));
        InstallFlatAmbient(kAmbient);
        const int layers = int(row.layers.size());
        const std::vector<uint8_t> weights = PaintedWeights(layers);
        TerrainData& data = MakeData(row, weights);
        const Shaders& shaders = m_Shaders[int(row.family)];
        m_Set.UpdateMaterials(&data, nullptr, GetSplatShaderNames(MaterialTypeOf(row.family)), row.specular, row.shininess);
        ASSERT_EQ(m_Set.GetFirstPassShader(), shaders.firstPass);
        ASSERT_EQ(m_Set.GetAddPassShader(), shaders.addPass) << "found through the dependency";
        ASSERT_EQ(m_Set.GetBaseMapShader(), shaders.base) << "found through the dependency";
        dynamic_array<Material*> passes(kMemTempAlloc);
        m_Set.CollectSplatMaterials(passes);
        ASSERT_EQ(int(passes.size()), (layers + 3) / 4);
        for (Material* pass : passes)
            MakeRenderer("Terrain", quad, *pass, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
        test::GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("splat_blend_reference.py", Description(row, weights, towardsLight), expected));
        const test::GLTestImage actual = Draw();
        EXPECT_TRUE(Matches(actual, expected, 2));
        test::GLTestImage unpainted;
        ASSERT_TRUE(RunSceneReference("splat_blend_reference.py", Description(row, UnpaintedWeights(layers), towardsLight), unpainted));
        EXPECT_GT(test::DifferingPixels(actual, unpainted, 2), kImageSize * kImageSize / 2) << "the weights must show";
        // The next row draws a scene of its own.
        ClearScene();
        m_Set.DestroyMaterials();
    }
}

TEST_F(SplatShadersGLTest, PassesBlendTheLayerColoursByThePaintedWeights) { ExpectRows(AllRows()); }

class SplatShadersThreadedGLTest : public SplatShadersGLTest
{
protected:
    SplatShadersThreadedGLTest() { m_ThroughRenderThread = true; }
};

// Through the threaded device: the first and add passes, in gamma and linear space.
TEST_F(SplatShadersThreadedGLTest, PassesBlendTheSameThroughTheRenderThread)
{
    const std::vector<SplatRow> rows = AllRows();
    ExpectRows({rows[1], rows.back()});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
