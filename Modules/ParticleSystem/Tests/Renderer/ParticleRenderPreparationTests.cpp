// The particle renderer's render preparation: the vertex layout of the four layout rows with its
// hash against XXH32 of the list, the mesh vertex limit of a 16-bit device, the size limits of a
// perspective and an orthographic camera, the flat axes and normal bend against a NumPy model, and
// the sort against NumPy's stable argsort by the keys' bit patterns (Tests/Fixtures/renderer_reference.py).
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <xxhash.h>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the values the particle renderer works out before drawing: a test sets fields on a
// renderer, alone or together with a ParticleSystem on a game object, calls a preparation step and
// reads the derived fields or output structs back. In mesh mode the order is SetMesh,
// UpdateMeshes, then UpdateVertexLayout or PrepareMeshes, so that the mesh cache is filled first.
// The bend test and the first sort test run a Python model that writes its cases to a text file,
// and Numbers splits the lines of that file into values.
std::vector<uint8_t> ActiveList(const ParticleSystemRenderer& renderer)
{
    std::vector<uint8_t> codes;
    for (int i = 0; i < kParticleStreamListBytes && renderer.activeVertexStreams[i] != kParticleStreamListEnd; ++i)
        codes.push_back(renderer.activeVertexStreams[i]);
    return codes;
}

// All vertices share one position and the normals reuse that array, because the callers look at
// vertex counts and at which channels exist, not at shapes. The caller owns the mesh and deletes
// it.
Mesh* MakeMesh(uint32_t vertices, int texCoordSets, bool normals)
{
    Mesh* mesh = test::ProduceForTest<Mesh>();
    std::vector<Vector3f> positions(vertices, Vector3f(1, 2, 3));
    mesh->SetVertices(positions.data(), vertices);
    if (normals)
        mesh->SetNormals(positions.data(), vertices);
    std::vector<Vector2f> uvs(vertices, Vector2f(0.5f, 0.5f));
    for (int set = 0; set < texCoordSets; ++set)
        mesh->SetUVVector2(set, uvs.data(), vertices);
    // The mesh has three indices however many vertices it gets, so the 300-vertex mesh below adds
    // only 3 indices per particle. The vertex count must be at least 3 for these indices to be in
    // range.
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, true, 0);
    return mesh;
}

// One renderer passes through the blocks in order, and a block starts from the settings the one
// before it left behind. Each block therefore has to make the old layout stale before
// UpdateVertexLayout can derive a new one.
TEST(ParticleVertexLayout, TheLayoutRows)
{
    ParticleSystemRenderer* renderer = test::ProduceForTest<ParticleSystemRenderer>();
    {
        SCOPED_TRACE("the default list: 36 bytes, texture coordinate 0 of 2 components");
        renderer->UpdateVertexLayout();
        EXPECT_EQ(ActiveList(*renderer), (std::vector<uint8_t>{0, 1, 3, 4}));
        // Position takes 12 bytes, code 1 takes 12, code 3 takes 4 and code 4 takes 8, which makes
        // 36. The 8 custom bytes are those of code 4.
        EXPECT_EQ(renderer->vertexStride, 36);
        EXPECT_EQ(renderer->customVertexBytes, 8);
        EXPECT_EQ(renderer->texCoordStreamCount, 1);
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelTexCoord0].dimension, 2);
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelColor].format, kVertexFormatColor);
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelColor].dimension, 4);
        // The hash runs over the whole 46-byte buffer, room for 45 codes and the end code. The
        // bytes after the end code count too, so equal lists hash alike only when their tails are
        // equal.
        EXPECT_EQ(renderer->layoutHash, XXH32(renderer->activeVertexStreams, 46, 0x8f37154bu));
        // Derived once: a changed setting waits for the hash to be cleared.
        renderer->m_UseCustomVertexStreams = true;
        renderer->UpdateVertexLayout();
        EXPECT_EQ(renderer->vertexStride, 36);
    }
    {
        SCOPED_TRACE("custom 0, 3, 4, 8: 28 bytes, one coordinate channel of 3");
        const int32_t codes[4] = {0, 3, 4, 8};
        // The setter clears the layout hash, which is what lets the next update derive the layout
        // again.
        renderer->SetActiveVertexStreams(codes, 4);
        renderer->UpdateVertexLayout();
        EXPECT_EQ(renderer->vertexStride, 28);
        // Codes 4 and 8 are packed into one channel: 2 components plus 1 make 3, and the next
        // channel stays empty. In bytes, 12 + 4 + 8 + 4 = 28.
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelTexCoord0].dimension, 3);
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelTexCoord0 + 1].dimension, 0);
        EXPECT_EQ(renderer->layoutHash, XXH32(renderer->activeVertexStreams, 46, 0x8f37154bu));
    }
    {
        SCOPED_TRACE("custom 0, 26, 4: code 26 fills coordinate 0, code 4 coordinate 1 with 2");
        const int32_t codes[3] = {0, 26, 4};
        renderer->SetActiveVertexStreams(codes, 3);
        renderer->UpdateVertexLayout();
        // Code 26 brings four components and fills the channel, so code 4 has to open the next
        // one. Swapping the two codes in the list would change which channel each lands in.
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelTexCoord0].dimension, 4);
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelTexCoord0 + 1].dimension, 2);
        EXPECT_EQ(renderer->vertexStride, 12 + 16 + 8);
    }
    {
        SCOPED_TRACE("a list without code 0 gets it in front; a bad code is logged and left out");
        const int32_t codes[3] = {4, 60, 5};
        renderer->SetActiveVertexStreams(codes, 3);
        test::LogCapture log;
        renderer->UpdateVertexLayout();
        EXPECT_TRUE(log.Contains("Unexpected Particle System vertex stream (60)"));
        // The bad code keeps its place in the active list but adds no bytes: the stride counts
        // codes 0, 4 and 5 only, 12 + 8 + 8 = 28.
        EXPECT_EQ(ActiveList(*renderer), (std::vector<uint8_t>{0, 4, 60, 5}));
        EXPECT_EQ(renderer->vertexStride, 12 + 8 + 8);
    }
    {
        SCOPED_TRACE("mesh mode with two coordinate sets: 0, 1, 3, 4, 5 and a stride 8 bytes larger");
        Mesh* mesh = MakeMesh(3, 2, true);
        // Writing these fields directly does not clear the layout hash. The new list can appear
        // below only because the mesh calls that follow make the layout stale.
        renderer->m_UseCustomVertexStreams = false;
        renderer->m_RenderMode = kParticleSystemRenderMesh;
        renderer->SetMesh(0, mesh->GetInstanceID());
        renderer->UpdateMeshes();
        renderer->UpdateVertexLayout();
        EXPECT_EQ(ActiveList(*renderer), (std::vector<uint8_t>{0, 1, 3, 4, 5}));
        // The leading 8 belongs to the second coordinate set. It is stored as four floats, 16
        // bytes, where code 5 takes 8 in the custom list above.
        EXPECT_EQ(renderer->vertexStride, 8 + 12 + 12 + 4 + 8 + 8);
        EXPECT_EQ(renderer->vertexChannels[kShaderChannelTexCoord0 + 1].dimension, 4) << "the second set as four floats";
        // The renderer still caches this mesh. Deleting a mesh clears the slot of each renderer
        // that uses it, so the mesh may go before the renderer.
        Object::Delete(mesh);
    }
    Object::Delete(renderer);
}

// Owns a game object for the length of a test. The two component pointers are borrowed from it and
// end with it, and a copy of this struct would destroy the same object a second time.
struct SystemOnObject
{
    GameObject* gameObject = nullptr;
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;

    SystemOnObject()
    {
        gameObject = CreateGameObject("Particles", "Transform", nullptr);
        system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ParticleSystem::GetStaticTypeRecord()));
        // Only the particle system was added above; the renderer is expected to come along with
        // it. The pointer is null if it does not, which the mesh test asserts before using it.
        renderer = gameObject->QueryComponent<ParticleSystemRenderer>();
    }
    ~SystemOnObject() { DestroyObjectImmediate(gameObject); }
};

// 256 particles of 300 vertices need 76800 vertices, more than 16-bit indices can address. The
// limit cuts whole particles: 65535 / 300 is 218.45, so 218 are kept.
TEST(ParticleRenderPreparation, ASixteenBitDeviceTakes218ParticlesOfA300VertexMesh)
{
    SystemOnObject object;
    ASSERT_NE(object.renderer, nullptr);
    Mesh* mesh = MakeMesh(300, 1, false);
    object.renderer->m_RenderMode = kParticleSystemRenderMesh;
    object.renderer->SetMesh(0, mesh->GetInstanceID());
    object.renderer->UpdateMeshes();
    ParticleStore& store = object.system->GetParticles();
    // No particle data is filled in, since the checks need only the number of particles.
    store.Reserve(256);
    store.Resize(256);
    MeshParticleList list;
    test::LogCapture log;
    EXPECT_TRUE(object.renderer->PrepareMeshes(list, store, false));
    EXPECT_EQ(list.acceptedParticles, 218u);
    EXPECT_EQ(list.vertexCount, 218u * 300u) << "65400; the next would reach 65700";
    EXPECT_EQ(list.indexCount, 218u * 3u);
    EXPECT_EQ(list.count, 1u);
    EXPECT_TRUE(log.Contains("Mesh particle system has too many vertices - some particles will be ignored (76800 exceeds limit of 65535)"));
    // Each entry holds a reference to the mesh's shared data that the caller must give back. This
    // has to happen before the list is used again, because the next call overwrites the entries.
    for (uint32_t k = 0; k < list.count; ++k)
        ReleaseMeshSharedData(list.entries[k].sharedData);
    // A 32-bit device takes them all, in 32-bit indices.
    EXPECT_TRUE(object.renderer->PrepareMeshes(list, store, true));
    // The list was reused without being cleared. The count is 256 and not 218 + 256 = 474, so
    // PrepareMeshes starts its totals over.
    EXPECT_EQ(list.acceptedParticles, 256u);
    EXPECT_EQ(list.indexFormat, ParticleIndexFormat::k32Bit);
    ReleaseMeshSharedData(list.entries[0].sharedData);
    Object::Delete(mesh);
}

// The limits are linear in view depth: size = depth * slope + constant. Points in front of the
// camera have negative depth, so a perspective camera needs negative slopes. The same two output
// structs serve all three cameras, so a value left over from an earlier call would show up in the
// later checks.
TEST(ParticleRenderPreparation, SizeLimitsOfAPerspectiveAndAnOrthographicCamera)
{
    SystemOnObject object;
    object.renderer->m_MinParticleSize = 0.1f;
    object.renderer->m_MaxParticleSize = 0.4f;
    Matrix4x4f view;
    view.SetIdentity();
    ParticleRenderSnapshot render;
    ParticleParameterSnapshot parameters;
    ParticleCameraState perspective;
    perspective.viewSizeFactor = 2.0f;
    perspective.projectionFactor = 1.7320508f; // 60 degrees
    // Both factors enter the slope: 2 / 1.7320508 is 1.1547 units of view height per unit of
    // distance, and a minimum of 0.1 gives a slope of -0.11547. At depth -10 that is 1.1547, a
    // tenth of the height of 11.547.
    object.renderer->PrepareRenderSettings(*object.system, perspective, view, render, parameters);
    // At 10 units in front (depth -10) the view is 2 * 10 * tan(30 degrees) high.
    const float height = 2.0f * 10.0f * 0.57735026f;
    EXPECT_NEAR(-10.0f * render.minSizeSlope + render.minSizeConstant, 0.1f * height, 1e-5);
    EXPECT_NEAR(-10.0f * render.maxSizeSlope + render.maxSizeConstant, 0.4f * height, 1e-5);
    EXPECT_EQ(render.minSizeConstant, 0.0f);

    ParticleCameraState orthographic;
    orthographic.orthographic = true;
    orthographic.viewSizeFactor = 2.0f * 5.0f;
    // The view is 10 units high at any depth, so the slopes drop to 0 and the constants carry the
    // limits: 0.1 * 10 = 1 and 0.4 * 10 = 4.
    object.renderer->PrepareRenderSettings(*object.system, orthographic, view, render, parameters);
    EXPECT_EQ(render.minSizeSlope, 0.0f);
    EXPECT_FLOAT_EQ(render.minSizeConstant, 1.0f);
    EXPECT_FLOAT_EQ(render.maxSizeConstant, 4.0f);

    // A degenerate camera: no minimum, and -1 for the maximum.
    ParticleCameraState degenerate;
    degenerate.projectionFactor = 0.0f;
    object.renderer->PrepareRenderSettings(*object.system, degenerate, view, render, parameters);
    EXPECT_EQ(render.minSizeSlope, 0.0f);
    EXPECT_EQ(render.maxSizeSlope, -1.0f);
    // The mask keeps two 12-bit fields, each holding 1 here. The top 8 bits of the word are left
    // unchecked.
    EXPECT_EQ(render.sheetWord & 0xFFFFFFu, 1u | (1u << 12)) << "one tile each way while the sheet module is off";
}

// The first word of the line goes to tag and the others become numbers. strtod also reads inf and
// nan, at which extracting a double from the stream would stop. A word that is no number gives 0
// instead of an error, so callers check the number of values or the tag.
std::vector<double> Numbers(const std::string& line, std::string& tag)
{
    std::istringstream stream(line);
    stream >> tag;
    std::vector<double> values;
    std::string word;
    while (stream >> word)
        values.push_back(std::strtod(word.c_str(), nullptr));
    return values;
}

TEST(ParticleRenderPreparation, FlatAxesAndTheNormalBendFollowTheNumPyModel)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/bend.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/renderer_reference.py", "bend", "20260306", path}, {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    std::string viewLine;
    std::string outLine;
    int cases = 0;
    // A case is a pair of lines. An empty or cut-off file would simply end the loop early, and
    // only the count of 200 after it reveals that.
    while (std::getline(in, viewLine) && std::getline(in, outLine))
    {
        std::string tag;
        const std::vector<double> v = Numbers(viewLine, tag);
        const std::vector<double> expected = Numbers(outLine, tag);
        ASSERT_EQ(v.size(), 18u);
        ASSERT_EQ(expected.size(), 10u);
        ParticleRenderSnapshot snapshot;
        // The 16 values go straight into the matrix storage, so the script has to write them in
        // the same element order.
        for (int i = 0; i < 16; ++i)
            snapshot.worldToCamera.m_Data[i] = static_cast<float>(v[i]);
        // The rotation's inverse is its transpose.
        snapshot.cameraToWorld.SetIdentity();
        // Only the 3x3 part is transposed; the translation stays zero from SetIdentity.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                snapshot.cameraToWorld(r, c) = snapshot.worldToCamera(c, r);
        ComputeParticleNormalBend(static_cast<ParticleSystemRenderMode>(v[16]), static_cast<float>(v[17]), snapshot);
        const float actual[10] = {snapshot.axisA.x,     snapshot.axisA.y,     snapshot.axisA.z,     snapshot.axisB.x,    snapshot.axisB.y,
                                  snapshot.axisB.z,     snapshot.normalBend,  snapshot.baseNormal.x, snapshot.baseNormal.y, snapshot.baseNormal.z};
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(actual[i], expected[i], 2e-5) << viewLine << " value " << i;
        ++cases;
    }
    EXPECT_EQ(cases, 200);
}

// Sorting compares keys as unsigned integers. For negative floats the pattern grows with the
// magnitude: -1 is 0xBF800000 and -2 is 0xC0000000, so in descending order the most negative key
// comes first. memcpy reads the bits without breaking the aliasing rules.
uint32_t KeyBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, 4);
    return bits;
}

TEST(ParticleSorting, OrdersFollowNumPysStableSortByTheKeysBits)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/sort.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/renderer_reference.py", "sort", "20260307", path}, {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    // A camera at (0, 0, 10) looking down -z.
    Matrix4x4f view;
    view.SetIdentity();
    // The view matrix moves the world by -10 along z, so a particle at z = 0 has depth -10. The
    // inverse below has to match it.
    view(2, 3) = -10.0f;
    Matrix4x4f inverse;
    inverse.SetIdentity();
    inverse(2, 3) = 10.0f;
    std::string line;
    int cases = 0;
    while (std::getline(in, line))
    {
        std::string tag;
        const std::vector<double> head = Numbers(line, tag);
        // Each case takes four lines: header, particles, order and keys. The tag check stops the
        // test if reading has slipped out of step.
        ASSERT_EQ(tag, "case");
        const int mode = static_cast<int>(head[0]);
        const size_t count = static_cast<size_t>(head[1]);
        std::getline(in, line);
        const std::vector<double> particles = Numbers(line, tag);
        std::getline(in, line);
        const std::vector<double> order = Numbers(line, tag);
        std::getline(in, line);
        const std::vector<double> keys = Numbers(line, tag);
        ParticleStore store(kMemParticles);
        store.Reserve(count);
        store.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            store.Floats(kParticlePositionX)[i] = static_cast<float>(particles[5 * i]);
            store.Floats(kParticlePositionY)[i] = static_cast<float>(particles[5 * i + 1]);
            store.Floats(kParticlePositionZ)[i] = static_cast<float>(particles[5 * i + 2]);
            store.Floats(kParticleAgePercent)[i] = static_cast<float>(particles[5 * i + 3]);
            store.Floats(kParticleInvStartLifetime)[i] = static_cast<float>(particles[5 * i + 4]);
        }
        // SortParticles writes whole groups of four, so the buffer is rounded up: 5 particles need
        // 8 entries, 4 need 4. With no particles both sizes are 0 and the padding loop below never
        // reads entry count - 1.
        std::vector<ParticleSortEntry> entries((count + 3) & ~size_t(3));
        const size_t written = SortParticles(view, inverse, store, static_cast<ParticleSortMode>(mode), entries.data());
        ASSERT_EQ(written, entries.size()) << "padded to four";
        for (size_t i = count; i < written; ++i)
            EXPECT_EQ(entries[i].index, entries[count - 1].index) << "the padding repeats the last pair";
        // Keys in NumPy's order; runs of equal keys hold the same particles.
        std::multiset<uint32_t> expectedRun;
        std::multiset<uint32_t> actualRun;
        for (size_t i = 0; i < count; ++i)
        {
            // The keys are stored in the file as integer bit patterns. A double holds every 32-bit
            // integer exactly, so the cast loses nothing.
            ASSERT_EQ(KeyBits(entries[i].key), static_cast<uint32_t>(keys[i])) << "case " << cases << " position " << i;
            expectedRun.insert(static_cast<uint32_t>(order[i]));
            actualRun.insert(entries[i].index);
            // A run ends at the last entry or where the next key differs; testing for the last
            // entry first avoids reading past the keys. Order within a run is free: for keys 9, 7,
            // 7 the orders 2, 0, 1 and 2, 1, 0 both pass.
            if (i + 1 == count || static_cast<uint32_t>(keys[i + 1]) != static_cast<uint32_t>(keys[i]))
            {
                ASSERT_EQ(actualRun, expectedRun) << "case " << cases << " run ending at " << i;
                expectedRun.clear();
                actualRun.clear();
            }
        }
        ++cases;
    }
    EXPECT_EQ(cases, 300);
}

// With the camera at z = 10, the particles lie at depths -15, +2 and -30. The positive depth is
// behind the camera and gets a tiny negative key, whose bit pattern is below those of the two in
// front. The fourth entry is padding and repeats the last.
TEST(ParticleSorting, AParticleBehindTheCameraIsDrawnLast)
{
    ParticleStore store(kMemParticles);
    store.Reserve(32);
    store.Resize(3);
    const float depths[3] = {-5.0f, 12.0f, -20.0f};
    for (int i = 0; i < 3; ++i)
        store.Floats(kParticlePositionZ)[i] = depths[i];
    Matrix4x4f view;
    view.SetIdentity();
    view(2, 3) = -10.0f;
    Matrix4x4f inverse;
    inverse.SetIdentity();
    inverse(2, 3) = 10.0f;
    ParticleSortEntry entries[4];
    EXPECT_EQ(SortParticles(view, inverse, store, kParticleSortByDistance, entries), 4u);
    EXPECT_EQ(entries[0].index, 2u) << "farthest first";
    EXPECT_EQ(entries[1].index, 0u);
    EXPECT_EQ(entries[2].index, 1u);
    EXPECT_EQ(entries[2].key, -0.000001f) << "behind the camera";
    EXPECT_EQ(entries[3].index, 1u);
}

TEST(ParticleSorting, LargeRangesTakeEveryBranchOfTheSort)
{
    // Ascending input, descending input and many ties reach the partitions and the heap fallback.
    for (int pattern = 0; pattern < 3; ++pattern)
    {
        std::vector<ParticleSortEntry> entries(5000);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // The keys are non-negative, so their bit order equals their numeric order. Pattern 0
            // has to be reversed completely, pattern 1 already runs from 5000 down to 1, and
            // pattern 2 has only three different keys.
            const float key = pattern == 0 ? static_cast<float>(i) : pattern == 1 ? static_cast<float>(5000 - i) : static_cast<float>(i % 3);
            entries[i] = ParticleSortEntry{static_cast<uint32_t>(i), key};
        }
        SortParticleEntries(entries.data(), entries.size(), true);
        for (size_t i = 1; i < entries.size(); ++i)
            ASSERT_GE(KeyBits(entries[i - 1].key), KeyBits(entries[i].key)) << pattern << " " << i;
        // The order check alone would pass if one entry were lost and another written twice. 5000
        // different indices rule that out.
        std::set<uint32_t> indices;
        for (const ParticleSortEntry& entry : entries)
            indices.insert(entry.index);
        EXPECT_EQ(indices.size(), entries.size()) << "a permutation";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
