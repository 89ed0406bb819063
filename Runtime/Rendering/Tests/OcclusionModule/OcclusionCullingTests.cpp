// The occlusion culling interface over the occlusion runtime, with data from the baker: what
// loading refuses, the camera query through walls, gaps and gates, the merge of the query
// jobs, the box, sphere, light and shadow-caster tests, and the conservative property against
// a ray-cast reference written here.
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using occlusion::Box;
using occlusion::Vec3;

// Each refused buffer has to log exactly this text once, because the tests compare the whole
// captured message list with it. A reworded message in the runtime therefore fails here.
const char kRefusal[] = "Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.";

// Publishes its own interface record globally for as long as it lives. The global holds the
// address of m_Record, so the object must stay in place and outlive everything that reaches the
// runtime through it.
class PublishedOcclusion
{
public:
    PublishedOcclusion()
    {
        FillOcclusionCullingInterface(m_Record);
        // The earlier pointer is read before it is replaced, so the destructor can put it back and
        // nested instances unwind in reverse order.
        m_Saved = GetOcclusionCullingInterface();
        SetOcclusionCullingInterface(&m_Record);
    }
    ~PublishedOcclusion() { SetOcclusionCullingInterface(m_Saved); }
    const OcclusionCullingInterface& operator*() const { return m_Record; }
    const OcclusionCullingInterface* operator->() const { return &m_Record; }

private:
    OcclusionCullingInterface m_Record;
    const OcclusionCullingInterface* m_Saved = nullptr;
};

Box MakeBox(Vec3 centre, Vec3 half) { return Box{{centre.x - half.x, centre.y - half.y, centre.z - half.z}, {centre.x + half.x, centre.y + half.y, centre.z + half.z}}; }

AABB ToAABB(const Box& box)
{
    const Vector3f min(box.min.x, box.min.y, box.min.z), max(box.max.x, box.max.y, box.max.z);
    // AABB takes a centre and a half extent, not two corners. A z range of -21 to -19 becomes
    // centre -20 and extent 1.
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

// A wall across z = depth over [x0, x1] x [-5, 5].
void AddWall(OcclusionBakeDescription& scene, float depth, float x0, float x1)
{
    scene.AddQuad({x0, -5.0f, depth}, {x1, -5.0f, depth}, {x1, 5.0f, depth}, {x0, 5.0f, depth});
}

// A camera at the origin looking down -z, its six planes and the far plane at 100.
NodeCullParameters CameraAtOrigin()
{
    NodeCullParameters parameters;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    // No view matrix is multiplied in. The eye is the world origin and looks down -z, so world
    // space and view space are the same and the projection alone maps world to clip.
    parameters.worldToClipMatrix = projection;
    Plane planes[6];
    ExtractFrustumPlanes(parameters.worldToClipMatrix, planes);
    parameters.SetPlanes(planes, 6);
    parameters.lodParameters.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    return parameters;
}

struct LoadedData
{
    // Loads in the constructor and unloads in the destructor. When the bytes are refused, data
    // stays null and that null still goes to UnloadOcclusionData, which the refusal tests rely on.
    // The PublishedOcclusion is held by reference, so it must be declared before this object.
    LoadedData(const PublishedOcclusion& occlusion, const std::vector<uint8_t>& bytes) : occlusion(occlusion)
    {
        data = occlusion->LoadOcclusionData(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    ~LoadedData() { occlusion->UnloadOcclusionData(data); }
    const PublishedOcclusion& occlusion;
    OcclusionBakedData* data = nullptr;
};

// The query as the camera runs it: jobCount visibilities merged into the first.
struct CameraQuery
{
    // The parameters are taken by value, so setting occlusionData below does not change the
    // caller's copy. That lets a test run several queries from one set of parameters.
    CameraQuery(const PublishedOcclusion& occlusion, const OcclusionBakedData* data, NodeCullParameters parameters, int32_t jobCount = 1)
        : occlusion(occlusion)
    {
        parameters.occlusionData = data;
        std::vector<OcclusionVisibility*> visibilities;
        for (int32_t j = 0; j < jobCount; ++j)
            visibilities.push_back(occlusion->CreateVisibility(data, nullptr, kMemTempJobAlloc));
        // The call stands to the left of the ||, so every job runs even after an earlier one
        // reported true. With the operands swapped, the short circuit would skip the remaining
        // jobs and leave their rows and objects out of the merge.
        for (int32_t j = 0; j < jobCount; ++j)
            outside = occlusion->QueryCameraVisibility(visibilities[j], parameters, 0, j, jobCount) || outside;
        // This is a reference into output, so the size that CombineVisibilities stores there is
        // the one read below when the objects are copied out. The list uses the first visibility's
        // own array as its storage, and the merged indices end up in it.
        VisibleIndexList& list = output.lists[static_cast<int>(NodeSourceKind::Static)];
        list.indices = visibilities[0]->objects;
        occlusion->CombineVisibilities(output, data, visibilities.data(), jobCount);
        for (int32_t j = 1; j < jobCount; ++j)
            occlusion->DestroyVisibility(visibilities[j], true, kMemTempJobAlloc);
        visibility = visibilities[0];
        objects.assign(visibility->objects, visibility->objects + list.size);
    }
    // Only the first visibility is left to destroy here. The others were freed in the constructor,
    // after the merge had read them.
    ~CameraQuery() { occlusion->DestroyVisibility(visibility, true, kMemTempJobAlloc); }
    // Tests one box against the merged depth by culling a list that holds the single index 0. The
    // cull shrinks the list in place, so a size of 1 afterwards means visible and 0 means hidden
    // or outside the frustum.
    bool Sees(const Box& box) const
    {
        VisibleIndexList list;
        int32_t index = 0;
        const AABB bounds = ToAABB(box);
        list.indices = &index;
        list.size = 1;
        list.capacity = 1;
        occlusion->CullIndexedBoundsWithOcclusion(&bounds, occlusion->GetOcclusionBuffer(visibility), list);
        return list.size == 1;
    }

    const PublishedOcclusion& occlusion;
    SceneCullOutput output;
    OcclusionVisibility* visibility = nullptr;
    std::vector<int32_t> objects;
    // True when at least one job reported that the camera stands in no cell.
    bool outside = false;
};

OcclusionBakeDescription OneRoom()
{
    OcclusionBakeDescription scene;
    // The cell spans z from -90 to 10 and x and y from -50 to 50, so the camera at the origin is
    // inside it.
    scene.cells.push_back(MakeBox({0, 0, -40}, {50, 50, 50}));
    return scene;
}

// ---- Loading.

// CRC-32 (IEEE) of the bytes after the header, computed here bit by bit.
uint32_t BodyCrc(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    // The sum skips the 32 header bytes, because the header itself stores the sum at byte 28.
    // Changing a header field therefore does not change the result.
    for (size_t i = 32; i < bytes.size(); ++i)
    {
        crc ^= bytes[i];
        // 0u minus the low bit gives a mask: all ones when the bit is 1, zero when it is 0. The
        // polynomial is thus applied only when a set bit is shifted out, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Fixes the byte layout independently of the baker. The 32-byte header is followed by one 28-byte
// object record: six floats at 32 and the user value at 32 + 24 = 56, for a total of 60.
TEST(OcclusionCulling, LoadsBytesWrittenByHand)
{
    // One object {(-1,-2,-3), (1,2,3), user value 7}, no cells, gates or triangles.
    std::vector<uint8_t> bytes(32 + 28, 0);
    const float object[6] = {-1, -2, -3, 1, 2, 3};
    std::memcpy(bytes.data() + 32, object, 24);
    const int32_t user = 7;
    std::memcpy(bytes.data() + 56, &user, 4);
    // In order: the magic, the version, the total of 60 bytes, the object count of 1, three zero
    // counts, and a checksum slot that is still zero. The real sum has to be written after this
    // copy, or the zero would overwrite it.
    const uint32_t header[8] = {0x4D4F4343u, 1, 60, 1, 0, 0, 0, 0};
    std::memcpy(bytes.data(), header, 32);
    const uint32_t crc = BodyCrc(bytes);
    std::memcpy(bytes.data() + 28, &crc, 4);

    PublishedOcclusion occlusion;
    test::LogCapture log;
    LoadedData loaded(occlusion, bytes);
    ASSERT_NE(loaded.data, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(occlusion->GetOcclusionDataSize(loaded.data), 60);
    EXPECT_EQ(occlusion->GetStaticObjectCount(loaded.data), 1);
    EXPECT_EQ(occlusion->GetStaticObjectUserValue(loaded.data, 0), 7);
    // Index 1 is one past the only object and has to answer -1 instead of reading beyond the
    // records.
    EXPECT_EQ(occlusion->GetStaticObjectUserValue(loaded.data, 1), -1);
    // The baker has to produce the same 60 bytes from the same object, so writer and reader are
    // both held to the layout spelled out above.
    EXPECT_EQ(BakeOcclusionData([] {
                  OcclusionBakeDescription d;
                  d.objects.push_back({Box{{-1, -2, -3}, {1, 2, 3}}, 7});
                  return d;
              }()),
              bytes);
}

// Starts from one good buffer and damages a single property per case. The scene holds an object,
// two cells, a gate and a wall, so each kind of record is there to be patched.
TEST(OcclusionCulling, RefusesDataOfAnyOtherBakeWithOneWarning)
{
    OcclusionBakeDescription scene = OneRoom();
    scene.cells.push_back(MakeBox({0, 0, -80}, {5, 5, 5}));
    scene.objects.push_back({MakeBox({0, 0, -20}, {1, 1, 1}), 0});
    scene.gates.push_back(occlusion::Gate{{{-1, -1, -75}, {1, -1, -75}, {1, 1, -75}, {-1, 1, -75}}, 1, 0, 1});
    AddWall(scene, -10, -5, 5);
    const std::vector<uint8_t> good = BakeOcclusionData(scene);
    // Recomputes the checksum after a patch in the body. Without it the checksum would fail first,
    // and the box and gate checks that the cases name would not be reached.
    auto resealed = [](std::vector<uint8_t> bytes) {
        const uint32_t sum = BodyCrc(bytes);
        std::memcpy(bytes.data() + 28, &sum, 4);
        return bytes;
    };
    auto patchU32 = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    auto patchFloat = [](std::vector<uint8_t> bytes, size_t at, float value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The object record takes 28 bytes, so the cells begin at 60. Two cells of 24 bytes put the
    // gate at 108. Within the gate, four corners fill 48 bytes, and the two cell indices patched
    // below lie at offsets 52 and 56.
    const size_t objectAt = 32, cellsAt = 32 + 28, gatesAt = cellsAt + 2 * 24;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The header still states the full length, so the buffer is now four bytes shorter than its
    // own total.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 4);
    std::vector<uint8_t> flipped = good;
    // One bit changes in the body and the sum is left as it was, so only the checksum can reveal
    // the damage.
    flipped[good.size() - 3] ^= 0x10;
    // Patched values sit just past a limit where they can: version 1 is accepted while 0 and 2 are
    // not, gate target 2 is one past the last of two cells, and 31 bytes is one short of the
    // header. The inverted box gets a minimum x of 60 against its maximum of 50.
    const Case cases[] = {
        {"another magic", patchU32(good, 0, 0x4D4F4344u)},
        {"a previous version", patchU32(good, 4, 0)},
        {"a later version", patchU32(good, 4, 2)},
        {"a total other than the byte count", truncated},
        {"counts that overrun the total", resealed(patchU32(good, 24, 3))},
        {"counts that fall short of the total", resealed(patchU32(good, 12, 0))},
        {"counts that wrap", resealed(patchU32(good, 16, 0xB6DB6DB7u))},
        {"a damaged body", flipped},
        {"a non-finite box", resealed(patchFloat(good, objectAt, std::nanf("")))},
        {"an inverted box", resealed(patchFloat(good, cellsAt, 60.0f))},
        {"a gate into no cell", resealed(patchU32(good, gatesAt + 56, 2))},
        {"a gate from a negative cell", resealed(patchU32(good, gatesAt + 52, 0xFFFFFFFFu))},
        {"a header alone", std::vector<uint8_t>(good.begin(), good.begin() + 31)},
    };
    PublishedOcclusion occlusion;
    {
        // The unpatched bytes have to load first. Otherwise a fault in the scene itself could
        // cause every refusal below and the cases would prove nothing.
        LoadedData loaded(occlusion, good);
        ASSERT_NE(loaded.data, nullptr);
        EXPECT_EQ(occlusion->GetOcclusionDataSize(loaded.data), static_cast<int32_t>(good.size()));
    }
    for (const Case& c : cases)
    {
        test::LogCapture log;
        LoadedData loaded(occlusion, c.bytes);
        EXPECT_EQ(loaded.data, nullptr) << c.what;
        // Comparing the whole list also catches a second warning or an unrelated message, not just
        // a missing one.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kRefusal}) << c.what;
    }
    test::LogCapture log;
    // A null pointer or a size of zero means there is no data at all. Both return null in silence,
    // unlike data from another bake.
    EXPECT_EQ(occlusion->LoadOcclusionData(nullptr, 10), nullptr);
    EXPECT_EQ(occlusion->LoadOcclusionData(good.data(), 0), nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

// A bake that holds only triangles still loads to a non-null result, but one that reports size 0
// and no objects. Callers therefore cannot take a non-null pointer as proof that there is
// something to cull.
TEST(OcclusionCulling, DataWithoutObjectsCellsOrGatesIsThePlaceholder)
{
    OcclusionBakeDescription scene;
    AddWall(scene, -10, -5, 5);
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    ASSERT_NE(loaded.data, nullptr);
    EXPECT_EQ(occlusion->GetOcclusionDataSize(loaded.data), 0);
    EXPECT_EQ(occlusion->GetStaticObjectCount(loaded.data), 0);
}

// ---- The camera query.

TEST(OcclusionCulling, AWallHidesACubeAndAGapKeepsItVisible)
{
    const Box cube = MakeBox({0, 0, -20}, {1, 1, 1});
    // Seen from the origin, the wall's edge at x = 5, z = -10 casts its shadow to x = 10 at z =
    // -20. This box starts at x = 11, and even its back edge at z = -21 projects to 11 * 10 / 21 =
    // 5.24 on the wall plane, just clear of the wall.
    const Box beside = MakeBox({12, 0, -20}, {1, 1, 1});
    PublishedOcclusion occlusion;
    for (bool gap : {false, true})
    {
        OcclusionBakeDescription scene = OneRoom();
        scene.objects.push_back({cube, 0});
        scene.objects.push_back({beside, 1});
        if (gap)
        {
            // The opening runs from -0.8 to 0.8. The cube's front face at z = -19 projects to
            // about 0.53 either side of the centre on the wall plane, so the whole face shows
            // through the gap.
            AddWall(scene, -10, -5, -0.8f);
            AddWall(scene, -10, 0.8f, 5);
        }
        else
        {
            AddWall(scene, -10, -5, 5);
        }
        LoadedData loaded(occlusion, BakeOcclusionData(scene));
        for (int32_t jobs : {1, 6})
        {
            CameraQuery query(occlusion, loaded.data, CameraAtOrigin(), jobs);
            EXPECT_FALSE(query.outside);
            EXPECT_EQ(query.objects, gap ? std::vector<int32_t>({0, 1}) : std::vector<int32_t>({1})) << "gap " << gap << ", jobs " << jobs;
            EXPECT_EQ(query.Sees(cube), gap) << jobs;
            EXPECT_TRUE(query.Sees(beside));
            // The occluders do not hide themselves.
            EXPECT_TRUE(query.Sees(Box{{-10, -5, -10}, {-0.8f, 5, -10}}));
            // The near face lies in the wall's own plane and the back is only 0.001 behind it, so
            // equal depth has to count as visible.
            EXPECT_TRUE(query.Sees(Box{{-5, -5, -10.001f}, {5, 5, -10}}));
            // Behind the camera and past the far plane: outside the frustum.
            EXPECT_FALSE(query.Sees(MakeBox({0, 0, 20}, {1, 1, 1})));
            // The box reaches from z = -149 to -151 and the far plane is at 100.
            EXPECT_FALSE(query.Sees(MakeBox({0, 0, -150}, {1, 1, 1})));
            // In front of the wall, and reaching the eye.
            EXPECT_TRUE(query.Sees(MakeBox({0, 0, -5}, {1, 1, 1})));
            // With a half depth of 6 the box spans z from -11 to 1 and contains the eye. Some of
            // its corners lie behind the camera and have no usable projection, so it has to be
            // kept even though part of it is behind the wall.
            EXPECT_TRUE(query.Sees(MakeBox({0, 0, -5}, {1, 1, 6})));
        }
    }
}

// Two rooms share the face at z = -10 and the gate is a 6 by 6 opening in that face. The far cell
// can be reached only through the gate, so the state bit decides whether its object is listed.
TEST(OcclusionCulling, AClosedGateHidesTheFarRoom)
{
    OcclusionBakeDescription scene;
    scene.cells.push_back(MakeBox({0, 0, 0}, {10, 10, 10}));
    scene.cells.push_back(MakeBox({0, 0, -20}, {10, 10, 10}));
    const Box far = MakeBox({0, 0, -20}, {1, 1, 1});
    scene.objects.push_back({far, 0});
    scene.gates.push_back(occlusion::Gate{{{-3, -3, -10}, {3, -3, -10}, {3, 3, -10}, {-3, 3, -10}}, 1, 0, 1});
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    // The gate states are bits in 32-bit words, one bit per gate with a set bit meaning open. The
    // query reads this variable through the cast pointer, so it must outlive the queries.
    uint32_t states = 1;
    NodeCullParameters parameters = CameraAtOrigin();
    parameters.portalStates = reinterpret_cast<PortalStates*>(&states);
    {
        CameraQuery open(occlusion, loaded.data, parameters);
        EXPECT_EQ(open.objects, std::vector<int32_t>({0}));
        // The clusters are the cells that were reached. The camera's own cell 0 comes first, then
        // cell 1 through the gate.
        EXPECT_EQ(std::vector<int32_t>(open.visibility->clusters, open.visibility->clusters + open.visibility->clusterCount),
                  std::vector<int32_t>({0, 1}));
    }
    occlusion->SetPortalState(loaded.data, parameters.portalStates, 0, false);
    EXPECT_EQ(states, 0u);
    for (int32_t jobs : {1, 6})
    {
        CameraQuery closed(occlusion, loaded.data, parameters, jobs);
        EXPECT_TRUE(closed.objects.empty());
        // The camera's own cell is still counted with the gate shut, so the count falls to 1 and
        // not to 0.
        EXPECT_EQ(closed.visibility->clusterCount, 1);
        // The closed gate's quad hides what stands behind it.
        EXPECT_FALSE(closed.Sees(far));
    }
    // A gate the frustum does not see is not passed either.
    states = 1;
    // Negating x and z is a half turn about the y axis. The gate at z = -10 moves to +10, behind
    // the camera, so cell 1 is not reached although the gate is open again.
    Matrix4x4f turned = Matrix4x4f::identity;
    turned.Get(0, 0) = -1.0f;
    turned.Get(2, 2) = -1.0f;
    parameters.worldToClipMatrix = parameters.worldToClipMatrix * turned;
    CameraQuery away(occlusion, loaded.data, parameters);
    EXPECT_EQ(away.visibility->clusterCount, 1);
}

// The only cell spans z from -45 to -35 and the camera is at 0. A true result is how the query
// tells its caller that the cells cannot be used, and it must be the same for one job and for six.
TEST(OcclusionCulling, ACameraOutsideEveryCellGetsFrustumCulling)
{
    OcclusionBakeDescription scene;
    scene.cells.push_back(MakeBox({0, 0, -40}, {5, 5, 5}));
    scene.objects.push_back({MakeBox({0, 0, -40}, {1, 1, 1}), 0});
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    for (int32_t jobs : {1, 6})
    {
        CameraQuery query(occlusion, loaded.data, CameraAtOrigin(), jobs);
        EXPECT_TRUE(query.outside);
    }
}

// Object 0 lies in cell 1, which no gate leads to, so it is hidden although nothing stands in
// front of it. Object 1 spans z from -26 to -24, between the cells' ends at -10 and -30. It
// belongs to neither, so there is no cell to rule it out by and it stays.
TEST(OcclusionCulling, ObjectsOfUnreachedCellsAreHiddenAndObjectsInNoCellAreNot)
{
    OcclusionBakeDescription scene;
    scene.cells.push_back(MakeBox({0, 0, 0}, {10, 10, 10}));
    scene.cells.push_back(MakeBox({0, 0, -40}, {10, 10, 10})); // no gate leads there
    scene.objects.push_back({MakeBox({0, 0, -40}, {1, 1, 1}), 0});
    scene.objects.push_back({MakeBox({0, 0, -25}, {1, 1, 1}), 1});
    scene.objects.push_back({MakeBox({0, 0, -5}, {1, 1, 1}), 2});
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    CameraQuery query(occlusion, loaded.data, CameraAtOrigin());
    EXPECT_EQ(query.objects, std::vector<int32_t>({1, 2}));
}

TEST(OcclusionCulling, SixJobsGiveTheOneJobAnswerAndEachWritesOnlyItsRows)
{
    // The seed is fixed, but the standard does not prescribe how a distribution turns the engine's
    // output into floats. The scene can differ between standard libraries, so the checks compare
    // results with each other and not with stored numbers.
    std::mt19937 random(186);
    std::uniform_real_distribution<float> across(-12.0f, 12.0f), depth(-60.0f, -5.0f), half(0.2f, 2.0f);
    OcclusionBakeDescription scene = OneRoom();
    for (int i = 0; i < 400; ++i)
        scene.objects.push_back({MakeBox({across(random), across(random), depth(random)}, {half(random), half(random), half(random)}), i});
    for (int i = 0; i < 12; ++i)
    {
        const float x = across(random), y = across(random), z = depth(random), s = 2.0f + half(random) * 3.0f;
        scene.AddQuad({x - s, y - s, z}, {x + s, y - s, z}, {x + s, y + s, z}, {x - s, y + s, z});
    }
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    CameraQuery one(occlusion, loaded.data, CameraAtOrigin(), 1);
    CameraQuery six(occlusion, loaded.data, CameraAtOrigin(), 6);
    // The order of the merged list may depend on how the work was split, so the lists are compared
    // as sets. The size check after it catches duplicates, which a set would hide.
    EXPECT_EQ(std::set<int32_t>(one.objects.begin(), one.objects.end()), std::set<int32_t>(six.objects.begin(), six.objects.end()));
    EXPECT_EQ(one.objects.size(), six.objects.size());
    // At least one object has to be culled, or the two answers could agree simply because
    // everything was listed.
    EXPECT_LT(one.objects.size(), scene.objects.size());
    // The comparison is bit for bit, so splitting the rows over six jobs may not change even the
    // rounding of a depth.
    EXPECT_EQ(std::memcmp(one.visibility->buffer.depth->depth, six.visibility->buffer.depth->depth, sizeof(one.visibility->buffer.depth->depth)), 0);

    // Job 2 of 6 alone: rows outside its share stay empty.
    NodeCullParameters parameters = CameraAtOrigin();
    parameters.occlusionData = loaded.data;
    OcclusionVisibility* part = occlusion->CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc);
    occlusion->QueryCameraVisibility(part, parameters, 0, 2, 6);
    const float* rows = part->buffer.depth->depth;
    // Job j owns rows from j * height / 6 up to (j + 1) * height / 6. Multiplying before dividing
    // makes neighbouring shares meet even when the height is not a multiple of 6: with 100 rows,
    // job 2 would take 33 to 49 and job 3 would start at 50.
    const int32_t first = 2 * occlusion::kBufferHeight / 6, end = 3 * occlusion::kBufferHeight / 6;
    // Both flags are needed. A job that wrote nothing would pass the first check, and only the
    // second shows that it drew its own rows.
    bool outsideEmpty = true, insideWritten = false;
    for (int32_t y = 0; y < occlusion::kBufferHeight; ++y)
    {
        for (int32_t x = 0; x < occlusion::kBufferWidth; ++x)
        {
            // A pixel that no occluder has covered holds infinity.
            const bool empty = std::isinf(rows[y * occlusion::kBufferWidth + x]);
            if (y < first || y >= end)
                outsideEmpty = outsideEmpty && empty;
            else
                insideWritten = insideWritten || !empty;
        }
    }
    EXPECT_TRUE(outsideEmpty);
    EXPECT_TRUE(insideWritten);
    occlusion->DestroyVisibility(part, true, kMemTempJobAlloc);
}

// ---- Merging.

TEST(OcclusionCulling, CombineListsEachIndexOnceAtItsFirstAppearance)
{
    // Forty objects make room for indices on both sides of 32, and the three extra cells bring the
    // total to four, so cluster indices 0 to 3 are valid.
    OcclusionBakeDescription scene = OneRoom();
    for (int i = 0; i < 40; ++i)
        scene.objects.push_back({MakeBox({0, 0, -20}, {1, 1, 1}), i});
    for (int i = 0; i < 3; ++i)
        scene.cells.push_back(MakeBox({0, 0, 0}, {1, 1, 1}));
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    // The first list gives 5, 1, 33. The second adds 7 and 39, the empty third adds nothing, and
    // the last adds 0 and 2, which makes seven. The clusters merge in the same way to 2, 0, 3, 1.
    const std::vector<std::vector<int32_t>> objects = {{5, 1, 33}, {1, 7, 5, 39}, {}, {39, 0, 7, 2}};
    const std::vector<std::vector<int32_t>> clusters = {{2}, {0, 2}, {3}, {0, 1}};
    std::vector<OcclusionVisibility*> visibilities;
    for (size_t k = 0; k < objects.size(); ++k)
    {
        OcclusionVisibility* v = occlusion->CreateVisibility(loaded.data, nullptr, kMemTempJobAlloc);
        // The lists are written straight into the visibilities and no query runs, so the merge can
        // be checked with overlaps and an order chosen here.
        std::copy(objects[k].begin(), objects[k].end(), v->objects);
        v->objectCount = static_cast<int32_t>(objects[k].size());
        std::copy(clusters[k].begin(), clusters[k].end(), v->clusters);
        v->clusterCount = static_cast<int32_t>(clusters[k].size());
        visibilities.push_back(v);
    }
    SceneCullOutput output;
    occlusion->CombineVisibilities(output, loaded.data, visibilities.data(), static_cast<int32_t>(visibilities.size()));
    // The merge works in place: the first visibility receives the result, which is why its own
    // entries lead the merged order.
    OcclusionVisibility* merged = visibilities[0];
    EXPECT_EQ(std::vector<int32_t>(merged->objects, merged->objects + merged->objectCount), std::vector<int32_t>({5, 1, 33, 7, 39, 0, 2}));
    EXPECT_EQ(output.lists[static_cast<int>(NodeSourceKind::Static)].size, 7);
    EXPECT_EQ(std::vector<int32_t>(merged->clusters, merged->clusters + merged->clusterCount), std::vector<int32_t>({2, 0, 3, 1}));
    for (OcclusionVisibility* v : visibilities)
        occlusion->DestroyVisibility(v, true, kMemTempJobAlloc);
}

// ---- Portals.

TEST(OcclusionCulling, PortalIndexAtTheCountIsRefused)
{
    OcclusionBakeDescription scene;
    for (int i = 0; i < 2; ++i)
        scene.cells.push_back(MakeBox({0, 0, float(i)}, {1, 1, 1}));
    // With 33 gates the states need a second word. The highest valid index is 32, which is bit 0
    // of words[1].
    for (int i = 0; i < 33; ++i)
        scene.gates.push_back(occlusion::Gate{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, i, 0, 1});
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    uint32_t words[2] = {0xFFFFFFFFu, 1u};
    PortalStates* states = reinterpret_cast<PortalStates*>(words);
    {
        test::LogCapture log;
        // Index 33 equals the gate count. It has to be refused with a message and without touching
        // either word, although words[1] does have a bit in that place.
        occlusion->SetPortalState(loaded.data, states, 33, false);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid portal index"});
        EXPECT_EQ(words[0], 0xFFFFFFFFu);
        EXPECT_EQ(words[1], 1u);
    }
    test::LogCapture log;
    occlusion->SetPortalState(loaded.data, states, 32, false);
    EXPECT_EQ(words[1], 0u);
    // Gate 3 is the bit with value 8, so clearing it turns the last hex digit from F to 7 and
    // leaves the other gates open.
    occlusion->SetPortalState(loaded.data, states, 3, false);
    EXPECT_EQ(words[0], 0xFFFFFFF7u);
    occlusion->SetPortalState(loaded.data, states, 3, true);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    // Without baked data the call does nothing and logs nothing, unlike an index out of range.
    occlusion->SetPortalState(nullptr, states, 3, false);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_TRUE(log.Messages().empty());
}

// ---- Spheres, lights and shadow casters behind a wall.

struct WallScene
{
    // Bake is static because it runs while the members are still being built. Members are
    // initialised in the order they are declared, whatever this list says.
    WallScene() : loaded(occlusion, Bake()), query(occlusion, loaded.data, CameraAtOrigin()) {}
    static std::vector<uint8_t> Bake()
    {
        OcclusionBakeDescription scene = OneRoom();
        scene.objects.push_back({MakeBox({0, 0, -20}, {1, 1, 1}), 0});  // behind the wall
        scene.objects.push_back({MakeBox({10, 0, -20}, {1, 1, 1}), 1}); // beside it
        AddWall(scene, -10, -5, 5);
        return BakeOcclusionData(scene);
    }
    // The order of these three fields matters. Loading needs the interface, and the query needs
    // both. Destruction runs backwards, so the visibility goes before the data and the data before
    // the interface.
    PublishedOcclusion occlusion;
    LoadedData loaded;
    CameraQuery query;
};

TEST(OcclusionCulling, SphereBitsFollowVisibilityAndClearOnlyWhenAsked)
{
    WallScene scene;
    // The wall's shadow ends at x = 10 at this depth. The first sphere is well inside it, while
    // the second is centred on the edge and reaches out to 11, so part of it shows.
    const Vector4f spheres[3] = {Vector4f(0, 0, -20, 1), Vector4f(10, 0, -20, 1), Vector4f(0, 0, -20, 1)};
    for (bool clear : {false, true})
    {
        // The first sphere starts with the bit set and the second without it. This separates the
        // two rules: a visible sphere gains the bit in both modes, and a hidden one loses it only
        // when clearing is asked for.
        uint8_t flags[3] = {0x04, 0x00, 0x00};
        scene.occlusion->CullSpheresWithOcclusion(spheres, scene.occlusion->GetOcclusionBuffer(scene.query.visibility), 0, 2, flags, 0x04, clear);
        EXPECT_EQ(flags[0], clear ? 0x00 : 0x04);
        EXPECT_EQ(flags[1], 0x04);
        EXPECT_EQ(flags[2], 0x00); // outside [first, end)
    }
}

TEST(OcclusionCulling, HiddenLightsAreDroppedAndShadowedOnesGoFirst)
{
    WallScene scene;
    CullResults results;
    results.sceneCullOutput.useOcclusion = true;
    // The visibility is only borrowed from scene.query, which destroys it. The last line of the
    // test sets this pointer back to null before results is destroyed.
    results.sceneCullOutput.occlusionVisibility = scene.query.visibility;
    // Lights 0..5: hidden, visible without full shadows, visible with, hidden with, visible
    // with, visible without.
    const Vector4f spheres[6] = {Vector4f(0, 0, -20, 1),  Vector4f(10, 0, -20, 1), Vector4f(-10, 0, -20, 1),
                                 Vector4f(0, 1, -25, 1),  Vector4f(10, 3, -20, 1), Vector4f(-10, 2, -20, 1)};
    const uint8_t shadows[6] = {0, 0, 1, 1, 1, 0};
    results.lightShadowBytes.resize_initialized(6, 0);
    std::copy(shadows, shadows + 6, results.lightShadowBytes.data());
    LightCullJobData job;
    job.results = &results;
    job.AllocateLightArrays(6, false);
    std::copy(spheres, spheres + 6, job.spheres);
    // The range holds lights 5, 4, 3, 2, 1, 0 at positions 2..7 of a longer list.
    std::vector<int32_t> order = {5, 4, 3, 2, 1, 0};
    // The count is 8 while the lists are allocated, to make room for positions 0 to 7, and then
    // drops to the six lights that are really tested.
    job.localLightCount = 8;
    job.AllocateLocalLists();
    job.localLightCount = 6;
    // These two entries lie before the range and are not valid light indices. They must come
    // through unchanged, which shows that the cull writes only from the start of its range.
    job.visibleList[0] = 99;
    job.visibleList[1] = 98;
    std::copy(order.begin(), order.end(), job.visibleList + 2);
    JobRange range{2, 6, 1};
    scene.occlusion->CullLightsWithOcclusion(&job, range);
    EXPECT_EQ(range.count, 4u);
    // From 5, 4, 3, 2, 1, 0 the hidden lights 3 and 0 drop out. Of the rest, 4 and 2 have a shadow
    // byte of 1 and move to the front, followed by 5 and 1. Each group keeps its earlier order,
    // and range.count shrinks to 4.
    EXPECT_EQ(std::vector<int32_t>(job.visibleList, job.visibleList + 2 + range.count), std::vector<int32_t>({99, 98, 4, 2, 5, 1}));
    results.sceneCullOutput.occlusionVisibility = nullptr;
}

TEST(OcclusionCulling, CastersReachTheVisibleReceiversAlongTheLight)
{
    WallScene scene;
    ShadowCasterCuller* culler = scene.occlusion->CreateShadowCasterCuller();
    NodeCullParameters light;
    // A light shining down -y; its caster planes keep y >= -50.
    const Plane keep(0.0f, 1.0f, 0.0f, 50.0f);
    light.SetPlanes(&keep, 1);
    // The receiver box spans z from -6 to -4, in front of the wall at -10, so the camera sees it
    // and its casters matter.
    const MinMaxAABB receivers[1] = {MinMaxAABB(Vector3f(-20, -1, -6), Vector3f(20, 0, -4))};
    EXPECT_EQ(scene.occlusion->ComputeShadowCasterCuller(culler, scene.query.visibility, light, Vector3f(0, -1, 0), receivers, 1), 0);

    // Dynamic list: casters above the receiver, beside it, below it, outside the planes, and
    // above the visible static object 1 (a receiver too).
    std::vector<AABB> bounds = {AABB(Vector3f(0, 10, -5), Vector3f(1, 1, 1)), AABB(Vector3f(0, 10, -30), Vector3f(1, 1, 1)),
                                AABB(Vector3f(0, -10, -5), Vector3f(1, 1, 1)), AABB(Vector3f(0, -80, -5), Vector3f(1, 1, 1)),
                                AABB(Vector3f(10, 10, -20), Vector3f(1, 1, 1))};
    std::vector<int32_t> storage(8, -1);
    VisibleIndexList output{storage.data(), 0, 8};
    ShadowCasterCullJobData job;
    job.culler = culler;
    job.lightParameters = &light;
    job.output = &output;
    job.listIndex = static_cast<int32_t>(NodeSourceKind::Dynamic);
    light.sources[job.listIndex] = NodeSource{bounds.data(), nullptr, static_cast<int32_t>(bounds.size())};
    // Range 1..4 first: positions are written from its start, as range start + position.
    JobRange range{1, 4, 2};
    const int32_t kept = scene.occlusion->CullShadowCastersWithOcclusion(&job, range, 1);
    EXPECT_EQ(std::vector<int32_t>(storage.begin() + 1, storage.begin() + 1 + kept), std::vector<int32_t>({4}));
    JobRange all{0, 5, 1};
    const int32_t keptAll = scene.occlusion->CullShadowCastersWithOcclusion(&job, all, 0);
    EXPECT_EQ(std::vector<int32_t>(storage.begin(), storage.begin() + keptAll), std::vector<int32_t>({0, 4}));

    // Static list: the baked boxes, against planes that keep x >= 5 only.
    const Plane planes[2] = {keep, Plane(1.0f, 0.0f, 0.0f, -5.0f)};
    light.SetPlanes(planes, 2);
    scene.occlusion->ComputeShadowCasterCuller(culler, scene.query.visibility, light, Vector3f(0, -1, 0), receivers, 1);
    job.listIndex = static_cast<int32_t>(NodeSourceKind::Static);
    // These bounds are never filled with the objects' boxes and supply only the count of two. A
    // result that tells the objects apart has to come from the baked data.
    std::vector<AABB> staticBounds(2);
    light.sources[job.listIndex] = NodeSource{staticBounds.data(), nullptr, 2};
    std::fill(storage.begin(), storage.end(), -1);
    JobRange statics{0, 2, 1};
    const int32_t keptStatic = scene.occlusion->CullShadowCastersWithOcclusion(&job, statics, 0);
    EXPECT_EQ(std::vector<int32_t>(storage.begin(), storage.begin() + keptStatic), std::vector<int32_t>({1}));
    scene.occlusion->DestroyShadowCasterCuller(culler);
}

// ---- A camera's cull over baked data.

struct CulledLists
{
    std::vector<int32_t> statics, dynamics;
    // Read back after the jobs have finished, because a camera outside every cell turns it off.
    bool useOcclusion;
};

// Static nodes are the baked objects, in order; the dynamic ones stand at the same places.
CulledLists CullCamera(const OcclusionBakedData* data, const std::vector<Box>& places, const Vector3f& eye)
{
    // Runs the whole camera path: set up the nodes and the moved frustum, schedule the occlusion
    // query, schedule the node cull behind it, wait, and copy the lists out. Static node i has to
    // be baked object i, so places must have the same order as the objects in the bake.
    test::TestRendererCore renderer;
    std::vector<RenderableSceneNode> nodes(places.size());
    std::vector<AABB> bounds;
    for (RenderableSceneNode& node : nodes)
    {
        node.renderer = &renderer;
        node.dynamicOccludee = 1;
    }
    for (const Box& box : places)
        bounds.push_back(ToAABB(box));
    NodeCullParameters parameters = CameraAtOrigin();
    Matrix4x4f move = Matrix4x4f::identity;
    // The view transform of an unrotated camera is a shift by minus the eye. With the eye at z =
    // 45, a point at z = -20 ends up at -65. The shift stands on the right of the product so that
    // it is applied before the projection, and the planes are extracted again to match.
    move.Get(0, 3) = -eye.x;
    move.Get(1, 3) = -eye.y;
    move.Get(2, 3) = -eye.z;
    parameters.worldToClipMatrix = parameters.worldToClipMatrix * move;
    Plane planes[6];
    ExtractFrustumPlanes(parameters.worldToClipMatrix, planes);
    parameters.SetPlanes(planes, 6);
    parameters.lodParameters.cameraPosition = eye;
    parameters.cullingMask = ~0u;
    const int32_t count = static_cast<int32_t>(nodes.size());
    parameters.sources[static_cast<int>(NodeSourceKind::Static)] = NodeSource{bounds.data(), nodes.data(), count};
    parameters.sources[static_cast<int>(NodeSourceKind::Dynamic)] = NodeSource{bounds.data(), nodes.data(), count};

    CullResults results;
    results.parameters = parameters;
    // The pointer has to refer to the output inside this same results object, so it is set after
    // the parameters have been copied in.
    results.parameters.sceneCullOutput = &results.sceneCullOutput;
    results.parameters.occlusionData = data;
    results.sceneCullOutput.useOcclusion = true;
    results.PrepareStaticOutput(data);
    results.AllocateOutputLists(results.parameters.sources);
    ScheduleOcclusionQueryJobs(results);
    // The node cull receives the query's fence, so it does not start before the occlusion data it
    // reads is complete. Both groups are then waited for before the lists are read.
    ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, results.parameters, results.sceneCullOutput);
    SyncJobGroup(results.nodeCullFence);
    SyncJobGroup(results.occlusionQueryFence);
    const VisibleIndexList& s = results.sceneCullOutput.lists[static_cast<int>(NodeSourceKind::Static)];
    const VisibleIndexList& d = results.sceneCullOutput.lists[static_cast<int>(NodeSourceKind::Dynamic)];
    // The indices are copied into vectors because the lists point into memory that belongs to
    // results, which is destroyed on return.
    CulledLists out{std::vector<int32_t>(s.indices, s.indices + s.size), std::vector<int32_t>(d.indices, d.indices + d.size),
                    results.sceneCullOutput.useOcclusion};
    // Only the static list is sorted, since its order may follow the split of the query. The
    // dynamic list is left alone, so the test also checks that it comes back in node order.
    std::sort(out.statics.begin(), out.statics.end());
    return out;
}

TEST(OcclusionCulling, TheCameraCullDropsStaticAndDynamicNodesBehindTheWall)
{
    // The first box is behind the wall, the second reaches past the edge of its shadow, and the
    // third is behind an eye at the origin. From z = 45, outside the cell that ends at 40, all
    // three lie ahead and within the far plane, so the frustum alone keeps them.
    const std::vector<Box> places = {MakeBox({0, 0, -20}, {1, 1, 1}), MakeBox({10, 0, -20}, {1, 1, 1}), MakeBox({0, 0, 30}, {1, 1, 1})};
    OcclusionBakeDescription scene;
    scene.cells.push_back(MakeBox({0, 0, 0}, {40, 40, 40}));
    for (size_t i = 0; i < places.size(); ++i)
        scene.objects.push_back({places[i], static_cast<int32_t>(i)});
    AddWall(scene, -10, -5, 5);
    PublishedOcclusion occlusion;
    LoadedData loaded(occlusion, BakeOcclusionData(scene));
    // The same answers are required with no workers and with eight, so they may not depend on how
    // the jobs are scheduled.
    for (int32_t workers : {0, 8})
    {
        test::ScopedJobWorkers jobs(workers);
        const CulledLists inside = CullCamera(loaded.data, places, Vector3f(0, 0, 0));
        EXPECT_TRUE(inside.useOcclusion);
        EXPECT_EQ(inside.statics, std::vector<int32_t>({1})) << workers;
        EXPECT_EQ(inside.dynamics, std::vector<int32_t>({1})) << workers;
        // Outside every cell the camera culls by its frustum alone.
        const CulledLists outside = CullCamera(loaded.data, places, Vector3f(0, 0, 45));
        EXPECT_FALSE(outside.useOcclusion);
        EXPECT_EQ(outside.dynamics, std::vector<int32_t>({0, 1, 2})) << workers;
    }
}

// ---- The conservative property.

// Möller-Trumbore: the segment from origin to target meets the triangle strictly between.
bool SegmentHitsTriangle(const Vector3f& origin, const Vector3f& target, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vector3f v0(a.x, a.y, a.z), v1(b.x, b.y, b.z), v2(c.x, c.y, c.z);
    const Vector3f direction = target - origin;
    const Vector3f e1 = v1 - v0, e2 = v2 - v0;
    const Vector3f p = Cross(direction, e2);
    const float det = Dot(e1, p);
    // A segment parallel to the triangle, or a triangle without area, counts as a miss. This makes
    // the reference see more rather than less, which is the stricter direction for the test that
    // uses it.
    if (std::fabs(det) < 1e-9f)
        return false;
    const float inverse = 1.0f / det;
    const Vector3f s = origin - v0;
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inverse;
    // The direction is not normalised, so t runs from 0 at the origin to 1 at the target. The
    // margin at both ends keeps a sample that lies on an occluder from being blocked by that same
    // surface.
    return t > 1e-4f && t < 1.0f - 1e-4f;
}

// 16 x 16 samples on each face of the box that faces the eye; seen when one sample's segment
// to the eye meets no triangle.
bool ReferenceSees(const Box& box, const std::vector<Vec3>& triangles)
{
    const Vector3f eye(0, 0, 0);
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int side = 0; side < 2; ++side)
        {
            const float plane = side == 0 ? lo[axis] : hi[axis];
            const float eyeCoordinate = 0.0f;
            // For a box from z = -21 to -19 the minimum face is skipped, as 0 > -21, and the
            // maximum face is sampled. A box around the eye would have all its faces skipped and
            // return false, so callers must pass boxes that do not contain the origin.
            if ((side == 0 && eyeCoordinate > plane) || (side == 1 && eyeCoordinate < plane))
                continue; // faces away
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < 16; ++i)
            {
                for (int j = 0; j < 16; ++j)
                {
                    float point[3];
                    point[axis] = plane;
                    // Samples sit at the centres of the 16 divisions, from 1/32 to 31/32 of the
                    // span, so none falls on an edge of the box.
                    point[u] = lo[u] + (hi[u] - lo[u]) * (i + 0.5f) / 16.0f;
                    point[v] = lo[v] + (hi[v] - lo[v]) * (j + 0.5f) / 16.0f;
                    const Vector3f target(point[0], point[1], point[2]);
                    bool blocked = false;
                    for (size_t t = 0; t + 2 < triangles.size() && !blocked; t += 3)
                        blocked = SegmentHitsTriangle(eye, target, triangles[t], triangles[t + 1], triangles[t + 2]);
                    if (!blocked)
                        return true;
                }
            }
        }
    }
    return false;
}

// Compares the runtime with the reference over 20 random scenes of 60 boxes each. Only one kind of
// disagreement is a failure: a box that the reference sees and the runtime hides.
TEST(OcclusionCulling, NeverHidesABoxTheRayCastReferenceSees)
{
    std::mt19937 random(1860);
    PublishedOcclusion occlusion;
    int referenceHidden = 0, alsoHidden = 0, wronglyHidden = 0;
    for (int trial = 0; trial < 20; ++trial)
    {
        OcclusionBakeDescription scene = OneRoom();
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), depth(-40.0f, -6.0f), size(1.0f, 6.0f);
        for (int w = 0; w < 6; ++w)
        {
            const float z = depth(random), x = unit(random) * 8.0f, y = unit(random) * 4.0f, sx = size(random), sy = size(random);
            // The tilt turns the quad about the vertical, so its depth changes from left to right.
            // It is at most 0.4 of the half width: 2.4 for a half width of 6, which still leaves
            // the nearest edge at about z = -3.6, in front of the camera.
            const float tilt = unit(random) * 0.4f * sx;
            scene.AddQuad({x - sx, y - sy, z - tilt}, {x + sx, y - sy, z + tilt}, {x + sx, y + sy, z + tilt}, {x - sx, y + sy, z - tilt});
        }
        std::vector<Box> boxes;
        for (int b = 0; b < 60; ++b)
        {
            // Inside the frustum: |x| and |y| kept within the view at that depth.
            const float z = depth(random) - 10.0f, reach = -z * 0.35f;
            const Vec3 centre{unit(random) * reach, unit(random) * reach * 0.6f, z};
            const float h = 0.3f + 0.7f * (unit(random) + 1.0f);
            boxes.push_back(MakeBox(centre, {h, h, h}));
            scene.objects.push_back({boxes.back(), b});
        }
        LoadedData loaded(occlusion, BakeOcclusionData(scene));
        CameraQuery one(occlusion, loaded.data, CameraAtOrigin(), 1);
        CameraQuery six(occlusion, loaded.data, CameraAtOrigin(), 6);
        // The checks that follow use the one-job query only, so a mismatch with six jobs ends the
        // test here.
        ASSERT_EQ(std::set<int32_t>(one.objects.begin(), one.objects.end()), std::set<int32_t>(six.objects.begin(), six.objects.end()));
        const std::set<int32_t> listed(one.objects.begin(), one.objects.end());
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            const bool seen = ReferenceSees(boxes[b], scene.triangles);
            const bool runtimeSees = one.Sees(boxes[b]);
            // The object list from the query and the single box test are separate routes to the
            // same answer, and they have to agree for each baked box.
            EXPECT_EQ(listed.count(static_cast<int32_t>(b)) == 1, runtimeSees) << "trial " << trial << ", box " << b;
            // The opposite case, where the runtime keeps a box that the reference calls hidden, is
            // allowed. It costs drawing time but loses nothing from the picture.
            if (seen && !runtimeSees)
                ++wronglyHidden;
            if (!seen)
            {
                ++referenceHidden;
                alsoHidden += runtimeSees ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(wronglyHidden, 0);
    // The random scenes must hide some boxes, or the check above would say little about occlusion.
    EXPECT_GT(referenceHidden, 0);
    // The share of hidden boxes that the runtime also finds is printed but not asserted, so a drop
    // in culling quality shows up only in this output. The condition avoids dividing by zero,
    // since the expectation above does not stop the test.
    std::printf("Hidden by the reference: %d; hidden by the runtime too: %d (%.0f%%)\n", referenceHidden, alsoHidden,
                referenceHidden > 0 ? 100.0 * alsoHidden / referenceHidden : 0.0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
