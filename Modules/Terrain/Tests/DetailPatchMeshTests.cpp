// Detail patch meshes against the NumPy model (Tests/Fixtures/detail_patch_mesh_reference.py: the
// xorshift generator, the dither table, a port of the Perlin noise, the heightmap's own model):
// every mode, one to three layers, densities 1, 0.5, 0.37 and 0, grass quads and a mesh, positions,
// normals, colours, both UV sets, tangents, indices and bounds. The model with the dither table
// transposed must disagree. Then rows with closed-form answers: counts per cell, the vertex limit,
// repeat builds, billboard bounds, and a build that would place more than was counted.
#include "Modules/Terrain/DetailDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Vector4.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DetailMeshDesc;

// The script gets ModelInput's text and its answer is read by CompareWithModel; the three must
// agree on the order of the values.
const std::string kDetailModel = std::string(MORIX_TERRAIN_FIXTURES) + "/detail_patch_mesh_reference.py";
// Build compares whole messages with this text, so a change of the engine's wording would show up
// as a count of 0 warnings.
const char* const kLimitWarning = "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
                                  "decreasing detail density or detail resolution per patch.";

// The dither table as the tests know it, row index first.
constexpr int kDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
    {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30}, {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22},
};

// A five-vertex fan over two sub-meshes; with normals when asked.
DetailMeshDesc Fan(bool normals)
{
    // Five vertices, one more than a grass quad, so an object of this mesh cannot be mistaken for
    // a quad when vertices are counted off.
    DetailMeshDesc desc;
    desc.vertices = {Vector3f(-0.4f, 0, 0.1f), Vector3f(0.4f, 0, -0.2f), Vector3f(0.3f, 0.9f, 0), Vector3f(-0.3f, 0.8f, 0.2f),
                     Vector3f(0, 1.2f, 0.05f)};
    // All five have length 1, for example 0.48, 0.6, 0.64 gives 0.2304 + 0.36 + 0.4096 = 1.
    if (normals)
        desc.normals = {Vector3f(0, 0, 1), Vector3f(0.6f, 0, 0.8f), Vector3f(0, 1, 0), Vector3f(0.48f, 0.6f, 0.64f),
                        Vector3f(0, 0.8f, -0.6f)};
    // The channels differ from each other and reach both 0 and 255, so swapped channels or a wrong
    // rounding at the ends change the result.
    desc.colors = {ColorRGBA32(200, 180, 160, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(17, 99, 201, 128), ColorRGBA32(0, 0, 0, 0),
                   ColorRGBA32(255, 1, 128, 64)};
    desc.uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1), Vector2f(0.5f, 0.25f)};
    // Three and six indices, nine per object in all; vertex 4 belongs to both sub-meshes.
    desc.subMeshes = {{0, 1, 4}, {1, 2, 4, 2, 3, 4}};
    return desc;
}

// How Prepare fills a layer's cells. The random kinds draw from the generator that made the
// heights, so the counts depend on the seed and on the layers filled before.
enum class Counts
{
    kRandom, // 0 .. max, about a third of the cells 0
    kHigh,   // 128 .. 255
    // A patch of 16 x 16 cells has exactly 256 of them, so there each byte value occurs once.
    kLadder, // cell i holds i mod 256
};

// One layer entry of the patch under test, in the order in which it is appended to the patch.
struct LayerDesc
{
    // May name a prototype that does not exist; one case uses 9 with a single prototype.
    int32_t index;
    Counts counts;
    // Read for kRandom alone. It must not pass 255, because counts are stored as bytes.
    int32_t max;
};

// The settings Prepare turns into a DetailPrototype. With mesh set it uses the Fan object,
// otherwise a textured quad, for which normals has no effect.
struct PrototypeDesc
{
    bool mesh;
    bool normals;
    DetailRenderMode mode;
    float minWidth, maxWidth, minHeight, maxHeight, spread;
    ColorRGBA healthy, dry;
};

// One build to compare: the grid, the patch at (px, py), its layers, and the mode and density
// asked for. Both px and py must be below count, since Prepare indexes the patch array with them
// unchecked.
struct ModelCase
{
    const char* name;
    int32_t count, samples, px, py;
    std::vector<PrototypeDesc> prototypes;
    std::vector<LayerDesc> layers;
    // The mode to build, which need not be that of each prototype: the lit case also carries a
    // billboard layer that must stay out of the mesh.
    DetailRenderMode mode;
    float density;
};

// GoogleTest finds this through argument-dependent lookup and prints the name instead of the
// struct's raw bytes.
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

const ColorRGBA kHealthy(0.26f, 0.98f, 0.16f, 1.0f), kDry(0.8f, 0.74f, 0.1f, 0.9f);
const PrototypeDesc kGrass = {false, false, kDetailModeBillboard, 1.0f, 2.0f, 1.0f, 2.0f, 10.0f, kHealthy, kDry};
// Settings where the noise strays past both ends: colours clamp, sizes fall under the minimum.
const PrototypeDesc kWideGrass = {false,
                                  false,
                                  kDetailModeBillboard,
                                  0.5f,
                                  3.0f,
                                  0.2f,
                                  1.5f,
                                  0.37f,
                                  ColorRGBA(1.2f, 0.3f, 0.0f, 1.0f),
                                  ColorRGBA(-0.2f, 0.9f, 0.5f, 0.2f)};

// Works on a copy, so the shared constants stay as they are. The flags mesh and normals are
// overwritten too: leaving out the defaults makes a mesh prototype a grass one.
PrototypeDesc With(PrototypeDesc p, DetailRenderMode mode, bool mesh = false, bool normals = false)
{
    p.mode = mode;
    p.mesh = mesh;
    p.normals = normals;
    return p;
}

// Builds patch meshes from generated terrain data and describes the same data to the model.
// Prepare, or the test itself, must set data before Build or ModelInput is called, as both read
// the live database.
class DetailPatchMeshTest : public test::DetailTestBase
{
protected:
    // Tests with several rounds call this at the end of each one and GoogleTest calls it once more
    // afterwards. Emptying the list and nulling data keeps the later run from destroying the same
    // objects again.
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            DestroyObjectImmediate(mesh);
        meshes.clear();
        if (data != nullptr)
            data->GetDetailDatabase().DestroyAtlas();
        data = nullptr;
        test::DetailTestBase::TearDown();
    }

    // Terrain data of 33 x 33 random heights over (12, 7, 9), with the case's grid, prototypes
    // and patch.
    DetailDatabase& Prepare(const ModelCase& c, uint32_t seed)
    {
        data = MakeTerrainData(33);
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetSize(Vector3f(12.0f, 7.0f, 9.0f));
        std::mt19937 random(seed);
        std::vector<float> heights(33 * 33);
        // The remainder is 0 to 32766, so heights cover 0 to 1 with both ends included. The
        // sequence of mt19937 is fixed by the C++ standard, so a seed gives the same terrain with
        // every standard library.
        for (float& h : heights)
            h = float(random() % 32767) / 32766.0f;
        heightmap.SetHeights(0, 0, 33, 33, heights.data());
        DetailDatabase& details = data->GetDetailDatabase();
        std::vector<DetailPrototype> list;
        for (const PrototypeDesc& desc : c.prototypes)
        {
            DetailPrototype p;
            // Grass textures are 8 texels wide plus 8 for each earlier prototype (8, 16, 24), so
            // two grass prototypes never have textures of equal size in the atlas.
            if (desc.mesh)
            {
                const std::vector<InstanceID> material = {MakeMaterial(MakeTexture(4, 4, ColorRGBA32(9, 9, 9, 9)))->GetInstanceID()};
                p = MeshPrototype(MakePrototypeObject(MakeMesh(Fan(desc.normals)), &material), desc.mode);
            }
            else
                p = GrassPrototype(MakeTexture(8 + 8 * int32_t(list.size()), 8, ColorRGBA32(100, 200, 50, 255)), desc.mode);
            p.minWidth = desc.minWidth;
            p.maxWidth = desc.maxWidth;
            p.minHeight = desc.minHeight;
            p.maxHeight = desc.maxHeight;
            p.noiseSpread = desc.spread;
            p.healthyColor = desc.healthy;
            p.dryColor = desc.dry;
            list.push_back(p);
        }
        details.SetDetailPrototypes(list.data(), list.size());
        details.SetDetailResolution(c.count, c.samples);
        // Taken only after the resolution is set, because that call rebuilds the patch array.
        // Patches run along x first: in a grid of 4, patch (2, 3) is element 2 + 3 * 4 = 14.
        DetailPatch& patch = details.GetPatches()[size_t(c.px + c.py * c.count)];
        const size_t block = size_t(c.samples) * size_t(c.samples);
        // The layers are written straight into the patch, not through SetLayer, which refuses an
        // index without a prototype. Indices and blocks are appended together, so block k belongs
        // to layerIndices[k].
        for (const LayerDesc& layer : c.layers)
        {
            patch.layerIndices.push_back(uint8_t(layer.index));
            for (size_t i = 0; i < block; ++i)
            {
                uint32_t n = 0;
                // A cell takes one draw when the first is divisible by 3 and two otherwise. The
                // second can give 0 as well, so slightly more than a third of the cells are empty.
                if (layer.counts == Counts::kRandom)
                    n = random() % 3 == 0 ? 0 : random() % uint32_t(layer.max + 1);
                else if (layer.counts == Counts::kHigh)
                    n = 128 + random() % 128;
                else
                    n = uint32_t(i % 256);
                patch.numberOfObjects.push_back(uint8_t(n));
            }
        }
        return details;
    }

    // The model's input: the stored heights, the grid, the size, every prototype's cache, the
    // patch and what to build.
    std::string ModelInput(const ModelCase& c, DetailRenderMode mode, float density)
    {
        // Whitespace-separated text in a fixed order. Lists of varying length are preceded by
        // their count, apart from the heights and cell counts, whose numbers follow from the
        // levels and the grid.
        std::ostringstream in;
        // Nine significant digits are enough to bring any float back unchanged, so the model
        // starts from exactly the engine's values.
        in.precision(9);
        const Heightmap& heightmap = data->GetHeightmap();
        const Vector3f scale = heightmap.GetScale();
        in << "map " << heightmap.GetLevels() << " " << scale.x << " " << scale.y << " " << scale.z << "\n";
        // The stored 16-bit heights, not the floats given to SetHeights, so rounding on the way in
        // cannot count as a difference.
        for (int16_t h : heightmap.GetHeights())
            in << h << " ";
        in << "\ngrid " << c.count << " " << c.samples << "\nsize 12 7 9\n";
        // The prototypes' cached geometry is sent, not the Fan description. The comparison
        // therefore covers the patch build alone, whatever the caching step made of the source
        // mesh.
        for (const DetailPrototype& p : data->GetDetailDatabase().GetDetailPrototypes())
        {
            in << "prototype " << p.renderMode << " " << p.usePrototypeMesh << " " << p.minWidth << " " << p.maxWidth << " " << p.minHeight
               << " " << p.maxHeight << " " << p.noiseSpread << " " << p.healthyColor.r << " " << p.healthyColor.g << " "
               << p.healthyColor.b << " " << p.healthyColor.a << " " << p.dryColor.r << " " << p.dryColor.g << " " << p.dryColor.b << " "
               << p.dryColor.a << " " << p.m_Vertices.size() << "\n";
            // One row joins position, UV and colour, so the three cached arrays must have equal
            // lengths. Normals come after with a count of their own.
            for (size_t k = 0; k < p.m_Vertices.size(); ++k)
                in << p.m_Vertices[k].x << " " << p.m_Vertices[k].y << " " << p.m_Vertices[k].z << " " << p.m_UVs[k].x << " "
                   << p.m_UVs[k].y << " " << int(p.m_Colors[k].r) << " " << int(p.m_Colors[k].g) << " " << int(p.m_Colors[k].b) << " "
                   << int(p.m_Colors[k].a) << "\n";
            in << p.m_Normals.size() << "\n";
            for (const Vector3f& n : p.m_Normals)
                in << n.x << " " << n.y << " " << n.z << "\n";
            in << p.m_Triangles.size() << "\n";
            for (uint16_t t : p.m_Triangles)
                in << t << " ";
            in << "\n";
        }
        const DetailPatch& patch = data->GetDetailDatabase().GetPatches()[size_t(c.px + c.py * c.count)];
        const size_t block = size_t(c.samples) * size_t(c.samples);
        in << "patch " << c.px << " " << c.py << " " << patch.layerIndices.size() << "\n";
        // Indices and counts are bytes, which a stream would print as characters; the casts to int
        // make them numbers.
        for (size_t k = 0; k < patch.layerIndices.size(); ++k)
        {
            in << int(patch.layerIndices[k]);
            for (size_t i = 0; i < block; ++i)
                in << " " << int(patch.numberOfObjects[k * block + i]);
            in << "\n";
        }
        in << "build " << int(mode) << " " << density << "\nend\n";
        return in.str();
    }

    // "" when the mesh (and the warnings logged) equal the model's answer, else the first
    // difference.
    static std::string CompareWithModel(const std::string& answer, Mesh* mesh, DetailRenderMode mode, size_t warnings)
    {
        // The answer starts either with "null" and a warning count, or with the vertex, index and
        // warning counts. Then follow one row per vertex, the indices and six bounds values. The
        // checks must read in this order, since the stream cannot go back.
        std::istringstream in(answer);
        std::string first;
        in >> first;
        if (first == "null")
        {
            // Building nothing is a proper result, so it has to match as well: the engine must
            // return null and log as many limit warnings as the model expects.
            size_t modelWarnings = 0;
            in >> modelWarnings;
            if (mesh != nullptr)
                return "the model builds nothing, the engine a mesh";
            return modelWarnings == warnings ? "" : "warnings differ";
        }
        if (mesh == nullptr)
            return "the engine builds nothing";
        // Anything but a number makes std::stoul throw, so callers that cannot rely on an answer
        // check for an empty one first.
        const uint32_t vertexCount = uint32_t(std::stoul(first));
        uint32_t indexCount = 0;
        size_t modelWarnings = 0;
        in >> indexCount >> modelWarnings;
        if (modelWarnings != warnings)
            return "warnings: model " + std::to_string(modelWarnings) + ", engine " + std::to_string(warnings);
        if (mesh->GetVertexCount() != vertexCount)
            return "vertices: model " + std::to_string(vertexCount) + ", engine " + std::to_string(mesh->GetVertexCount());
        const bool billboard = mode == kDetailModeBillboard;
        // The two masks differ by a single bit (159 - 31 = 128). Tangents are likewise read and
        // compared for billboards alone.
        if (mesh->GetAvailableChannels() != (billboard ? 159u : 31u))
            return "channel mask " + std::to_string(mesh->GetAvailableChannels());
        std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
        std::vector<ColorRGBA32> colors(vertexCount);
        std::vector<Vector2f> uv0(vertexCount), uv1(vertexCount);
        std::vector<Vector4f> tangents(vertexCount);
        mesh->GetVertices(positions.data());
        mesh->GetNormals(normals.data());
        mesh->GetColors32(colors.data());
        mesh->GetUVs(0, &uv0[0].x, 2);
        mesh->GetUVs(1, &uv1[0].x, 2);
        if (billboard)
            mesh->GetTangents(tangents.data());
        // The tolerance is 1e-6 up to a magnitude of 1 and grows with the value above it, so 12
        // may be off by 1.2e-5. A NaN on either side makes the comparison false and counts as a
        // difference.
        const auto close = [](float engine, float model) { return std::fabs(engine - model) <= 1e-6f * std::max(1.0f, std::fabs(model)); };
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Elements 0 to 2 are the position, 3 to 5 the normal, 6 and 7 the first UV set, 8 and
            // 9 the second, 10 to 13 the tangent. The value number in a failure message is this
            // index.
            float row[14];
            for (int k = 0; k < 6; ++k)
                in >> row[k];
            // In the text the colour stands between the normal and the UVs. It is kept as integers
            // and compared without tolerance, so a tint rounded the other way by one step fails.
            int color[4];
            for (int& b : color)
                in >> b;
            for (int k = 6; k < 10; ++k)
                in >> row[k];
            if (billboard)
                for (int k = 10; k < 14; ++k)
                    in >> row[k];
            const float engine[14] = {positions[v].x, positions[v].y, positions[v].z, normals[v].x, normals[v].y,
                                      normals[v].z,   uv0[v].x,       uv0[v].y,       uv1[v].x,     uv1[v].y,
                                      tangents[v].x,  tangents[v].y,  tangents[v].z,  tangents[v].w};
            for (int k = 0; k < (billboard ? 14 : 10); ++k)
                if (!close(engine[k], row[k]))
                    return "vertex " + std::to_string(v) + " value " + std::to_string(k) + ": engine " + std::to_string(engine[k]) +
                           ", model " + std::to_string(row[k]);
            const ColorRGBA32& c = colors[v];
            if (c.r != color[0] || c.g != color[1] || c.b != color[2] || c.a != color[3])
                return "vertex " + std::to_string(v) + " colour";
        }
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(indices, 0, false);
        if (indices.size() != indexCount)
            return "indices: model " + std::to_string(indexCount) + ", engine " + std::to_string(indices.size());
        // The order counts too: the same triangles listed in another sequence are a difference.
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            uint32_t index = 0;
            in >> index;
            if (indices[i] != index)
                return "index " + std::to_string(i);
        }
        // Centre first, then extent, which is half the size on each axis.
        float bounds[6];
        for (float& b : bounds)
            in >> b;
        const AABB& box = mesh->GetBounds();
        const float engineBounds[6] = {box.GetCenter().x, box.GetCenter().y, box.GetCenter().z,
                                       box.GetExtent().x, box.GetExtent().y, box.GetExtent().z};
        for (int k = 0; k < 6; ++k)
            if (!close(engineBounds[k], bounds[k]))
                return "bounds " + std::to_string(k);
        // Reading past the end sets the stream's fail bit, so an answer cut short is not taken for
        // agreement merely because the leftover values happened to match.
        return in.fail() ? "the model's answer is short" : "";
    }

    // Builds the case's patch and counts the limit warnings logged by that one call. The mesh is
    // kept for TearDown, so callers must not destroy it; null is returned as it is and not kept.
    Mesh* Build(const ModelCase& c, DetailRenderMode mode, float density, size_t* warnings = nullptr)
    {
        test::LogCapture capture;
        // The size must equal the one Prepare sets on the heightmap and the one ModelInput writes;
        // a change in one place needs the other two.
        Mesh* mesh = data->GetDetailDatabase().CreatePatchMesh(c.px, c.py, Vector3f(12.0f, 7.0f, 9.0f), mode, density);
        if (mesh != nullptr)
            meshes.push_back(mesh);
        if (warnings != nullptr)
        {
            *warnings = 0;
            for (const test::CapturedRecord& record : capture.Records())
                *warnings += record.message == kLimitWarning ? 1 : 0;
        }
        return mesh;
    }

    TerrainData* data = nullptr;
    std::vector<Mesh*> meshes;
};

// Other tests pick cases 4 and 5 by position, so new ones belong at the end. In the first case
// each layer has 64 cells of at least 128 quads, 32768 vertices, so two layers need at least 65536
// and pass the limit of 65000 whatever the seed.
const ModelCase kModelCases[] = {
    {"billboard grass, two layers cut at the limit",
     2,
     8,
     1,
     0,
     {kGrass, kWideGrass},
     {{0, Counts::kHigh, 0}, {1, Counts::kHigh, 0}},
     kDetailModeBillboard,
     1.0f},
    {"billboard grass, density 0.5", 4, 4, 2, 3, {kWideGrass}, {{0, Counts::kRandom, 255}}, kDetailModeBillboard, 0.5f},
    {"billboard mesh: corner offsets for four vertices",
     2,
     8,
     0,
     1,
     {With(kGrass, kDetailModeBillboard, true, true)},
     {{0, Counts::kRandom, 12}},
     kDetailModeBillboard,
     1.0f},
    {"waving mesh without normals, density 0.5",
     4,
     4,
     2,
     3,
     {With(kWideGrass, kDetailModeWaving, true, false)},
     {{0, Counts::kRandom, 40}},
     kDetailModeWaving,
     0.5f},
    {"waving grass ladder 0 .. 255, density 0.37",
     1,
     16,
     0,
     0,
     {With(kGrass, kDetailModeWaving)},
     {{0, Counts::kLadder, 0}},
     kDetailModeWaving,
     0.37f},
    {"lit: mesh, grass and a billboard layer, density 0.37",
     2,
     8,
     0,
     1,
     {With(kGrass, kDetailModeLit, true, true), With(kWideGrass, kDetailModeLit), kGrass},
     {{2, Counts::kRandom, 30}, {0, Counts::kRandom, 30}, {1, Counts::kRandom, 30}},
     kDetailModeLit,
     0.37f},
    {"a layer without prototype is skipped",
     2,
     8,
     1,
     1,
     {kGrass},
     {{9, Counts::kRandom, 30}, {0, Counts::kRandom, 30}},
     kDetailModeBillboard,
     0.5f},
    {"density 0 builds nothing", 2, 8, 1, 1, {kGrass}, {{0, Counts::kHigh, 0}}, kDetailModeBillboard, 0.0f},
    {"no layer of the mode builds nothing", 2, 8, 1, 1, {kGrass}, {{0, Counts::kHigh, 0}}, kDetailModeLit, 1.0f},
};

// WithParamInterface adds just the parameter, because testing::Test already comes in through the
// fixture; TestWithParam would bring it in a second time.
class DetailPatchMeshModelTest : public DetailPatchMeshTest, public testing::WithParamInterface<ModelCase>
{
};

TEST_P(DetailPatchMeshModelTest, MeshEqualsTheModel)
{
    const ModelCase& c = GetParam();
    // The seed follows the patch, for example 4360 + 2 * 7 + 3 = 4377 for patch (2, 3). The
    // negative control below repeats the expression to get the same heights and counts.
    Prepare(c, 4360u + uint32_t(c.px * 7 + c.py));
    size_t warnings = 0;
    Mesh* mesh = Build(c, c.mode, c.density, &warnings);
    const std::string answer = test::RunPythonFixture(kDetailModel, {}, ModelInput(c, c.mode, c.density));
    // An empty answer means the script gave no result, which must not be read as a mesh of the
    // wrong shape.
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(CompareWithModel(answer, mesh, c.mode, warnings), "");
    // Two cases expect no mesh at all; for them the comparison above has already checked
    // everything.
    if (mesh != nullptr)
    {
        EXPECT_EQ(int(mesh->GetHideFlags()), 61);
        EXPECT_NE(mesh->GetInstanceID(), 0);
        EXPECT_LE(mesh->GetVertexCount(), 65000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DetailPatchMeshModelTest, testing::ValuesIn(kModelCases),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "density 0.5" becomes "density05". Names must still differ after
                             // this, as two equal ones in a suite are an error.
                             std::string name;
                             // The cast matters for characters outside ASCII: isalnum is undefined
                             // for a negative char.
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// The negative control: the model reading the dither table the other way round disagrees. (At
// density 0.5 or 1 it cannot: the cells at or past 33 form a symmetric checkerboard.)
TEST_F(DetailPatchMeshTest, ATransposedDitherTableDisagrees)
{
    // Both have density 0.37. The braces copy them into a temporary list that lives as long as the
    // loop.
    for (const ModelCase& c : {kModelCases[4], kModelCases[5]})
    {
        SCOPED_TRACE(c.name);
        Prepare(c, 4360u + uint32_t(c.px * 7 + c.py));
        Mesh* mesh = Build(c, c.mode, c.density);
        const std::string answer = test::RunPythonFixture(kDetailModel, {}, ModelInput(c, c.mode, c.density), {"--transposed-dither"});
        ASSERT_FALSE(answer.empty());
        // No warnings is the right number to pass: the ladder adds up to 32640 objects, about
        // 12080 at this density or some 48300 vertices, and the other case is far smaller. The
        // difference found thus comes from the mesh and not from a warning count.
        EXPECT_NE(CompareWithModel(answer, mesh, c.mode, 0), "");
        // Frees this round's mesh and atlas before the next Prepare replaces data.
        TearDown();
    }
}

// Objects per cell, read from the second UV set (each object's (nx, nz)).
std::vector<int32_t> ObjectsPerCell(Mesh* mesh, int32_t verticesPerObject, int32_t count, int32_t samples, int32_t px, int32_t py)
{
    // A null mesh counts as no objects in any cell, so callers can pass Build's result on
    // directly.
    std::vector<int32_t> cells(size_t(samples) * size_t(samples), 0);
    if (mesh == nullptr)
        return cells;
    std::vector<Vector2f> uv1(mesh->GetVertexCount());
    mesh->GetUVs(1, &uv1[0].x, 2);
    const float side = float(count * samples);
    // One vertex stands for its object, so an object's vertices must lie next to each other and
    // verticesPerObject must fit the prototype: 4 for grass.
    for (size_t v = 0; v < uv1.size(); v += size_t(verticesPerObject))
    {
        // The UV runs from 0 to 1 over the whole terrain. With 2 patches of 8 samples, 0.59 is
        // 9.44 cells along, cell 9, which is cell 1 of patch 1.
        const int32_t cx = int32_t(std::floor(uv1[v].x * side)) - px * samples;
        const int32_t cy = int32_t(std::floor(uv1[v].y * side)) - py * samples;
        EXPECT_TRUE(cx >= 0 && cx < samples && cy >= 0 && cy < samples) << cx << " " << cy;
        // The expectation above only records a failure and goes on, so this test keeps a stray
        // object from being counted outside the array.
        if (cx >= 0 && cx < samples && cy >= 0 && cy < samples)
            ++cells[size_t(cx + samples * cy)];
    }
    return cells;
}

// Density 1 and a count of 255 place 255 objects; density 0.5 and a count of 3 place 2 objects in
// the cells whose table value is at least 33 and 1 elsewhere; density 0 gives no mesh.
TEST_F(DetailPatchMeshTest, CountsPerCellFollowTheDither)
{
    const ModelCase c = {"rows", 2, 8, 1, 0, {kGrass}, {}, kDetailModeBillboard, 1.0f};
    DetailDatabase& details = Prepare(c, 11u);
    DetailPatch& patch = details.GetPatches()[1];
    patch.layerIndices.push_back(0);
    patch.numberOfObjects.resize_initialized(64, uint8_t(0));
    // Cell (1, 1), as 9 = 1 + 8 * 1. The cells around it stay 0, so an object drifting over a cell
    // border would be noticed.
    patch.numberOfObjects[9] = 255;
    std::vector<int32_t> cells = ObjectsPerCell(Build(c, kDetailModeBillboard, 1.0f), 4, 2, 8, 1, 0);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(cells[i], i == 9 ? 255 : 0) << i;

    // Half of 3 is 1.5, and the table decides about the remaining half: cell (0, 0) with 1 gets
    // one object, cell (1, 0) with 33 gets two.
    std::fill(patch.numberOfObjects.begin(), patch.numberOfObjects.end(), uint8_t(3));
    cells = ObjectsPerCell(Build(c, kDetailModeBillboard, 0.5f), 4, 2, 8, 1, 0);
    for (int32_t cy = 0; cy < 8; ++cy)
        for (int32_t cx = 0; cx < 8; ++cx)
            EXPECT_EQ(cells[size_t(cx + 8 * cy)], kDither[cx][cy] >= 33 ? 2 : 1) << cx << " " << cy;
    EXPECT_EQ(Build(c, kDetailModeBillboard, 0.0f), nullptr);
    // A density past 1 counts as 1.
    cells = ObjectsPerCell(Build(c, kDetailModeBillboard, 7.0f), 4, 2, 8, 1, 0);
    EXPECT_EQ(cells, std::vector<int32_t>(64, 3));
}

// 69 cells of 255 grass quads ask for 70380 vertices: one warning, and the mesh stops at 65000.
// A second layer after the cut gets nothing and warns once more.
TEST_F(DetailPatchMeshTest, TheVertexLimitHolds)
{
    const ModelCase c = {"limit", 1, 9, 0, 0, {kGrass}, {}, kDetailModeBillboard, 1.0f};
    DetailDatabase& details = Prepare(c, 12u);
    DetailPatch& patch = details.GetPatches()[0];
    patch.layerIndices.push_back(0);
    patch.numberOfObjects.resize_initialized(81, uint8_t(0));
    // Nine of the 81 cells would not do: 69 are filled because 69 * 255 * 4 = 70380 passes the
    // limit in a single layer.
    std::fill(patch.numberOfObjects.begin(), patch.numberOfObjects.begin() + 69, uint8_t(255));
    size_t warnings = 0;
    Mesh* mesh = Build(c, kDetailModeBillboard, 1.0f, &warnings);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 65000u);
    // 65000 / 4 is exactly 16250 quads of six indices, 97500 in all; the cut falls between two
    // objects and leaves no partial quad.
    EXPECT_EQ(mesh->GetTotalIndexCount(), 65000u / 4u * 6u);

    // The second entry names prototype 0 again. Its block brings the array to 2 * 81 = 162 counts,
    // and the new ones are 1.
    patch.layerIndices.push_back(0);
    patch.numberOfObjects.resize_initialized(162, uint8_t(1));
    mesh = Build(c, kDetailModeBillboard, 1.0f, &warnings);
    // Build starts its count anew, so both warnings belong to this second mesh: one for the layer
    // that is cut and one for the layer after it.
    EXPECT_EQ(warnings, 2u);
    EXPECT_EQ(mesh->GetVertexCount(), 65000u);
}

// Near the limit with density 0.9 the first layer is cut at 16250 objects but places fewer; the
// placement rule alone would then put objects of the second layer (counted 0) past the counted
// indices (the model's --no-layer-cap shows it). The layer stops at what was counted for it.
TEST_F(DetailPatchMeshTest, TheBuildNeverPassesItsCounts)
{
    // Fan has nine indices for five vertices, 1.8 each, while a quad has 1.5. Vertex room left
    // over by the first layer would therefore take more indices when filled with Fan objects than
    // were counted for quads.
    const ModelCase c = {
        "cap", 1, 9, 0, 0, {With(kGrass, kDetailModeWaving), With(kGrass, kDetailModeWaving, true, false)}, {}, kDetailModeWaving, 0.9f};
    DetailDatabase& details = Prepare(c, 13u);
    DetailPatch& patch = details.GetPatches()[0];
    patch.layerIndices.push_back(0);
    patch.layerIndices.push_back(1);
    patch.numberOfObjects.resize_initialized(162, uint8_t(0));
    // 71 * 255 * 0.9 is about 16294 quads, just over the 16250 that fit, so the count is cut while
    // the dithered placement can still end below it.
    std::fill(patch.numberOfObjects.begin(), patch.numberOfObjects.begin() + 71, uint8_t(255));
    // The last cell of the second block, which starts at 81.
    patch.numberOfObjects[81 + 80] = 255;
    uint32_t vertexCount = 0, indexCount = 0;
    {
        // The count is called directly to learn the ceiling; its capture ends with this scope,
        // before Build opens another.
        test::LogCapture quiet;
        details.CountPatchMesh(patch, kDetailModeWaving, vertexCount, indexCount, 0.9f);
    }
    EXPECT_EQ(vertexCount, 65000u);
    EXPECT_EQ(indexCount, 97500u);
    const std::string uncapped = test::RunPythonFixture(kDetailModel, {}, ModelInput(c, kDetailModeWaving, 0.9f), {"--no-layer-cap"});
    std::istringstream placed(uncapped);
    std::string word;
    uint32_t placedVertices = 0, placedIndices = 0;
    placed >> word >> placedVertices >> placedIndices;
    ASSERT_EQ(word, "placed") << uncapped;
    // Guards the setup itself: if the uncapped placement fitted the counts, the checks below would
    // pass without the cap doing anything.
    EXPECT_GT(placedIndices, indexCount) << "the case must be one the cap is for";

    size_t warnings = 0;
    Mesh* mesh = Build(c, kDetailModeWaving, 0.9f, &warnings);
    ASSERT_NE(mesh, nullptr);
    // At most and not equal, because fewer objects are placed than were counted. The exact numbers
    // come from the comparison with the capped model at the end.
    EXPECT_LE(mesh->GetVertexCount(), vertexCount);
    EXPECT_LE(mesh->GetTotalIndexCount(), indexCount);
    const std::string answer = test::RunPythonFixture(kDetailModel, {}, ModelInput(c, kDetailModeWaving, 0.9f));
    EXPECT_EQ(CompareWithModel(answer, mesh, kDetailModeWaving, warnings), "");
}

// The same patch built twice gives the same bytes, vertices and indices.
TEST_F(DetailPatchMeshTest, BuildingTwiceGivesTheSameBytes)
{
    const ModelCase& c = kModelCases[5];
    Prepare(c, 14u);
    Mesh* first = Build(c, c.mode, c.density);
    // The first build leaves the database's generator in another state than it found it. Equal
    // bytes show that this does not reach the second mesh.
    Mesh* second = Build(c, c.mode, c.density);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const VertexData& a = first->GetVertexData();
    const VertexData& b = second->GetVertexData();
    // Sizes first, as memcmp reads that many bytes from both blocks.
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(std::memcmp(a.GetDataPtr(), b.GetDataPtr(), size_t(a.GetDataSize())), 0);
    dynamic_array<uint32_t> ia(kMemTempAlloc), ib(kMemTempAlloc);
    first->GetIndices(ia, 0, false);
    second->GetIndices(ib, 0, false);
    EXPECT_TRUE(ia.size() == ib.size() && std::equal(ia.begin(), ia.end(), ib.begin()));
}

// Billboard bounds over flat ground with fixed sizes (half width hw, height hh): the bottom stays
// at the base points, the top rises by hh, x and z grow by max(hw, hh) on each side.
TEST_F(DetailPatchMeshTest, BillboardBoundsGrowByTheLargestSizes)
{
    // The rows let each side of the maximum win: 2 x 3 grows by the height 3, 5 x 0.5 by the half
    // width 2.5.
    const struct
    {
        float width, height;
    } rows[] = {{2.0f, 3.0f}, {5.0f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.width);
        PrototypeDesc fixed = kGrass;
        // Equal minimum and maximum leave the noise nothing to vary, so every object has the row's
        // size.
        fixed.minWidth = fixed.maxWidth = row.width;
        fixed.minHeight = fixed.maxHeight = row.height;
        const ModelCase c = {"bounds", 2, 4, 1, 1, {fixed}, {{0, Counts::kRandom, 5}}, kDetailModeBillboard, 1.0f};
        Prepare(c, 15u);
        std::vector<float> flat(33 * 33, 0.0f);
        // Flattened after Prepare, which sets random heights, and before Build, which samples
        // them; every base point is then at y = 0.
        data->GetHeightmap().SetHeights(0, 0, 33, 33, flat.data());
        Mesh* mesh = Build(c, kDetailModeBillboard, 1.0f);
        ASSERT_NE(mesh, nullptr);
        std::vector<Vector3f> positions(mesh->GetVertexCount());
        mesh->GetVertices(positions.data());
        // Billboard vertices are stored at their object's base point, so this box encloses the
        // base points alone and the growth can be added to it.
        Vector3f low = positions[0], high = positions[0];
        for (const Vector3f& p : positions)
        {
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        const float grow = std::max(row.width * 0.5f, row.height);
        const AABB& box = mesh->GetBounds();
        EXPECT_NEAR(box.GetCenter().y - box.GetExtent().y, 0.0f, 1e-6f);
        EXPECT_NEAR(box.GetCenter().y + box.GetExtent().y, row.height, 1e-6f);
        EXPECT_NEAR(box.GetCenter().x - box.GetExtent().x, low.x - grow, 1e-5f);
        EXPECT_NEAR(box.GetCenter().x + box.GetExtent().x, high.x + grow, 1e-5f);
        EXPECT_NEAR(box.GetCenter().z - box.GetExtent().z, low.z - grow, 1e-5f);
        EXPECT_NEAR(box.GetCenter().z + box.GetExtent().z, high.z + grow, 1e-5f);
        TearDown();
    }
}

// The generator starts in its seeded-with-0 state and each cell reseeds it: the state after a
// one-object build is the cell's seed stepped twice (x, y, z, w wrapping, computed here).
TEST_F(DetailPatchMeshTest, TheGeneratorIsReseededPerCell)
{
    const ModelCase c = {"seed", 3, 4, 2, 1, {kGrass}, {}, kDetailModeBillboard, 1.0f};
    DetailDatabase& details = Prepare(c, 16u);
    uint32_t state[4];
    // Read before any build, so this also shows that setting prototypes and resolution draws
    // nothing. Each word is 1812433253 times the one before plus 1: from 0 come 1 and then
    // 0x6C078966.
    details.GetRandomState(state);
    EXPECT_EQ(state[0], 0u);
    EXPECT_EQ(state[1], 1u);
    EXPECT_EQ(state[2], 0x6C078966u);
    EXPECT_EQ(state[3], 0x714ACB3Fu);
    DetailPatch& patch = details.GetPatches()[size_t(2 + 1 * 3)];
    patch.layerIndices.push_back(0);
    patch.numberOfObjects.resize_initialized(16, uint8_t(0));
    // The one filled cell. Empty cells are visited after it in either direction, so the expected
    // end state also requires that an empty cell does not reseed.
    patch.numberOfObjects[6] = 1;
    ASSERT_NE(Build(c, kDetailModeBillboard, 1.0f), nullptr);
    uint64_t s[4];
    // Cell 6 plus 1013 times the patch number 2 * 3 + 1 = 7 gives 7097. This patch number runs
    // along y first, unlike the array index above, which is 2 + 1 * 3 = 5.
    s[0] = 6u + 1013u * (2u * 3u + 1u);
    // The 64-bit product is masked to 32 bits, the same wrapping the engine's 32-bit words have.
    for (int k = 1; k < 4; ++k)
        s[k] = (1812433253ull * s[k - 1] + 1ull) & 0xFFFFFFFFull;
    // One object takes exactly two draws, so a further draw per object in the build would break
    // this.
    for (int draw = 0; draw < 2; ++draw)
    {
        const uint64_t t = (s[0] ^ (s[0] << 11)) & 0xFFFFFFFFull;
        const uint64_t w = (s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8)) & 0xFFFFFFFFull;
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = w;
    }
    details.GetRandomState(state);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(state[k], uint32_t(s[k])) << k;
}
// Hostile data gets a neutral answer: a prototype of 3 vertices and 300000 indices is cut at the
// index limit (one error, two objects), a patch whose counts do not fit its layers and a patch
// outside the grid build nothing.
// A prototype's NaN healthy or dry colour channels (a damaged terrain file) tint as 0: the
// objects' colours (200 each) keep only the finite green, 200 x 256 >> 8.
TEST_F(DetailPatchMeshTest, NaNPrototypeColoursTintAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DetailMeshDesc one;
    one.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    one.uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    one.colors = {ColorRGBA32(200, 200, 200, 200), ColorRGBA32(200, 200, 200, 200), ColorRGBA32(200, 200, 200, 200)};
    one.subMeshes = {{0, 1, 2}};
    data = MakeTerrainData(33);
    const std::vector<InstanceID> material = {MakeMaterial(nullptr)->GetInstanceID()};
    DetailPrototype list[1] = {MeshPrototype(MakePrototypeObject(MakeMesh(one), &material), kDetailModeLit)};
    // Blue is NaN only in the healthy colour and alpha only in the dry one, yet both must come out
    // as 0: one NaN end is enough to spoil the blend.
    list[0].healthyColor = ColorRGBA(nan, 1.0f, nan, 1.0f);
    list[0].dryColor = ColorRGBA(nan, 1.0f, 1.0f, nan);
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailPrototypes(list, 1);
    details.SetDetailResolution(2, 4);
    DetailPatch& patch = details.GetPatches()[0];
    patch.layerIndices.push_back(0);
    patch.numberOfObjects.resize_initialized(16, uint8_t(3));
    Mesh* mesh = details.CreatePatchMesh(0, 0, Vector3f(10, 10, 10), kDetailModeLit, 1.0f);
    ASSERT_NE(mesh, nullptr);
    meshes.push_back(mesh);
    // Without this an empty mesh would skip the loop and pass.
    ASSERT_GT(mesh->GetVertexCount(), 0u);
    std::vector<ColorRGBA32> colours(mesh->GetVertexCount());
    mesh->GetColors32(colours.data());
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_EQ(colours[i], ColorRGBA32(0, 200, 0, 0)) << i;
}

TEST_F(DetailPatchMeshTest, HostileDataIsCut)
{
    DetailMeshDesc many;
    many.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    many.uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    std::vector<uint16_t> triangles;
    // 100000 triangles over the same three vertices: many indices but few vertices, so the index
    // limit is reached long before the vertex limit.
    for (int t = 0; t < 100000; ++t)
        triangles.insert(triangles.end(), {0, 1, 2});
    many.subMeshes = {triangles};
    data = MakeTerrainData(33);
    const std::vector<InstanceID> material = {MakeMaterial(nullptr)->GetInstanceID()};
    const DetailPrototype list[1] = {MeshPrototype(MakePrototypeObject(MakeMesh(many), &material), kDetailModeWaving)};
    DetailDatabase& details = data->GetDetailDatabase();
    details.SetDetailPrototypes(list, 1);
    // The prototype keeps the full list, so the cut tested below is made by the build.
    ASSERT_EQ(details.GetDetailPrototypes()[0].m_Triangles.size(), 300000u);
    details.SetDetailResolution(2, 4);
    DetailPatch& patch = details.GetPatches()[0];
    patch.layerIndices.push_back(0);
    // 16 * 255 = 4080 objects would need 12240 vertices, well within the limit. By indices 780000
    // / 300000 leaves room for two whole objects: 6 vertices and 600000 indices.
    patch.numberOfObjects.resize_initialized(16, uint8_t(255));
    test::LogCapture capture;
    Mesh* mesh = details.CreatePatchMesh(0, 0, Vector3f(10, 10, 10), kDetailModeWaving, 1.0f);
    ASSERT_NE(mesh, nullptr);
    meshes.push_back(mesh);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Detail layer 0 has 300000 indices per object: the patch is cut at 780000 indices");
    EXPECT_EQ(mesh->GetVertexCount(), 6u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 600000u);

    // Drops the cut's message, so the last check covers only the refused builds, which must log
    // nothing.
    capture.Clear();
    // One layer of 4 x 4 cells needs 16 counts; with 15 the last cell would be read past the end.
    patch.numberOfObjects.resize(15);
    EXPECT_EQ(details.CreatePatchMesh(0, 0, Vector3f(10, 10, 10), kDetailModeWaving, 1.0f), nullptr);
    // Patch (2, 0) would give the index 2 + 0 * 2 = 2, which exists in an array of four, so x and
    // y must each be checked. For the INT_MAX pair the index does not even fit an int.
    for (const auto& [x, y] : {std::pair{2, 0}, std::pair{0, -1}, std::pair{INT_MAX, INT_MAX}})
        EXPECT_EQ(details.CreatePatchMesh(x, y, Vector3f(10, 10, 10), kDetailModeWaving, 1.0f), nullptr);
    EXPECT_TRUE(capture.Records().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
