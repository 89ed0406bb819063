#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"
#include "Modules/Wind/WindZone.h"
#include "Tools/BuiltinShaders/TerrainShaders.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Terrain/TerrainEntry.h"
#include "Tools/SampleGame/Scenes/Terrain/TerrainShaders.h"

namespace morix
{
namespace TerrainLevel
{
// The scene's shaders in the shared assets, each found by its name: the cone trees' and their
// imposters', the terrain engine's billboard-tree and waving-grass shaders, and the built-in
// Diffuse splat passes the terrain's material type names.
constexpr int64_t kTreeShaderPathID = 330;
constexpr int64_t kTreeImposterShaderPathID = 331;
constexpr int64_t kBillboardTreeShaderPathID = 332;
constexpr int64_t kSplatFirstPassShaderPathID = 333;
constexpr int64_t kSplatAddPassShaderPathID = 334;
// The detail renderer's three shaders, in render-mode order: the grass shader under each name.
constexpr int64_t kFirstDetailShaderPathID = 335;
constexpr const char* kDetailShaderNames[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                               "Hidden/TerrainEngine/Details/Vertexlit", kWavingGrassShaderName};
// The terrain's material type: the built-in Diffuse splat family.
constexpr int32_t kDiffuseMaterialType = 1;

// A shader made with references to the shared assets' shaders its dependencies and fallback
// name, which a baked shader finds only among them.
template<class MakeAsset>
SharedAssets::MakeShader WithDependencies(MakeAsset make, std::vector<int64_t> pathIDs)
{
    return [make, pathIDs] {
        ShaderAssetDesc shader = make();
        for (int64_t pathID : pathIDs)
            shader.dependencies.push_back({0, pathID});
        return shader;
    };
}

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kTreeShaderPathID, WithDependencies(&MakeSampleTreeShaderAsset, {kTreeImposterShaderPathID}), kSampleTreeShaderName);
    shared.AddShader(kTreeImposterShaderPathID, &MakeSampleTreeImposterShaderAsset, kSampleTreeImposterShaderName);
    shared.AddShader(kBillboardTreeShaderPathID, &MakeBillboardTreeShaderAsset, kBillboardTreeShaderName);
    for (int32_t mode = 0; mode < 3; ++mode)
        shared.AddShader(
            kFirstDetailShaderPathID + mode, [mode] { return MakeWavingGrassShaderAsset(kDetailShaderNames[mode]); },
            kDetailShaderNames[mode]);
    shared.AddShader(kSplatFirstPassShaderPathID,
                     WithDependencies([] { return MakeTerrainFirstPassShaderAsset(TerrainShaderFamily::kDiffuse); },
                                      {kSplatAddPassShaderPathID, kDiffuseShaderPathID}),
                     GetTerrainFirstPassShaderName(TerrainShaderFamily::kDiffuse));
    shared.AddShader(
        kSplatAddPassShaderPathID, [] { return MakeTerrainAddPassShaderAsset(TerrainShaderFamily::kDiffuse); },
        GetTerrainAddPassShaderName(TerrainShaderFamily::kDiffuse));
}

void AddScripts(ListedLevel& level) { level.AddScript("SampleTerrainProbe", "terrain scene's probe"); }

// The engine's records of the terrain the builder makes along the way (the tree prototypes', the
// component's splat materials) look for shaders by name, which the builder's stand-ins of the
// shared assets' shaders do not carry: the player makes them again at load. While one of these
// lives their complaints stay off the builder's output, which holds no warning of a sound game.
class QuietConsole
{
public:
    QuietConsole() : m_Previous(GetConsoleHook())
    {
        SetConsoleHook([](ConsoleKind, const char*, va_list) { return false; });
    }
    ~QuietConsole() { SetConsoleHook(m_Previous); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    ConsoleHook m_Previous;
};

uint8_t Unorm(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

// A 4 x 4 texture of one colour, bilinear, repeating, in the game's colour space.
Texture2D* MakeSolidTexture(ListedLevel& level, const char* name, const ColorRGBA& color)
{
    Texture2D* texture = Make<Texture2D>();
    level.Own(*texture);
    texture->SetName(name);
    if (!texture->InitTexture(4, 4, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0) || texture->GetImageData() == nullptr)
        Fail(std::string("cannot make the terrain's texture ") + name);
    uint8_t* texels = const_cast<uint8_t*>(texture->GetImageData()->GetData());
    for (int32_t i = 0; i < 16; ++i)
    {
        texels[4 * i + 0] = Unorm(color.r);
        texels[4 * i + 1] = Unorm(color.g);
        texels[4 * i + 2] = Unorm(color.b);
        texels[4 * i + 3] = 255;
    }
    if (level.options.linearColorSpace)
        texture->SetColorSpaceMode(1);
    level.Add(*texture, std::string("the terrain's texture ") + name);
    return texture;
}

// A cone of the tree's height and base radius standing on its origin, its sides and its base.
Mesh* MakeConeMesh(ListedLevel& level, const ListedTerrainTree& tree)
{
    Mesh* mesh = Make<Mesh>();
    level.Own(*mesh);
    mesh->SetName("Cone");
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    const float slope = tree.radius / tree.height;
    for (int32_t k = 0; k < tree.sides; ++k)
    {
        const float a0 = 6.28318531f * float(k) / float(tree.sides), a1 = 6.28318531f * float(k + 1) / float(tree.sides);
        const Vector3f p0(std::cos(a0) * tree.radius, 0.0f, std::sin(a0) * tree.radius);
        const Vector3f p1(std::cos(a1) * tree.radius, 0.0f, std::sin(a1) * tree.radius);
        const float am = 0.5f * (a0 + a1);
        const Vector3f side = Normalize(Vector3f(std::cos(am), slope, std::sin(am)));
        const uint16_t first = static_cast<uint16_t>(positions.size());
        for (const Vector3f& p : {p0, Vector3f(0.0f, tree.height, 0.0f), p1, p0, p1, Vector3f(0.0f, 0.0f, 0.0f)})
            positions.push_back(p);
        for (int32_t i = 0; i < 3; ++i)
            normals.push_back(side);
        for (int32_t i = 0; i < 3; ++i)
            normals.push_back(Vector3f(0.0f, -1.0f, 0.0f));
        for (uint16_t i = 0; i < 6; ++i)
            indices.push_back(static_cast<uint16_t>(first + i));
    }
    mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh->SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
    if (!mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0))
        Fail("cannot make the terrain's cone mesh");
    level.Add(*mesh, "the terrain's cone mesh");
    return mesh;
}

// The tree prototype: an inactive game object far below the terrain with the cone and its
// flat material, whose billboard colour its imposter shows.
GameObject& MakeTreePrefab(ListedLevel& level, const ListedTerrainTree& tree)
{
    Material* material = Make<Material>();
    level.Own(*material);
    material->SetName("Cone Tree");
    material->SetShader(level.SharedShader(kTreeShaderPathID));
    MorixPropertySheet& saved = material->GetSavedProperties();
    saved.Clear();
    saved.m_Colors[FastPropertyName("_Color").GetId()] = tree.color;
    saved.m_Colors[FastPropertyName("_BillboardColor").GetId()] = tree.billboardColor;
    // Every material of a listed level carries the level's spot inner angle.
    saved.m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = level.spotInnerAngle;
    level.Add(*material, "the cone tree's material");
    GameObject* prefab = level.MakeGameObject("Cone Tree");
    prefab->SetIsActiveInternal(false);
    level.TransformOf(*prefab).SetLocalPosition(Vector3f(0.0f, -1000.0f, 0.0f));
    ListedLevel::AddMeshRenderer(*prefab, MakeConeMesh(level, tree), *material, false, false);
    return *prefab;
}

// The grid's samples from the formula, quantised here as the heightmap stores them, so that each
// value handed over is one the heightmap keeps exactly.
std::vector<float> QuantisedHeights(const ListedTerrain& listed)
{
    const int32_t n = listed.resolution;
    std::vector<float> values(size_t(n) * size_t(n));
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
        {
            const double h = listed.HeightAt(double(i) / double(n - 1), double(j) / double(n - 1));
            const double s = std::clamp(std::floor(h * double(Heightmap::kMaxHeight) + 0.5), 0.0, double(Heightmap::kMaxHeight));
            values[size_t(j) * size_t(n) + size_t(i)] = float(s / double(Heightmap::kMaxHeight));
        }
    return values;
}

// Layer 1's weight at each alphamap texel: the surface height at the texel's centre against the
// threshold, rising over the band; layer 0 takes the rest.
std::vector<float> PaintedWeights(const ListedTerrain& listed, const Heightmap& heightmap)
{
    const int32_t n = listed.alphamapResolution;
    const size_t layers = listed.layers.size();
    std::vector<float> weights(size_t(n) * size_t(n) * layers);
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
        {
            const float h = heightmap.GetInterpolatedHeight((float(i) + 0.5f) / float(n), (float(j) + 0.5f) / float(n));
            const float upper = layers < 2 ? 0.0f : std::clamp((h - listed.paintThreshold) / listed.paintBand + 0.5f, 0.0f, 1.0f);
            float* texel = &weights[(size_t(j) * size_t(n) + size_t(i)) * layers];
            texel[0] = 1.0f - upper;
            if (layers > 1)
                texel[1] = upper;
        }
    return weights;
}

TerrainData& MakeTerrainData(ListedLevel& level, const ListedTerrain& listed, GameObject& prefab)
{
    TerrainData* data = Make<TerrainData>();
    data->SetName("Terrain Data");
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(listed.resolution);
    heightmap.SetSize(listed.size);
    const std::vector<float> heights = QuantisedHeights(listed);
    heightmap.SetHeights(0, 0, listed.resolution, listed.resolution, heights.data());

    SplatDatabase& splats = data->GetSplatDatabase();
    std::vector<SplatPrototype> layers(listed.layers.size());
    for (size_t l = 0; l < layers.size(); ++l)
    {
        const std::string name = "Terrain Layer " + std::to_string(l);
        layers[l].texture = PPtr<Texture2D>::FromInstanceID(MakeSolidTexture(level, name.c_str(), listed.layers[l])->GetInstanceID());
        layers[l].tileSize = Vector2f(10.0f, 10.0f);
    }
    splats.SetSplatPrototypes(layers.data(), layers.size());
    splats.SetAlphamapResolution(listed.alphamapResolution);
    const std::vector<float> weights = PaintedWeights(listed, heightmap);
    splats.SetAlphamaps(0, 0, listed.alphamapResolution, listed.alphamapResolution, weights.data());

    TreePrototype tree;
    tree.prefab = PPtr<GameObject>::FromInstanceID(prefab.GetInstanceID());
    {
        // The prototype's record, which the player builds again at load, is built here over the
        // builder's stand-in of the tree shader, which names no billboard shader.
        const QuietConsole quiet;
        data->SetTreePrototypes(&tree, 1);
    }
    std::vector<TreeInstance> trees(listed.trees.size());
    for (size_t k = 0; k < trees.size(); ++k)
        trees[k].position = Vector3f(listed.trees[k].x, 0.0f, listed.trees[k].y);
    data->SetTreeInstances(trees.data(), trees.size());
    // Each tree stands on the surface: its stored height is the heightmap's there.
    data->GetTreeDatabase().RecalculateTreePositions();

    const ListedTerrainGrass& grass = listed.grass;
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailResolution(grass.detailResolution / grass.patchSamples, grass.patchSamples);
    DetailPrototype blade;
    blade.prototypeTexture = PPtr<Texture2D>::FromInstanceID(MakeSolidTexture(level, "Grass", grass.color)->GetInstanceID());
    blade.healthyColor = blade.dryColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    blade.minWidth = grass.width.x;
    blade.maxWidth = grass.width.y;
    blade.minHeight = grass.height.x;
    blade.maxHeight = grass.height.y;
    blade.renderMode = kDetailModeWaving;
    blade.usePrototypeMesh = 0;
    details.SetDetailPrototypes(&blade, 1);
    const int32_t cells = grass.detailResolution;
    const int32_t x0 = int32_t(std::floor(grass.rect[0] * float(cells))), y0 = int32_t(std::floor(grass.rect[1] * float(cells)));
    const int32_t x1 = int32_t(std::ceil(grass.rect[2] * float(cells))), y1 = int32_t(std::ceil(grass.rect[3] * float(cells)));
    const std::vector<int32_t> density(size_t(x1 - x0) * size_t(y1 - y0), grass.density);
    details.SetLayer(x0, y0, x1 - x0, y1 - y0, 0, density.data(), density.size());
    details.SetWavingGrassSpeed(grass.wavingSpeed);
    details.SetWavingGrassAmount(grass.wavingAmount);
    details.SetWavingGrassStrength(grass.wavingStrength);
    details.SetWavingGrassTint(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    return *data;
}

// The terrain game object (its Terrain and TerrainCollider made by the module) and what it names:
// the data, its alphamaps and the tree prefab; then the wind zone and the probe.
void AddTerrain(ListedLevel& level)
{
    const ListedTerrain& listed = *level.listed.Find<ListedTerrain>();
    GameObject& prefab = MakeTreePrefab(level, listed.tree);
    TerrainData& data = MakeTerrainData(level, listed, prefab);
    for (PPtr<Texture2D>& alphamap : data.GetSplatDatabase().GetAlphaTextures())
        if (Texture2D* map = alphamap.Get())
        {
            level.Own(*map);
            level.Add(*map, "the terrain's alphamap");
        }
    level.Own(data);
    level.Add(data, "the terrain data");

    // The builder runs no engine initialisation, which makes the terrain physics module's
    // interface (idempotent): made here, so that the terrain module adds the collider.
    CreateTerrainPhysicsInterface();
    GameObject* terrainObject = nullptr;
    Terrain* terrain = nullptr;
    {
        const QuietConsole quiet;
        terrainObject = CreateTerrainGameObject(&data);
        terrain = terrainObject != nullptr ? terrainObject->QueryComponent<Terrain>() : nullptr;
        if (terrain != nullptr)
            terrain->SetMaterialType(kDiffuseMaterialType);
    }
    if (terrainObject == nullptr)
        Fail("the terrain module made no terrain game object");
    // Written and released with the level's other objects.
    level.Own(std::shared_ptr<void>(terrainObject, [](void* object) { DeleteGameObject(static_cast<GameObject*>(object)); }));
    terrainObject->QueryTransform()->SetLocalPosition(listed.position);
    if (terrain == nullptr)
        Fail("the terrain game object has no Terrain");
    if (terrainObject->QueryComponent<TerrainCollider>() == nullptr)
        Fail("the terrain game object has no TerrainCollider");
    terrain->m_HeightmapPixelError = listed.pixelError;
    terrain->m_SplatMapDistance = 5000.0f;
    terrain->m_TreeDistance = listed.tree.distance;
    terrain->m_TreeBillboardDistance = listed.tree.billboardDistance;
    terrain->m_TreeCrossFadeLength = listed.tree.crossFade;
    terrain->m_DetailObjectDistance = listed.grass.distance;
    terrain->m_CastShadows = false;
    if (!listed.enabled)
        terrainObject->SetIsActiveInternal(false);
    level.Add(*terrainObject, "the terrain game object");
    for (int32_t i = 0; i < terrainObject->GetComponentCount(); ++i)
        level.Add(*terrainObject->GetComponentPtrAtIndex(i), "a component of the terrain game object");

    if (listed.hasWind)
    {
        GameObject* windObject = level.MakeGameObject("Wind Zone");
        level.TransformOf(*windObject).SetLocalRotation(listed.windRotation);
        WindZone* wind = Make<WindZone>();
        windObject->AppendComponentPair(wind);
        wind->m_Mode = WindZone::kDirectional;
        wind->m_WindMain = listed.windMain;
        wind->m_WindTurbulence = listed.windTurbulence;
    }

    GameObject* probeObject = level.MakeGameObject("Terrain Probe");
    MonoBehaviour* probe = level.AddBehaviour(*probeObject, "SampleTerrainProbe", "terrain scene's probe");
    std::string points;
    char number[32];
    for (const Vector2f& point : listed.probePoints)
        for (float value : {point.x, point.y})
        {
            std::snprintf(number, sizeof(number), "%.9g ", double(value));
            points += number;
        }
    std::string ray;
    for (float value : {listed.probeRay.x, listed.probeRay.y})
    {
        std::snprintf(number, sizeof(number), "%.9g ", double(value));
        ray += number;
    }
    ManagedMethodCall configure = ConfigurationCall("ConfigureTerrainProbe");
    configure.Arguments().AddObject(probe->GetInstance());
    configure.Arguments().AddInt(level.listed.frames);
    configure.Arguments().AddString(points.c_str());
    configure.Arguments().AddString(ray.c_str());
    RunConfiguration(configure, "ConfigureTerrainProbe");
}
} // namespace TerrainLevel

const SceneKindWriting kTerrainWriting = {
    .scripts = TerrainLevel::AddScripts,
    .beforeCubes = TerrainLevel::AddTerrain,
    .sharedAssets = TerrainLevel::AddShaders,
    .assembly = "MorixEngine.TerrainModule.dll",
    .otherAssemblies = {"MorixEngine.PhysicsModule.dll", "MorixEngine.WindModule.dll"},
};
} // namespace morix
