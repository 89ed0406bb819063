// Mesh particles against a NumPy model of the same rules (Tests/Fixtures/MeshParticleReference.py):
// every alignment, both rotation kinds, per-axis and current sizes, pivots, system scales, sort
// orders, one to four meshes picked by seed, custom rows, texture sheets in grid and sprite
// mode and a 300-vertex grid; vertex words within 2e-5 of the case's size, colours and indices
// exactly. A model that adds the pivot unswapped must be told apart. Then the edge cases by hand.
#include "Modules/ParticleSystem/Geometry/MeshParticleGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Modules/ParticleSystem/Geometry/MeshParticleVertexWriters.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Line = std::vector<std::string>;

// A mesh's shared data built from plain arrays, in the default float layout but for the
// channels asked in other formats.
struct TestMesh
{
    // Owned by this object and released in the destructor. The entry holds the same pointer, so a
    // TestMesh has to outlive each list that received a copy of its entry.
    MeshSharedData* data = nullptr;
    // SetIndices fills one of these two vectors, and entry.indices points into it. Changing that
    // vector afterwards would leave the entry with a stale pointer.
    std::vector<uint16_t> indices16;
    std::vector<uint32_t> indices32;
    MeshParticleEntry entry;

    TestMesh() = default;
    // A copy would release data a second time, and its entry would still point into the first
    // object's index vector.
    TestMesh(const TestMesh&) = delete;
    TestMesh& operator=(const TestMesh&) = delete;
    ~TestMesh()
    {
        if (data != nullptr)
            ReleaseMeshSharedData(data);
    }

    // Has to run once, before SetFloats and SetColors, which take the vertex count and the channel
    // layout from what it sets up. A second call would overwrite data without releasing the first
    // block. ASSERT_TRUE leaves only this function, so after a failed Resize the caller goes on
    // with an entry whose shared data was not set here.
    void Make(uint32_t count, uint32_t mask, const ChannelFormats& formats = DefaultChannelFormats)
    {
        data = CreateMeshSharedData(kMemDefault);
        ASSERT_TRUE(data->vertexData.Resize(count, mask, 0, DefaultStreamLayout, formats));
        entry.sharedData = data;
        entry.vertexCount = count;
    }
    // Takes tightly packed values, with vertex k starting at values[k * components], so the vector
    // needs vertexCount * components of them. They are stored as 32-bit floats whatever the
    // channel's format is, so channels in other formats have to be filled another way, as the
    // half-float test does.
    void SetFloats(int channel, const std::vector<double>& values, int components)
    {
        VertexData& v = data->vertexData;
        for (uint32_t k = 0; k < entry.vertexCount; ++k)
            for (int c = 0; c < components; ++c)
            {
                const float value = static_cast<float>(values[k * components + c]);
                // The offset is in bytes: one stride for each vertex, then four bytes for each
                // component. Component 2 of vertex 1 therefore lies at stride + 8. memcpy avoids
                // any demand on the alignment or type of the channel memory.
                std::memcpy(v.GetChannelDataPtr(channel) + size_t(k) * v.GetChannelStride(channel) + 4 * c, &value, 4);
            }
    }
    // Stores one packed word per vertex as it stands, red in the low byte and alpha in the high
    // one. This suits a four-byte colour channel; a float colour channel is filled through
    // SetFloats with four components.
    void SetColors(const std::vector<uint32_t>& words)
    {
        VertexData& v = data->vertexData;
        for (uint32_t k = 0; k < entry.vertexCount; ++k)
            std::memcpy(v.GetChannelDataPtr(kShaderChannelColor) + size_t(k) * v.GetChannelStride(kShaderChannelColor), &words[k], 4);
    }
    // The size is in bytes per index. Anything but 4 takes the 16-bit path, where values are
    // narrowed, so they have to stay below 65536 there. The pointer is taken after the vector has
    // its final content.
    void SetIndices(const std::vector<uint32_t>& values, uint32_t size)
    {
        entry.indexSize = size;
        entry.indexCount = static_cast<uint32_t>(values.size());
        if (size == 4)
        {
            indices32 = values;
            entry.indices = indices32.data();
        }
        else
        {
            indices16.assign(values.begin(), values.end());
            entry.indices = indices16.data();
        }
    }
};

// One case of the model's text file. Lines that occur once are kept by their first word; mesh and
// particle lines, which repeat, are kept in file order because that order decides the mesh and
// particle numbers.
struct ModelCase
{
    std::map<std::string, Line> lines;
    std::vector<Line> meshLines;
    // One map for each "mesh" line, holding that line and the channel lines that follow it, each
    // under its own name.
    std::vector<std::map<std::string, Line>> meshes;
    // Kept as words rather than numbers, so that the seed and the colour can be parsed as integers
    // while the rest is parsed as floating point.
    std::vector<Line> particles;
    std::string header;

    // A name the case lacks gives an empty vector, not an error. Optional lines such as the sprite
    // table rely on that; lines whose values are indexed directly, such as "flags" or "sheet",
    // have to be present in full.
    std::vector<double> D(const std::string& name) const
    {
        std::vector<double> out;
        const auto found = lines.find(name);
        if (found != lines.end())
            for (size_t i = 1; i < found->second.size(); ++i)
                out.push_back(std::strtod(found->second[i].c_str(), nullptr));
        return out;
    }
};

Line Split(const std::string& text)
{
    std::istringstream stream(text);
    Line words;
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// By default the first word, the line's name, is skipped, so result i is word i + 1 of the line. A
// word that is no number reads as 0, since strtod's end pointer is not looked at.
std::vector<double> Numbers(const Line& line, size_t from = 1)
{
    std::vector<double> out;
    for (size_t i = from; i < line.size(); ++i)
        out.push_back(std::strtod(line[i].c_str(), nullptr));
    return out;
}

// Adds lines to c until "end" and then returns true. The end of the file gives false, so a last
// case cut off before its "end" is not run. Nothing in c is cleared first, which is why callers
// assign a fresh ModelCase between calls.
bool ReadCase(std::istream& in, ModelCase& c)
{
    std::string text;
    while (std::getline(in, text))
    {
        Line line = Split(text);
        if (line.empty())
            continue;
        const std::string& name = line[0];
        if (name == "end")
            return true;
        // The whole line is kept for failure messages. There is no early exit, so the line is also
        // stored under its name further down.
        if (name == "case")
            c.header = text;
        // The new map is opened before the line is sorted in below, so that meshes.back() is this
        // mesh for its own line and for the channel lines after it.
        if (name == "mesh")
            c.meshes.emplace_back();
        if (name == "p")
            c.particles.push_back(line);
        else if (name[0] == 'm' && name != "mesh")
            c.meshes.back()[name] = line;
        else if (name == "mesh")
            c.meshes.back()["mesh"] = line;
        else
            c.lines[name] = line;
    }
    return false;
}

// Copies sixteen values straight into m_Data without transposing, so the model has to write its
// matrices in the same element order.
Matrix4x4f ToMatrix(const std::vector<double>& v)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = static_cast<float>(v[i]);
    return m;
}

// Runs one case; the number of mismatching values.
int RunModelCase(const ModelCase& c, bool report)
{
    // Nine switches in a fixed order shared with the model. Inserting one in the middle shifts the
    // meaning of those after it.
    const std::vector<double> flags = c.D("flags");
    const int align = static_cast<int>(flags[0]);
    const bool rot3D = flags[1] != 0.0;
    const bool size3D = flags[2] != 0.0;
    const bool current = flags[3] != 0.0;
    const bool custom = flags[4] != 0.0;
    const bool has32 = flags[5] != 0.0;
    const bool sorted = flags[6] != 0.0;
    const bool animated = flags[7] != 0.0;
    const bool sprites = flags[8] != 0.0;

    ParticleRenderSnapshot render;
    render.cameraToWorld = ToMatrix(c.D("camera"));
    render.particleToWorld = ToMatrix(c.D("system"));
    render.localAlignment = ToMatrix(c.D("local"));
    const std::vector<double> scale = c.D("scale");
    render.systemScale = Vector3f(float(scale[0]), float(scale[1]), float(scale[2]));
    const std::vector<double> sheet = c.D("sheet");
    const uint32_t tilesX = static_cast<uint32_t>(sheet[0]);
    const uint32_t tilesY = static_cast<uint32_t>(sheet[1]);
    // Packs the tiles across into bits 0 to 11, the tiles down into bits 12 to 23 and the third
    // sheet value from bit 24, then adds the animated flag. A 4 x 4 grid puts 4 | (4 << 12) =
    // 16388 in the low bits. Tile counts have to stay below 4096 or they would run into their
    // neighbours.
    render.sheetWord = tilesX | (tilesY << 12) | (static_cast<uint32_t>(sheet[2]) << 24) | (animated ? kParticleSheetAnimated : 0u);
    render.frameCount = static_cast<float>(sheet[3]);
    // The tile sizes are reciprocals, so the sheet line needs at least one tile each way even when
    // the case does not animate a sheet.
    render.tileWidth = 1.0f / static_cast<float>(tilesX);
    render.tileHeight = 1.0f / static_cast<float>(tilesY);

    ParticleParameterSnapshot parameters;
    parameters.renderMode = kParticleSystemRenderMesh;
    parameters.renderAlignment = align;
    const std::vector<double> pivot = c.D("pivot");
    parameters.pivot = Vector3f(float(pivot[0]), float(pivot[1]), float(pivot[2]));
    parameters.useCustomVertexStreams = custom;
    const std::vector<double> streams = c.D("streams");
    // The codes go in just as the file lists them. Unlike HandScene::Streams, no end code is
    // appended, and slots after the list keep the snapshot's initial values.
    for (size_t i = 0; i < streams.size(); ++i)
        parameters.activeVertexStreams[i] = static_cast<uint8_t>(streams[i]);
    // Codes 4 to 7 count as texture coordinate sets. The list 0, 1, 4, 5 thus gives a count of 2.
    for (double code : streams)
        parameters.texCoordStreamCount = static_cast<uint16_t>(parameters.texCoordStreamCount + (code >= 4 && code <= 7 ? 1 : 0));

    MeshParticleList list;
    // Keeps the meshes alive, each at a fixed address, until the generator has run: the entries
    // copied into the list point at their shared data and index vectors.
    std::vector<std::unique_ptr<TestMesh>> meshes;
    for (const auto& m : c.meshes)
    {
        // With the name skipped, the values are the vertex count, the index size in bytes and the
        // channel mask.
        const std::vector<double> head = Numbers(m.at("mesh"));
        auto mesh = std::make_unique<TestMesh>();
        const uint32_t count = static_cast<uint32_t>(head[0]);
        mesh->Make(count, static_cast<uint32_t>(head[2]));
        mesh->SetFloats(kShaderChannelVertex, Numbers(m.at("mpos")), 3);
        // Positions are required, while the other channels are filled if the file has a line for
        // them. The mask given to Make has to include each channel that is written here.
        if (m.count("mnormal"))
            mesh->SetFloats(kShaderChannelNormal, Numbers(m.at("mnormal")), 3);
        if (m.count("mtangent"))
            mesh->SetFloats(kShaderChannelTangent, Numbers(m.at("mtangent")), 4);
        for (int j = 0; j < 4; ++j)
            if (m.count("muv" + std::to_string(j)))
                mesh->SetFloats(kShaderChannelTexCoord0 + j, Numbers(m.at("muv" + std::to_string(j))), 2);
        if (m.count("mcolor"))
        {
            std::vector<uint32_t> words;
            // A double holds each 32-bit integer exactly, so colour words and indices survive the
            // trip through Numbers unchanged.
            for (double w : Numbers(m.at("mcolor")))
                words.push_back(static_cast<uint32_t>(w));
            mesh->SetColors(words);
        }
        std::vector<uint32_t> indices;
        for (double v : Numbers(m.at("mindex")))
            indices.push_back(static_cast<uint32_t>(v));
        mesh->SetIndices(indices, static_cast<uint32_t>(head[1]));
        // The entry is copied, so this comes after the setters; later changes to mesh->entry would
        // not reach the list.
        list.entries[list.count++] = mesh->entry;
        meshes.push_back(std::move(mesh));
    }
    list.indexFormat = has32 ? ParticleIndexFormat::k32Bit : ParticleIndexFormat::k16Bit;

    const size_t n = c.particles.size();
    ParticleStore store(kMemParticles);
    store.Reserve(n);
    store.Resize(n);
    // The case's flags decide which optional arrays exist, and this comes before the fill loop,
    // which writes to the arrays it finds.
    if (current)
        store.EnableSizeScale();
    if (size3D)
        store.Enable3DSize();
    if (rot3D)
        store.Enable3DRotation();
    store.EnableRotationAxis();
    store.EnableSpeedModifier();
    // The order of the first fifteen numbers of a particle line. It has to match the order in
    // which the model writes them.
    const ParticleArrayId layout[] = {kParticlePositionX,       kParticlePositionY,     kParticlePositionZ,       kParticleVelocityX,
                                      kParticleVelocityY,       kParticleVelocityZ,     kParticleModuleVelocityX, kParticleModuleVelocityY,
                                      kParticleModuleVelocityZ, kParticleRotationAxisX, kParticleRotationAxisY,   kParticleRotationAxisZ,
                                      kParticleRotationX,       kParticleRotationY,     kParticleRotationZ};
    ParticleRenderScratch scratch;
    EXPECT_TRUE(scratch.Allocate(n, animated, sorted));
    for (size_t i = 0; i < n; ++i)
    {
        const std::vector<double> v = Numbers(c.particles[i]);
        // An array the store does not provide is skipped, so one line format with all fifteen
        // values serves both rotation kinds.
        for (size_t k = 0; k < 15; ++k)
            if (float* array = store.Floats(layout[k]))
                array[i] = static_cast<float>(v[k]);
        // The three sizes, values 15 to 17 of the line, go either to the current-size arrays or to
        // the start sizes, depending on what the case is meant to draw with.
        const ParticleArrayId sizes[3] = {current ? kParticleSizeScaleX : kParticleStartSizeX,
                                          current ? kParticleSizeScaleY : kParticleStartSizeY,
                                          current ? kParticleSizeScaleZ : kParticleStartSizeZ};
        for (int k = 0; k < 3; ++k)
            if (float* array = store.Floats(sizes[k]))
                array[i] = static_cast<float>(v[15 + k]);
        // Sizes the case does not use hold values the writers must not read.
        if (current)
            store.Floats(kParticleStartSizeX)[i] = 1000.0f;
        store.Floats(kParticleAgePercent)[i] = static_cast<float>(v[18]);
        // Seed and colour are read from the raw words, where the leading "p" shifts each place by
        // one: word 20 is v[19] and word 21 is v[20]. The speed modifier that follows is therefore
        // v[21].
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(std::strtoull(c.particles[i][20].c_str(), nullptr, 10));
        const uint32_t color = static_cast<uint32_t>(std::strtoull(c.particles[i][21].c_str(), nullptr, 10));
        store.Floats(kParticleSpeedModifier)[i] = static_cast<float>(v[21]);
        std::memcpy(static_cast<void*>(&scratch.colors[i]), &color, 4);
        // The 23rd value, v[22], is read for animated cases alone, which are also the ones that
        // asked Allocate for animation values.
        if (animated)
            scratch.animationValues[i] = static_cast<float>(v[22]);
    }
    if (sorted)
    {
        const std::vector<double> order = c.D("order");
        // The list is filled up to the capacity, which may exceed the particle count; places past
        // the end repeat the last index. With 5 particles and room for 8, entries 5 to 7 all name
        // order[4], so each entry refers to a real particle.
        for (size_t i = 0; i < scratch.capacity; ++i)
            scratch.sortEntries[i] = ParticleSortEntry{static_cast<uint32_t>(order[std::min(i, n - 1)]), 0.0f};
        scratch.sortedCount = scratch.capacity;
    }

    // One letter for each expected 32-bit word: C marks a colour, compared exactly, and other
    // letters a float, compared within a tolerance. A line without letters stands for a case that
    // writes no vertices.
    const std::string kinds = c.lines.at("kinds").size() > 1 ? c.lines.at("kinds")[1] : std::string();
    const std::vector<double> words = c.D("words");
    const std::vector<double> expectedIndices = c.D("indices");
    const std::vector<double> counts = c.D("counts");
    const uint32_t vertexCount = static_cast<uint32_t>(counts[1]);
    // The stride comes from the expected output: 21 words over 3 vertices give 4 * 21 / 3 = 28
    // bytes. The test for zero vertices avoids dividing by zero.
    parameters.vertexStride = static_cast<uint16_t>(vertexCount != 0 ? 4 * kinds.size() / vertexCount : 0);

    // Both buffers start with a recognisable pattern and have room to spare, so that words written
    // past the expected vertices can be noticed below.
    std::vector<uint32_t> vertices(kinds.size() + 64, 0xDEADBEEFu);
    std::vector<uint32_t> indices(expectedIndices.size() + 16, 0xDEADBEEFu);
    MeshParticleGeometryInput input;
    input.meshes = &list;
    input.render = &render;
    input.parameters = &parameters;
    input.store = &store;
    input.scratch = &scratch;
    // Eight floats for each sprite. The input keeps a pointer into this vector, so it has to stay
    // alive and unchanged until the generator returns.
    std::vector<float> spriteTable;
    for (double v : c.D("spritetable"))
        spriteTable.push_back(static_cast<float>(v));
    input.sheet.enabled = animated;
    input.sheet.mode = sprites ? ParticleTextureSheetMode::kSprites : ParticleTextureSheetMode::kGrid;
    input.sheet.sprites = spriteTable.empty() ? nullptr : spriteTable.data();
    input.sheet.spriteCount = static_cast<int32_t>(spriteTable.size() / 8);
    input.vertices = reinterpret_cast<uint8_t*>(vertices.data());
    input.indices = indices.data();
    // Both capacities are exactly what the model expects, so the generator has to fit its copies
    // without any room left over.
    input.vertexCapacity = vertexCount;
    input.indexCapacity = static_cast<uint32_t>(expectedIndices.size());
    input.has32BitIndexBuffers = has32;
    // A single mesh goes through the plain generator; with several, the random one picks a mesh
    // for each particle. This is how the cases cover both entry points.
    const MeshParticleGeometryResult result =
        list.count == 1 ? GenerateMeshParticleGeometry(input) : GenerateRandomMeshParticleGeometry(input);
    scratch.Release();

    int mismatches = 0;
    // Each mismatch is counted, but only the first four of a case are reported, so one wrong
    // matrix does not flood the log with thousands of lines.
    const auto fail = [&](const std::string& what) {
        if (report && mismatches < 4)
            ADD_FAILURE() << c.header << ": " << what;
        ++mismatches;
    };
    if (result.particles != counts[0] || result.vertices != counts[1] || result.indices != counts[2])
        fail("counts " + std::to_string(result.particles) + " " + std::to_string(result.vertices) + " " + std::to_string(result.indices));
    // The tolerance grows with the largest expected float and never falls below that for size 1.
    // If the largest value is 50, a word may be off by 2e-5 * 50 = 0.001, which leaves room for
    // single-precision rounding in the larger scenes.
    double size = 1.0;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == 'F')
            size = std::max(size, std::fabs(words[i]));
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        if (kinds[i] == 'C')
        {
            if (vertices[i] != static_cast<uint32_t>(words[i]))
                fail("colour word " + std::to_string(i));
            continue;
        }
        float actual;
        std::memcpy(&actual, &vertices[i], 4);
        // Written as a negated <= so that a NaN from the generator counts as a mismatch; a plain >
        // would be false for NaN and let it pass.
        if (!(std::fabs(actual - words[i]) <= 2e-5 * size))
            fail("word " + std::to_string(i) + " expected " + std::to_string(words[i]) + " got " + std::to_string(actual));
    }
    // Stops at the first overwritten word, so an overrun adds one mismatch however long it is.
    for (size_t i = kinds.size(); i < vertices.size(); ++i)
        if (vertices[i] != 0xDEADBEEFu)
        {
            fail("vertices written past the copies");
            break;
        }
    for (size_t i = 0; i < expectedIndices.size(); ++i)
    {
        // The index buffer is declared in 32-bit words, but 16-bit output packs two indices into
        // each, so it is read through a 16-bit pointer.
        const uint32_t actual = has32 ? indices[i] : reinterpret_cast<const uint16_t*>(indices.data())[i];
        if (actual != static_cast<uint32_t>(expectedIndices[i]))
            fail("index " + std::to_string(i));
    }
    return mismatches;
}

// Has the Python model write its cases into the folder and returns the file's path. The extra
// argument switches the model to the unswapped pivot; the other arguments are the same for both
// tests.
std::string ModelCases(const std::string& folder, bool plainPivot)
{
    const std::string path = folder + "/meshes.txt";
    std::vector<std::string> arguments{MORIX_PARTICLE_FIXTURES "/MeshParticleReference.py", "cases", "20270102", path};
    if (plainPivot)
        arguments.push_back("plainpivot");
    test::RunPythonModel(arguments, {.outputFile = path});
    return path;
}

TEST(MeshParticleGeometry, EveryAlignmentRotationAndLayoutFollowsTheNumPyModel)
{
    // Declared before the stream, so it is destroyed after the stream has closed the file inside
    // it.
    test::TempFolder folder;
    std::ifstream in(ModelCases(folder.Path(), false));
    ModelCase c;
    int cases = 0;
    while (ReadCase(in, c))
    {
        EXPECT_EQ(RunModelCase(c, true), 0) << c.header;
        ++cases;
        c = ModelCase();
    }
    // An empty or early-ending file would make the loop pass without checking much, so a minimum
    // number of cases is demanded.
    EXPECT_GT(cases, 60);
}

TEST(MeshParticleGeometry, AModelThatAddsThePivotUnswappedIsToldApart)
{
    test::TempFolder folder;
    std::ifstream in(ModelCases(folder.Path(), true));
    ModelCase c;
    int failed = 0;
    while (ReadCase(in, c))
    {
        // Counts failing cases, not failing values, and keeps quiet about them because mismatches
        // are what this test hopes for.
        failed += RunModelCase(c, false) != 0 ? 1 : 0;
        c = ModelCase();
    }
    // A case with a zero pivot matches under either rule, so the test asks for a number of
    // failures rather than for all cases to fail. It shows that the tolerance in RunModelCase is
    // tight enough to notice a wrong pivot.
    EXPECT_GT(failed, 30);
}

// A hand-built scene: one mesh, particles at the given places with size 1, world alignment, the
// identity system and camera, the plain layout of the mesh's channels.
struct HandScene
{
    TestMesh mesh;
    MeshParticleList list;
    ParticleStore store{kMemParticles};
    ParticleRenderScratch scratch;
    ParticleRenderSnapshot render;
    ParticleParameterSnapshot parameters;
    // The output of the latest Run, kept so that a test can inspect words and indices after the
    // generator has returned.
    std::vector<uint32_t> vertices;
    std::vector<uint32_t> indices;

    HandScene()
    {
        render.cameraToWorld.SetIdentity();
        render.particleToWorld.SetIdentity();
        render.localAlignment.SetIdentity();
    }
    // Resets the particles to rest at the origin, so tests call it first and then overwrite what
    // they need. The rotation axis, and the X and Y angles of 3D rotation, are not set here; a
    // test whose result depends on them writes them itself.
    void Particles(size_t n, bool rotation3D = false)
    {
        store.Reserve(n);
        store.Resize(n);
        store.EnableRotationAxis();
        if (rotation3D)
            store.Enable3DRotation();
        for (size_t i = 0; i < n; ++i)
        {
            store.Floats(kParticlePositionX)[i] = 0.0f;
            store.Floats(kParticlePositionY)[i] = 0.0f;
            store.Floats(kParticlePositionZ)[i] = 0.0f;
            for (ParticleArrayId id : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ, kParticleModuleVelocityX,
                                       kParticleModuleVelocityY, kParticleModuleVelocityZ, kParticleRotationZ, kParticleAgePercent})
                store.Floats(id)[i] = 0.0f;
            store.Floats(kParticleStartSizeX)[i] = 1.0f;
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 7919u);
        }
        ASSERT_TRUE(scratch.Allocate(n, false, false));
        // Filled up to the capacity rather than the particle count. White leaves mesh colours
        // unchanged when the two are multiplied.
        for (size_t i = 0; i < scratch.capacity; ++i)
            scratch.colors[i] = ColorRGBA32(255, 255, 255, 255);
    }
    // Appends the end marker after the codes, so a shorter list is not followed by leftovers of an
    // earlier one. The stride is in bytes and has to equal the summed size of the streams as they
    // are written, since it is not derived from the codes.
    void Streams(std::initializer_list<uint8_t> codes, bool custom, uint16_t stride, uint16_t sets = 0)
    {
        size_t i = 0;
        for (uint8_t code : codes)
            parameters.activeVertexStreams[i++] = code;
        parameters.activeVertexStreams[i] = kParticleStreamListEnd;
        parameters.useCustomVertexStreams = custom;
        parameters.vertexStride = stride;
        parameters.texCoordStreamCount = sets;
    }
    // Can be called again after the scene has changed: the mesh entry is copied anew and both
    // buffers are refilled with the pattern, so nothing from an earlier run is mistaken for
    // output.
    MeshParticleGeometryResult Run(bool has32 = true, uint32_t vertexCapacity = 1u << 17, uint32_t indexCapacity = 1u << 17)
    {
        parameters.renderMode = kParticleSystemRenderMesh;
        // View alignment is turned into world alignment, so this scene cannot be used to test the
        // former.
        if (parameters.renderAlignment == kParticleAlignView)
            parameters.renderAlignment = kParticleAlignWorld;
        list.count = 1;
        list.entries[0] = mesh.entry;
        list.indexFormat = has32 ? ParticleIndexFormat::k32Bit : ParticleIndexFormat::k16Bit;
        // Sized in words with 16 spare ones as a guard. A capacity of 7 vertices at 12 bytes gives
        // 21 + 16 words. The multiplication is done in size_t and the result capped, so a huge
        // capacity does not lead to a huge allocation.
        vertices.assign(std::min<size_t>(size_t(vertexCapacity) * parameters.vertexStride / 4, 1u << 22) + 16, 0xDEADBEEFu);
        indices.assign(std::min<size_t>(indexCapacity, 1u << 22) + 16, 0xDEADBEEFu);
        MeshParticleGeometryInput input;
        input.meshes = &list;
        input.render = &render;
        input.parameters = &parameters;
        input.store = &store;
        input.scratch = &scratch;
        input.vertices = reinterpret_cast<uint8_t*>(vertices.data());
        input.indices = indices.data();
        input.vertexCapacity = vertexCapacity;
        // Held to the same limit as the buffer above, so the generator is not offered more indices
        // than were allocated.
        input.indexCapacity = std::min<uint32_t>(indexCapacity, 1u << 22);
        input.has32BitIndexBuffers = has32;
        return GenerateMeshParticleGeometry(input);
    }
    float Word(size_t i) const
    {
        float value;
        std::memcpy(&value, &vertices[i], 4);
        return value;
    }
    // Assumes the position comes first in each vertex. With a stride of 44 bytes, vertex 1 starts
    // at word 11.
    Vector3f Position(size_t vertex) const
    {
        const size_t at = vertex * parameters.vertexStride / 4;
        return Vector3f(Word(at), Word(at + 1), Word(at + 2));
    }
    // Frees the scratch memory even when an ASSERT leaves the test early.
    ~HandScene() { scratch.Release(); }
};

// An absolute tolerance for each axis, suited to the small values used by hand. The quarter turns
// need it, as the cosine of a rounded angle is not exactly zero.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// The store stays empty because Particles is not called, and the scratch is allocated for zero
// particles. The first output word has to keep its fill pattern.
TEST(MeshParticleGeometry, NoParticlesWriteNothing)
{
    HandScene scene;
    scene.mesh.Make(1, kShaderChannelMaskVertex);
    scene.mesh.SetFloats(kShaderChannelVertex, {1, 2, 3}, 3);
    scene.mesh.SetIndices({0, 0, 0}, 2);
    scene.Streams({kParticleStreamPosition}, false, 12);
    ASSERT_TRUE(scene.scratch.Allocate(0, false, false));
    const MeshParticleGeometryResult result = scene.Run();
    EXPECT_EQ(result.particles, 0u);
    EXPECT_EQ(scene.vertices[0], 0xDEADBEEFu);
}

// Alignments, rotations and pivots on one vertex at (1, 0, 0) or (0, 0, 1), by hand.
TEST(MeshParticleGeometry, AlignmentFallbacksRotationsAndPivotsByHand)
{
    // Rows are filled by position, so the order of these fields matters to each row below.
    struct Row
    {
        const char* what;
        int32_t alignment;
        Vector3f position;
        Vector3f velocity;
        Vector3f axis;
        float angle;
        float size;
        Vector3f pivot;
        float age;
        Vector3f vertex;
        Vector3f expected;
    };
    const float quarter = 1.5707964f;
    // Each row isolates one rule. For the pivots, 1 * 2 * 2 = 4 units: pivot y moves the copy
    // along +z and pivot z along -y. For a particle straight above the camera, D = (0, 1, 0) and R
    // = (1, 0, 0), so the vertex's y axis lands on D x R = (0, 0, -1) and (0, 1, 0) ends at (0, 3,
    // -1).
    const Row rows[] = {
        {"facing at the camera takes D = (0, 0, 1)",
         kParticleAlignFacing,
         {0, 0, 0},
         {0, 0, 0},
         {0, 1, 0},
         0,
         1,
         {0, 0, 0},
         0,
         {0, 0, 1},
         {0, 0, 1}},
        {"facing along the camera's up takes R = (1, 0, 0)",
         kParticleAlignFacing,
         {0, 3, 0},
         {0, 0, 0},
         {0, 1, 0},
         0,
         1,
         {0, 0, 0},
         0,
         {0, 1, 0},
         {0, 3, -1}},
        {"zero velocity takes D = (0, 0, 1)",
         kParticleAlignVelocity,
         {0, 0, 0},
         {0, 0, 0},
         {0, 1, 0},
         0,
         1,
         {0, 0, 0},
         0,
         {1, 0, 0},
         {1, 0, 0}},
        {"straight up takes R = (1, 0, 0)",
         kParticleAlignVelocity,
         {0, 0, 0},
         {0, 5, 0},
         {0, 1, 0},
         0,
         1,
         {0, 0, 0},
         0,
         {0, 0, 1},
         {0, 1, 0}},
        {"a zero axis turns about y",
         kParticleAlignWorld,
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         quarter,
         1,
         {0, 0, 0},
         0,
         {1, 0, 0},
         {0, 0, -1}},
        {"pivot y moves by the size squared along z",
         kParticleAlignWorld,
         {0, 0, 0},
         {0, 0, 0},
         {0, 1, 0},
         0,
         2,
         {0, 1, 0},
         0,
         {0, 0, 0},
         {0, 0, 4}},
        {"pivot z moves by the size squared along -y",
         kParticleAlignWorld,
         {0, 0, 0},
         {0, 0, 0},
         {0, 1, 0},
         0,
         2,
         {0, 0, 1},
         0,
         {0, 0, 0},
         {0, -4, 0}},
        {"age 100 collapses the copy", kParticleAlignWorld, {2, 3, 4}, {0, 0, 0}, {0, 1, 0}, 0, 2, {0, 1, 0}, 100, {5, 6, 7}, {2, 3, 4}},
    };
    for (const Row& row : rows)
    {
        // A new scene for each row, so that no particle state or setting carries over.
        HandScene scene;
        scene.mesh.Make(1, kShaderChannelMaskVertex);
        scene.mesh.SetFloats(kShaderChannelVertex, {row.vertex.x, row.vertex.y, row.vertex.z}, 3);
        scene.mesh.SetIndices({0, 0, 0}, 2);
        scene.Streams({kParticleStreamPosition}, false, 12);
        scene.Particles(1);
        ParticleStore& store = scene.store;
        store.Floats(kParticlePositionX)[0] = row.position.x;
        store.Floats(kParticlePositionY)[0] = row.position.y;
        store.Floats(kParticlePositionZ)[0] = row.position.z;
        store.Floats(kParticleVelocityX)[0] = row.velocity.x;
        store.Floats(kParticleVelocityY)[0] = row.velocity.y;
        store.Floats(kParticleVelocityZ)[0] = row.velocity.z;
        store.Floats(kParticleRotationAxisX)[0] = row.axis.x;
        store.Floats(kParticleRotationAxisY)[0] = row.axis.y;
        store.Floats(kParticleRotationAxisZ)[0] = row.axis.z;
        // Without 3D rotation, this array holds the single angle turned about the rotation axis.
        store.Floats(kParticleRotationZ)[0] = row.angle;
        store.Floats(kParticleStartSizeX)[0] = row.size;
        store.Floats(kParticleAgePercent)[0] = row.age;
        scene.parameters.renderAlignment = row.alignment;
        scene.parameters.pivot = row.pivot;
        ASSERT_EQ(scene.Run().particles, 1u) << row.what;
        ExpectNear(scene.Position(0), row.expected, row.what);
    }
}

TEST(MeshParticleGeometry, SixteenBitIndicesStopBeforeTheLimit)
{
    HandScene scene;
    scene.mesh.Make(300, kShaderChannelMaskVertex);
    // The positions are all alike because this test looks at counts and indices alone.
    scene.mesh.SetFloats(kShaderChannelVertex, std::vector<double>(900, 0.5), 3);
    scene.mesh.SetIndices({0, 1, 2, 3}, 2);
    scene.Streams({kParticleStreamPosition}, false, 12);
    // All 250 copies would need 75000 vertices. That fits the default capacity of 131072, so it is
    // the 16-bit limit that ends the run.
    scene.Particles(250);
    const MeshParticleGeometryResult result = scene.Run(false);
    // 218 x 300 = 65400; one more would reach 65700, not below 65535.
    EXPECT_EQ(result.particles, 218u);
    EXPECT_EQ(result.vertices, 65400u);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(scene.indices.data());
    // Whole triangles only, yet four indices a copy: the fourth names the copy's first vertex.
    EXPECT_EQ(result.indices, 4u * 218u);
    const uint16_t second[4] = {300, 301, 302, 300};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(indices[4 + k], second[k]);
    // The last copy, number 217, starts at vertex 65100, and its third index is 65102, which still
    // fits 16 bits.
    EXPECT_EQ(indices[4 * 217 + 2], 217 * 300 + 2);
}

TEST(MeshParticleGeometry, TheReservedRangeBoundsTheCopies)
{
    HandScene scene;
    scene.mesh.Make(3, kShaderChannelMaskVertex);
    scene.mesh.SetFloats(kShaderChannelVertex, std::vector<double>(9, 0.5), 3);
    scene.mesh.SetIndices({0, 1, 2}, 2);
    scene.Streams({kParticleStreamPosition}, false, 12);
    scene.Particles(5);
    // Room for two copies' vertices and indices for three: two copies, the third's indices zeroed.
    const MeshParticleGeometryResult result = scene.Run(true, 7, 9);
    EXPECT_EQ(result.particles, 2u);
    // Two copies take 2 x 3 vertices of 3 words, so word 18 is the first one after them. It
    // belongs to the seventh vertex, which has room but must stay untouched because a whole copy
    // no longer fits.
    EXPECT_EQ(scene.vertices[6 * 3], 0xDEADBEEFu);
    for (int k = 6; k < 9; ++k)
        EXPECT_EQ(scene.indices[k], 0u);
    // The first index past the capacity of nine: the zeroing must stop at the reserved range.
    EXPECT_EQ(scene.indices[9], 0xDEADBEEFu);
}

TEST(MeshParticleGeometry, ColoursMissingChannelsAndHalfTextureCoordinates)
{
    HandScene scene;
    ChannelFormats formats = DefaultChannelFormats;
    // Two half floats take four bytes, so this channel is written with memcpy below and not with
    // SetFloats, which stores 32-bit floats.
    formats[kShaderChannelTexCoord0] = ChannelFormat{kVertexFormatFloat16, 2};
    scene.mesh.Make(1, kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0, formats);
    scene.mesh.SetFloats(kShaderChannelVertex, {0, 0, 0}, 3);
    scene.mesh.SetColors({127u | (255u << 8) | (0u << 16) | (255u << 24)});
    VertexData& data = scene.mesh.data->vertexData;
    const uint16_t halves[2] = {FloatToHalf(0.25f), FloatToHalf(0.75f)};
    std::memcpy(data.GetChannelDataPtr(kShaderChannelTexCoord0), halves, 4);
    scene.mesh.SetIndices({0, 0, 0}, 2);
    // Layout: position, normal, colour, two sets (the second as four floats), tangent.
    scene.Streams({kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamTexCoord0, kParticleStreamTexCoord1,
                   kParticleStreamTangent},
                  false, 12 + 12 + 4 + 8 + 16 + 16, 2);
    scene.Particles(1);
    scene.scratch.colors[0] = ColorRGBA32(200, 100, 50, 128);
    ASSERT_EQ(scene.Run().particles, 1u);
    // The words of the single vertex are position 0 to 2, normal 3 to 5, colour 6, first set 7 and
    // 8, second set 9 to 12 and tangent 13 to 16. The mesh has neither normals nor tangents, and
    // both must come out as zeros.
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(scene.Word(k), 0.0f) << "normal " << k;
    // Mesh and particle colours are multiplied byte by byte: 200 * 127 / 255 = 99.6 rounds to 100,
    // 100 * 255 / 255 stays 100, 50 * 0 gives 0 and alpha stays 128.
    EXPECT_EQ(scene.vertices[6], 100u | (100u << 8) | (0u << 16) | (128u << 24));
    // The mesh has no second set, so the second stream repeats the first one's 0.25 and 0.75, and
    // its last two floats are zero.
    const float sets[6] = {0.25f, 0.75f, 0.25f, 0.75f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(scene.Word(7 + k), sets[k]) << "set value " << k;
    for (int k = 13; k < 17; ++k)
        EXPECT_EQ(scene.Word(k), 0.0f) << "tangent " << k;
}

// A mesh's float colours quantise with NaN as 0 (a damaged mesh), beyond the ends clamped.
TEST(MeshParticleGeometry, FloatMeshColoursWithNaNGiveZeroBytes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the third row 2.0 is clamped to 255, -1.0 to 0, and 0.5 * 255 = 127.5 rounds up to 128.
    // The particle colour is white, so the bytes show the conversion alone.
    const struct
    {
        std::vector<double> colour;
        uint32_t word;
    } rows[] = {
        {{nan, 1.0, nan, 1.0}, 0u | (255u << 8) | (0u << 16) | (255u << 24)},
        {{nan, nan, nan, nan}, 0u},
        {{2.0, -1.0, 0.5, nan}, 255u | (0u << 8) | (128u << 16) | (0u << 24)},
    };
    for (const auto& row : rows)
    {
        HandScene scene;
        ChannelFormats formats = DefaultChannelFormats;
        formats[kShaderChannelColor] = ChannelFormat{kVertexFormatFloat, 4};
        scene.mesh.Make(1, kShaderChannelMaskVertex | kShaderChannelMaskColor, formats);
        scene.mesh.SetFloats(kShaderChannelVertex, {0, 0, 0}, 3);
        scene.mesh.SetFloats(kShaderChannelColor, row.colour, 4);
        scene.mesh.SetIndices({0, 0, 0}, 2);
        scene.Streams({kParticleStreamPosition, kParticleStreamColor}, true, 12 + 4);
        scene.Particles(1);
        ASSERT_EQ(scene.Run().particles, 1u);
        // The position takes words 0 to 2, so word 3 is the colour. It is printed in hex to make
        // the four bytes readable.
        EXPECT_EQ(scene.vertices[3], row.word) << std::hex << scene.vertices[3];
    }
}

TEST(MeshParticleGeometry, SheetFramesMapGridAndSpriteSets)
{
    MeshParticleSheet grid;
    grid.tilesX = 4;
    grid.frameCount = 16.0f;
    grid.tileWidth = 0.25f;
    grid.tileHeight = 0.25f;
    // Frame 0.30 of 16: f = 4.8, set 0 frame 4 (column 0, row 1), set 1 frame 5 (column 1, row 1).
    const MeshParticleSetMapping first = ComputeMeshParticleSetMapping(grid, 0.30f, 0);
    // V is measured from the bottom, so row r starts at 1 - (r + 1) * 0.25: row 1 gives 0.5. At
    // 0.99 the frame is 15.84, and set 1 takes frame 16, in row 4, which gives the -0.25 checked
    // further down.
    EXPECT_FLOAT_EQ(first.scaleU, 0.25f);
    EXPECT_FLOAT_EQ(first.offsetU, 0.0f);
    EXPECT_FLOAT_EQ(first.offsetV, 0.5f);
    const MeshParticleSetMapping second = ComputeMeshParticleSetMapping(grid, 0.30f, 1);
    EXPECT_FLOAT_EQ(second.offsetU, 0.25f);
    EXPECT_FLOAT_EQ(second.offsetV, 0.5f);
    // The frame after the last lands one row below the sheet.
    EXPECT_FLOAT_EQ(ComputeMeshParticleSetMapping(grid, 0.99f, 1).offsetV, -0.25f);

    // Eight floats for each sprite, of which the first four are the low and high corners. Sprite 2
    // runs from (0.5, 0.6) to (0.9, 0.7), so its offset is (0.5, 0.6) and its scale (0.4, 0.1).
    const float sprites[24] = {0.0f, 0.0f, 0.1f, 0.1f, 0, 0, 1, 1, 0.2f, 0.2f, 0.4f, 0.3f, 0, 0, 1, 1, 0.5f, 0.6f, 0.9f, 0.7f, 0, 0, 1, 1};
    MeshParticleSheet list;
    list.frameCount = 3.0f;
    list.sprites = sprites;
    list.spriteCount = 3;
    // Frame 0.9 of 3: f = 2.7, set 0 sprite 2, set 1 held at sprite 2.
    for (int set = 0; set < 2; ++set)
    {
        const MeshParticleSetMapping mapping = ComputeMeshParticleSetMapping(list, 0.9f, set);
        EXPECT_FLOAT_EQ(mapping.offsetU, 0.5f) << set;
        EXPECT_FLOAT_EQ(mapping.scaleU, 0.4f) << set;
        EXPECT_FLOAT_EQ(mapping.offsetV, 0.6f) << set;
        // Subtracting 0.6 from 0.7 in single precision cancels leading digits, and the error left
        // is larger than the four units in the last place that EXPECT_FLOAT_EQ allows.
        EXPECT_NEAR(mapping.scaleV, 0.1f, 1e-6f) << set;
    }
}

TEST(MeshParticleGeometry, CustomRowsCarryCornerCenterVelocityAndSpeed)
{
    HandScene scene;
    scene.mesh.Make(3, kShaderChannelMaskVertex);
    scene.mesh.SetFloats(kShaderChannelVertex, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    scene.mesh.SetIndices({0, 1, 2}, 2);
    // Row: Center (12), CornerIndex (4), Velocity (12), Speed (4).
    scene.Streams(
        {kParticleStreamPosition, kParticleStreamCenter, kParticleStreamCornerIndex, kParticleStreamVelocity, kParticleStreamSpeed}, true,
        12 + 32);
    // Turns on 3D rotation, so all three angles have to be set below; the X and Y ones get no
    // value from Particles.
    scene.Particles(1, true);
    ParticleStore& store = scene.store;
    store.Floats(kParticlePositionX)[0] = 3.0f;
    store.Floats(kParticleRotationX)[0] = 0.0f;
    store.Floats(kParticleRotationY)[0] = 0.0f;
    store.Floats(kParticleRotationZ)[0] = 1.5707964f;
    store.Floats(kParticleVelocityX)[0] = 1.0f;
    ASSERT_EQ(scene.Run().particles, 1u);
    for (size_t k = 0; k < 3; ++k)
    {
        // The stride of 44 bytes is 11 words: position 0 to 2, centre 3 to 5, corner index 6,
        // velocity 7 to 9 and speed 10.
        const size_t at = k * 11;
        ExpectNear(Vector3f(scene.Word(at + 3), scene.Word(at + 4), scene.Word(at + 5)), Vector3f(3, 0, 0), "centre");
        // The corner index is the vertex's number within the mesh, written as a float.
        EXPECT_EQ(scene.Word(at + 6), static_cast<float>(k));
        // The velocity (1, 0, 0) is expected turned along with the particle, a quarter about z,
        // while the speed in the next word keeps its length of 1.
        ExpectNear(Vector3f(scene.Word(at + 7), scene.Word(at + 8), scene.Word(at + 9)), Vector3f(0, 1, 0), "velocity");
        EXPECT_NEAR(scene.Word(at + 10), 1.0f, 1e-6f);
    }
    // The corner (1, 0, 0) turned a quarter about z.
    ExpectNear(scene.Position(1), Vector3f(3, 1, 0), "turned corner");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
