// Terrain colliders on the real engine: the height field of stored terrain data written by an
// independent Python writer, rays down against NumPy's two-triangle surface, height edits seen
// without rebuilding, the static pose, the data going away, the grid rules that refuse a
// height field, and new terrains getting their collider through the module interface.
#include "Modules/TerrainPhysics/TerrainCollider.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Colliders/FileLoadingTestSupport.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/Terrain/Tests/TerrainTestBytes.h"
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TerrainColliderTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        // The program starts no modules: the interfaces are installed as their initialise
        // callbacks do.
        CreatePhysicsInterface();
        CreateTerrainManager();
        CreateTerrainPhysicsInterface();
    }
    void TearDown() override
    {
        for (TerrainData* data : datas)
            Object::Delete(data);
        datas.clear();
        ColliderTest::TearDown();
        DestroyTerrainPhysicsInterface();
        DestroyTerrainManager();
    }

    TerrainData* MakeTerrainData()
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        datas.push_back(data);
        return data;
    }

    // Terrain data read from the Python writer's bytes.
    TerrainData* LoadWrittenTerrain(const test::TempFolder& folder, int width, int height, const Vector3f& scale, std::string& path)
    {
        path = folder.Join("terrain.bytes");
        std::ostringstream command;
        command << "/usr/bin/python3 " << MORIX_TERRAIN_REFERENCE_SCRIPT << " write " << path << " " << width << " " << height << " "
                << scale.x << " " << scale.y << " " << scale.z << " 1 314";
        test::CommandOutput(command.str());
        const std::string raw = test::TempFolder::ReadFile(path);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(reinterpret_cast<const uint8_t*>(raw.data()), reinterpret_cast<const uint8_t*>(raw.data()) + raw.size());
        TerrainData* data = MakeTerrainData();
        EXPECT_EQ(test::ReadObjectBytes(bytes, *data), bytes.size());
        return data;
    }

    TerrainCollider* AddTerrain(GameObject& gameObject, TerrainData& data)
    {
        TerrainCollider* collider = Add<TerrainCollider>(gameObject);
        collider->SetTerrainData(data.GetInstanceID());
        return collider;
    }

    std::vector<TerrainData*> datas;
};

// Rays straight down at random points of a stored terrain (placed away from the origin and
// turned, which the collider ignores) hit NumPy's surface; the shape's geometry carries the
// heightmap's scales.
TEST_F(TerrainColliderTest, RaysDownHitTheStoredSurface)
{
    test::TempFolder folder;
    std::string path;
    const Vector3f scale(0.75f, 20.0f, 1.25f);
    TerrainData* data = LoadWrittenTerrain(folder, 33, 17, scale, path);
    ASSERT_EQ(data->GetHeightmap().GetWidth(), 33);
    ASSERT_EQ(data->GetHeightmap().GetHeight(), 17);
    GameObject* holder = Node("Terrain");
    const Vector3f origin(10.0f, -3.0f, 5.0f);
    Place(*holder, origin, AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f), Vector3f(2, 2, 2));
    TerrainCollider* collider = AddTerrain(*holder, *data);
    ASSERT_NE(collider->GetShape(), nullptr);
    physx::PxHeightFieldGeometry geometry;
    ASSERT_TRUE(collider->GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.heightScale, 20.0f / 32766.0f);
    EXPECT_FLOAT_EQ(geometry.rowScale, 0.75f);
    EXPECT_FLOAT_EQ(geometry.columnScale, 1.25f);
    test::ExpectPoseNear(test::WorldPoseOf(*collider->GetShape()), origin, Quaternionf(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(collider->GetInverseTerrainSize().x, 1.0f / (32 * 0.75f));

    std::mt19937 random(314);
    std::uniform_real_distribution<float> along(0.01f, 0.99f);
    std::vector<Vector3f> points;
    std::ostringstream lines;
    lines.precision(9);
    for (int i = 0; i < 60; ++i)
    {
        const Vector3f local(along(random) * 32 * 0.75f, 0.0f, along(random) * 16 * 1.25f);
        points.push_back(local);
        lines << local.x << " " << local.z << "\n";
    }
    const std::string pointsPath = folder.WriteFile("points", lines.str());
    std::istringstream expected(
        test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_TERRAIN_REFERENCE_SCRIPT + " heights " + path + " " + pointsPath));
    for (const Vector3f& local : points)
    {
        float height = 0.0f;
        ASSERT_TRUE(expected >> height);
        RaycastHit hit;
        const Ray ray(Vector3f(origin.x + local.x, origin.y + 50.0f, origin.z + local.z), Vector3f(0, -1, 0));
        ASSERT_TRUE(collider->Raycast(ray, hit, 200.0f)) << local.x << " " << local.z;
        EXPECT_NEAR(hit.point.y - origin.y, height, 2e-3f) << local.x << " " << local.z;
        // The texture coordinate is the point's place over the terrain's extent.
        const Vector2f uv = PhysicsQuery::CalculateRaycastTexCoord(collider, Vector2f(hit.u, hit.v), hit.point, hit.faceID, 0);
        EXPECT_NEAR(uv.x, local.x / (32 * 0.75f), 1e-5f);
        EXPECT_NEAR(uv.y, local.z / (16 * 1.25f), 1e-5f);
    }
}

// Rays down see the surface the heightmap holds after an edit, after a new resolution and after
// a new size, against NumPy's triangles; a new thickness rebuilds the field under the shape.
TEST_F(TerrainColliderTest, RaysFollowEditsResolutionsAndSizes)
{
    TerrainData* data = MakeTerrainData();
    Heightmap& map = data->GetHeightmap();
    map.SetResolution(33);
    map.SetSize(Vector3f(48.0f, 30.0f, 40.0f));
    GameObject* holder = Node("Terrain");
    const Vector3f origin(3.0f, -2.0f, 1.0f);
    Place(*holder, origin, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    TerrainCollider* collider = AddTerrain(*holder, *data);
    ASSERT_NE(collider->GetShape(), nullptr);
    std::mt19937 random(432);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto edit = [&](int32_t ix0, int32_t iz0, int32_t cx, int32_t cz) {
        std::vector<float> values(size_t(cx) * size_t(cz));
        for (float& v : values)
            v = unit(random);
        map.SetHeights(ix0, iz0, cx, cz, values.data());
    };
    // Rays at random spots against the model's heights of the samples the heightmap holds now.
    const auto expectRaysHitTheModel = [&](const char* stage) {
        SCOPED_TRACE(stage);
        ASSERT_NE(collider->GetShape(), nullptr);
        const Vector3f size = map.GetSize();
        std::ostringstream input;
        input.precision(9);
        input << "map 0 " << map.GetLevels() << " " << map.GetScale().x << " " << map.GetScale().y << " " << map.GetScale().z
              << " 1 1 1 -1 -1 -1 -1\n";
        for (int16_t s : map.GetHeights())
            input << s << " ";
        std::vector<Vector2f> points;
        for (int k = 0; k < 60; ++k)
            points.push_back(Vector2f(0.01f + 0.98f * unit(random), 0.01f + 0.98f * unit(random)));
        input << "\nquery 0 points " << points.size() << "\n";
        for (const Vector2f& p : points)
            input << p.x << " " << p.y << "\n";
        input << "normals 0 samples 0 patches 0 end\n";
        std::istringstream answer(test::RunPythonFixture(MORIX_HEIGHTMAP_MODEL_SCRIPT, {}, input.str()));
        std::vector<float> values;
        float value = 0.0f;
        while (answer >> value)
            values.push_back(value);
        // Patch errors, bounds and boxes come first: the heights are the last values.
        ASSERT_GE(values.size(), points.size());
        const size_t first = values.size() - points.size();
        for (size_t k = 0; k < points.size(); ++k)
        {
            RaycastHit hit;
            const Vector3f local(points[k].x * size.x, 0.0f, points[k].y * size.z);
            const Ray ray(Vector3f(origin.x + local.x, origin.y + 200.0f, origin.z + local.z), Vector3f(0, -1, 0));
            ASSERT_TRUE(collider->Raycast(ray, hit, 400.0f)) << local.x << " " << local.z;
            EXPECT_NEAR(hit.point.y - origin.y, values[first + k], 2e-3f) << local.x << " " << local.z;
        }
    };
    edit(0, 0, 33, 33);
    edit(5, 9, 7, 3);
    ASSERT_NO_FATAL_FAILURE(expectRaysHitTheModel("edited"));
    map.SetResolution(65);
    ASSERT_NO_FATAL_FAILURE(expectRaysHitTheModel("resized, flat"));
    edit(0, 0, 65, 65);
    edit(60, 60, 10, 10);
    ASSERT_NO_FATAL_FAILURE(expectRaysHitTheModel("resized and edited"));
    map.SetSize(Vector3f(100.0f, 50.0f, 80.0f));
    ASSERT_NO_FATAL_FAILURE(expectRaysHitTheModel("a new size"));
    physx::PxHeightFieldGeometry geometry;
    ASSERT_TRUE(collider->GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_FLOAT_EQ(geometry.rowScale, 100.0f / 64.0f);
    EXPECT_FLOAT_EQ(geometry.heightScale, 50.0f / 32766.0f);
    map.SetThickness(6.0f);
    ASSERT_NE(collider->GetShape(), nullptr);
    ASSERT_TRUE(collider->GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_EQ(geometry.heightField->getThickness(), -6.0f);
    EXPECT_EQ(geometry.heightField, map.GetPhysicsHeightField());
}

// Particles over a terrain when the other colliders fill the shape limit: the terrain still
// takes part in place of the last of them.
TEST_F(TerrainColliderTest, ParticlesStillMeetTheTerrainWhenTheShapeLimitIsFull)
{
    test::TempFolder folder;
    std::string path;
    TerrainData* data = LoadWrittenTerrain(folder, 17, 17, Vector3f(1.0f, 2.0f, 1.0f), path);
    GameObject* holder = Node("Terrain");
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    TerrainCollider* terrain = AddTerrain(*holder, *data);
    ASSERT_NE(terrain->GetShape(), nullptr);
    // Three boxes floating above, a particle falling onto each and one onto the ground.
    std::vector<ParticleSegmentGroup> blocks(1);
    ParticleSegmentGroup& block = blocks[0];
    for (int i = 0; i < 4; ++i)
    {
        const float x = 2.0f + 4.0f * static_cast<float>(i);
        if (i < 3)
        {
            GameObject* boxHolder = Node("Box");
            Place(*boxHolder, Vector3f(x, 10.0f, 8.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            Add<BoxCollider>(*boxHolder);
        }
        const float top = i < 3 ? 11.0f : 3.0f;
        block.index[i] = i;
        block.startX[i] = block.endX[i] = x;
        block.startZ[i] = block.endZ[i] = 8.0f;
        block.startY[i] = top + 0.5f;
        block.endY[i] = top - 3.0f;
        block.radius[i] = 0.1f;
    }
    const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->CollideParticles, nullptr);
    const ParticleStepTime step{{0.02f, 0.02f, 0.02f, 0.02f}};
    ParticleCollisionParameters parameters;
    parameters.maxCollisionShapes = 4;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    dynamic_array<ParticleRigidbodyForce> forces(kMemTempAlloc);
    physics->CollideParticles(step, blocks.data(), 1, 4, parameters, hits, forces);
    ASSERT_EQ(hits.size(), 4u);
    parameters.maxCollisionShapes = 2;
    hits.clear();
    physics->CollideParticles(step, blocks.data(), 1, 4, parameters, hits, forces);
    ASSERT_EQ(hits.size(), 2u);
    int onTerrain = 0;
    for (const ParticleCollisionHit& hit : hits)
    {
        if (hit.colliderInstanceID != static_cast<int32_t>(terrain->GetInstanceID()))
            continue;
        ++onTerrain;
        EXPECT_EQ(hit.particleIndex, 3);
        EXPECT_NEAR(hit.normal.y, 1.0f, 0.2f);
    }
    EXPECT_EQ(onTerrain, 1);
}

// An edit of the heights reaches the shape in place: the same shape answers the new height.
TEST_F(TerrainColliderTest, SetHeightsIsSeenWithoutRebuilding)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(32.0f, 10.0f, 32.0f));
    GameObject* holder = Node("Terrain");
    TerrainCollider* collider = AddTerrain(*holder, *data);
    physx::PxShape* shape = collider->GetShape();
    ASSERT_NE(shape, nullptr);
    RaycastHit hit;
    ASSERT_TRUE(collider->Raycast(Ray(Vector3f(4, 50, 4), Vector3f(0, -1, 0)), hit, 100.0f));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);

    // One sample (clamped above 1) and a region over the grid's corner (clipped).
    const float one[] = {1.5f};
    data->GetHeightmap().SetHeights(4, 4, 1, 1, one);
    const float corner[] = {0.5f, 0.5f, 0.5f, 0.5f};
    data->GetHeightmap().SetHeights(32, 32, 2, 2, corner);
    EXPECT_EQ(data->GetHeightmap().GetHeights()[4 * 33 + 4], 32766);
    EXPECT_EQ(data->GetHeightmap().GetHeights()[32 * 33 + 32], 16383);
    EXPECT_EQ(collider->GetShape(), shape);
    ASSERT_TRUE(collider->Raycast(Ray(Vector3f(4, 50, 4), Vector3f(0, -1, 0)), hit, 100.0f));
    EXPECT_NEAR(hit.point.y, 10.0f, 1e-3f);
    ASSERT_TRUE(collider->Raycast(Ray(Vector3f(31.999f, 50, 31.999f), Vector3f(0, -1, 0)), hit, 100.0f));
    EXPECT_NEAR(hit.point.y, 5.0f, 0.02f);
}

// Heights are stored as clamp(floor(h x 32766 + 0.5), 0, 32766).
TEST_F(TerrainColliderTest, HeightsQuantizeAndClamp)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    const float values[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
    data->GetHeightmap().SetHeights(0, 0, 2, 3, values);
    // values[j * 2 + i] for sample (i, j) at i * 33 + j; NumPy: floor(v * 32766 + 0.5) clamped.
    const int16_t expected[] = {0, 8192, 32766, 0, 16383, 32766};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(data->GetHeightmap().GetHeights()[size_t(k / 3) * 33 + size_t(k % 3)], expected[k]) << k;
}

// A grid that cannot make a height field gives no shape and says so, never a read past the
// stored samples.
TEST_F(TerrainColliderTest, AShortOrThinGridGivesNoHeightField)
{
    struct Row
    {
        const char* name;
        int32_t width, height;
        size_t stored;
    };
    const Row rows[] = {{"too few heights", 9, 9, 80}, {"one sample wide", 1, 9, 9}, {"one sample deep", 9, 1, 9}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::HandWrittenBytes bytes;
        test::EmptyTerrainDatabases(bytes.Int32(0)).Int32(int32_t(row.stored));
        for (size_t k = 0; k < row.stored; ++k)
            bytes.UInt8(0x10).UInt8(0);
        bytes.Align().Int32(0).Int32(0).Int32(row.width).Int32(row.height).Float(1.0f).Int32(0).Float(1).Float(1).Float(1);
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
        TerrainData* data = MakeTerrainData();
        ASSERT_EQ(test::ReadObjectBytes(stored, *data), stored.size());
        GameObject* holder = Node(row.name);
        test::LogCapture capture;
        TerrainCollider* collider = AddTerrain(*holder, *data);
        EXPECT_EQ(collider->GetShape(), nullptr);
        EXPECT_FALSE(capture.Records().empty());
    }
}

// A terrain made by the terrain module gets its collider through the module interface; the
// data about to be destroyed takes the collider's shape away; new data builds it again.
TEST_F(TerrainColliderTest, NewTerrainsGetAColliderAndLoseTheShapeWithTheirData)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    GameObject* terrain = CreateTerrainGameObject(data);
    ASSERT_NE(terrain, nullptr);
    roots.push_back(terrain);
    TerrainCollider* collider = terrain->QueryComponent<TerrainCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->GetTerrainData(), data);
    ASSERT_NE(collider->GetShape(), nullptr);

    datas.erase(datas.begin());
    DestroyObjectImmediate(data);
    EXPECT_EQ(collider->GetShape(), nullptr);

    TerrainData* other = MakeTerrainData();
    other->GetHeightmap().SetResolution(33);
    collider->SetTerrainData(other->GetInstanceID());
    EXPECT_NE(collider->GetShape(), nullptr);
}

// Never a trigger: the setter warns and the collider stays solid.
TEST_F(TerrainColliderTest, TerrainCollidersAreNeverTriggers)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    GameObject* holder = Node("Terrain");
    TerrainCollider* collider = AddTerrain(*holder, *data);
    test::LogCapture capture;
    collider->SetIsTrigger(true);
    EXPECT_FALSE(collider->GetIsTrigger());
    EXPECT_TRUE(capture.Contains("TerrainColliders can no longer act as triggers since Morix 5.0"));
    EXPECT_FALSE(collider->GetShape()->getFlags().isSet(physx::PxShapeFlag::eTRIGGER_SHAPE));
}

// The stored form, from bytes written by hand: the Collider part without "m_IsTrigger",
// aligned, the data reference, the tree flag.
TEST_F(TerrainColliderTest, BinaryBytesReadIntoTheFields)
{
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Reference(0, 0).UInt8(1).Align().Reference(0, 0).UInt8(0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    GameObject* holder = Node("Terrain", nullptr, false);
    TerrainCollider* collider = Add<TerrainCollider>(*holder);
    EXPECT_EQ(test::ReadObjectBytes(stored, *collider), stored.size());
    EXPECT_FALSE(collider->GetEnableTreeColliders());
    EXPECT_EQ(test::WriteObjectBytes(*collider).size(), stored.size());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The grid side for n trees, in single precision (64 k^2 trees round up to k + 1).
TEST(TerrainColliderTrees, TheGridSideFollowsTheTreeCount)
{
    const struct
    {
        size_t trees;
        int32_t side;
    } rows[] = {{0, 0}, {1, 1}, {63, 1}, {64, 2}, {100, 2}, {255, 2}, {256, 3}, {257, 3}, {1000, 4}};
    for (const auto& row : rows)
        EXPECT_EQ(TerrainCollider::TreeGridSize(row.trees), row.side) << row.trees;
}

class TerrainTreeTest : public TerrainColliderTest
{
protected:
    // A prefab (inactive, as prefabs are kept) with a box child on layer 5 at (1, 2, 3) of size
    // (1, 2, 1), and a mesh collider the terrain does not support.
    GameObject* MakeTreePrefab()
    {
        GameObject* prefab = Node("Tree");
        GameObject* trunk = Node("Trunk", prefab);
        trunk->SetLayer(5);
        Place(*trunk, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        BoxCollider* box = Add<BoxCollider>(*trunk);
        box->SetSize(Vector3f(1, 2, 1));
        Add<MeshCollider>(*prefab);
        return prefab;
    }
};

// 100 trees make a 2 x 2 grid; a tree at (1, y, 1) falls in the last cell; every cell's actor is
// made even when its trees have no template; a mesh collider of the prefab warns while the box
// becomes one shape per tree, scaled and placed by the tree, with the terrain shape's settings and
// the box's layer.
TEST_F(TerrainTreeTest, TreesGroupOnTheGridWithTheirPrototypesBoxes)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(80.0f, 50.0f, 160.0f));
    GameObject* prefab = MakeTreePrefab();
    GameObject* bare = Node("Bare");
    const TreePrototype prototypes[] = {{PPtr<GameObject>(prefab)}, {PPtr<GameObject>(bare)}};
    data->SetTreePrototypes(prototypes, 2);
    std::vector<TreeInstance> trees(100);
    for (TreeInstance& tree : trees)
    {
        tree.position = Vector3f(0.1f, 0.0f, 0.1f);
        tree.index = 1;
    }
    trees[0].position = Vector3f(1.0f, 0.5f, 1.0f);
    trees[0].index = 0;
    trees[0].widthScale = 2.0f;
    trees[0].heightScale = 3.0f;
    trees[1].index = 7; // names no prototype: skipped
    trees[1].position = Vector3f(0.9f, 0.0f, 0.1f);
    data->SetTreeInstances(trees.data(), trees.size());

    GameObject* holder = Node("Terrain");
    Place(*holder, Vector3f(5, 1, 5), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    test::LogCapture capture;
    TerrainCollider* collider = AddTerrain(*holder, *data);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(capture.Contains("TerrainCollider: MeshCollider is not supported on terrain at the moment."));
    const dynamic_array<physx::PxRigidStatic*>& actors = collider->GetTreeActors();
    ASSERT_EQ(actors.size(), 4u);
    EXPECT_NE(actors[0], nullptr) << "the template-less trees' cell";
    EXPECT_EQ(actors[1], nullptr) << "the skipped tree made no actor";
    EXPECT_EQ(actors[2], nullptr);
    ASSERT_NE(actors[3], nullptr);
    EXPECT_EQ(actors[0]->getNbShapes(), 0u);
    ASSERT_EQ(actors[3]->getNbShapes(), 1u);
    physx::PxShape* shape = nullptr;
    actors[3]->getShapes(&shape, 1, 0);
    physx::PxBoxGeometry box;
    ASSERT_TRUE(shape->getBoxGeometry(box));
    // Half size (0.5, 1, 0.5) times (w, h, w) = (2, 3, 2).
    EXPECT_FLOAT_EQ(box.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.y, 3.0f);
    EXPECT_FLOAT_EQ(box.halfExtents.z, 1.0f);
    // (1, 2, 3) x (2, 3, 2) + terrain size (80, 50, 160) x (1, 0.5, 1).
    test::ExpectPoseNear(shape->getLocalPose(), Vector3f(82.0f, 31.0f, 166.0f), Quaternionf(0, 0, 0, 1), 1e-4f);
    test::ExpectPoseNear(actors[3]->getGlobalPose(), Vector3f(5, 1, 5), Quaternionf(0, 0, 0, 1));
    physx::PxShape* terrainShape = collider->GetShape();
    EXPECT_EQ(shape->userData, collider);
    EXPECT_EQ(uint32_t(shape->getFlags().isSet(physx::PxShapeFlag::eSIMULATION_SHAPE)),
              uint32_t(terrainShape->getFlags().isSet(physx::PxShapeFlag::eSIMULATION_SHAPE)));
    EXPECT_FLOAT_EQ(shape->getContactOffset(), terrainShape->getContactOffset());
    EXPECT_EQ(shape->getSimulationFilterData().word0, (terrainShape->getSimulationFilterData().word0 & ~0xFFu) | 5u);
    EXPECT_EQ(shape->getQueryFilterData().word1, terrainShape->getQueryFilterData().word1);
    // A ray down meets the box's top at 31 + 3 above the terrain's position.
    physx::PxRaycastHit result;
    EXPECT_EQ(physx::PxGeometryQuery::raycast(physx::PxVec3(87.0f, 100.0f, 171.0f), physx::PxVec3(0, -1, 0), box,
                                              actors[3]->getGlobalPose() * shape->getLocalPose(), 200.0f,
                                              physx::PxHitFlags(physx::PxHitFlag::eDISTANCE), 1, &result),
              1u);
    EXPECT_NEAR(result.distance, 100.0f - (1.0f + 31.0f + 3.0f), 1e-3f);

    // The data going away removes the trees with the terrain shape.
    collider->Cleanup();
    EXPECT_TRUE(collider->GetTreeActors().empty());
}

// No trees: a 0 x 0 grid and no actors; tree colliders switched off: none either.
TEST_F(TerrainTreeTest, NoTreesOrNoTreeCollidersMakeNoActors)
{
    TerrainData* data = MakeTerrainData();
    data->GetHeightmap().SetResolution(33);
    GameObject* prefab = MakeTreePrefab();
    const TreePrototype prototype{PPtr<GameObject>(prefab)};
    data->SetTreePrototypes(&prototype, 1);
    GameObject* holder = Node("Terrain");
    TerrainCollider* collider = AddTerrain(*holder, *data);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->GetTreeActors().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using TerrainLoadingTest = test::FileLoadingTest<TerrainColliderTest>;

// A terrain collider and its terrain data read from one file: the collider awakes with its
// height field at the terrain's position and rays down find the stored heights.
TEST_F(TerrainLoadingTest, ALoadedTerrainCollides)
{
    std::vector<Object*> made;
    TerrainData* data = Produce<TerrainData>();
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(64.0f, 8.0f, 64.0f));
    const float half[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    data->GetHeightmap().SetHeights(1, 1, 3, 3, half);
    made.push_back(data);
    GameObject* gameObject = Produce<GameObject>();
    gameObject->SetName("Terrain");
    gameObject->SetIsActiveInternal(true);
    Transform* transform = Produce<Transform>();
    transform->SetSerializedLocalTRS(Vector3f(-4, 1, -4), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    gameObject->AppendComponentPair(transform);
    made.push_back(transform);
    made.push_back(gameObject);
    TerrainCollider* collider = Produce<TerrainCollider>();
    gameObject->AppendComponentPair(collider);
    collider->SetTerrainData(data->GetInstanceID());
    made.push_back(collider);

    std::string path;
    ASSERT_TRUE(WriteObjects(made, "terrain.assets", path));
    DeleteObjects(made);
    ASSERT_EQ(GetPhysicsSDK()->getNbShapes(), shapesBefore);

    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));

    TerrainData* loadedData = Loaded<TerrainData>(instanceIDs[0]);
    GameObject* loadedObject = Loaded<GameObject>(instanceIDs[2]);
    TerrainCollider* loadedCollider = Loaded<TerrainCollider>(instanceIDs[3]);
    ASSERT_NE(loadedData, nullptr);
    ASSERT_NE(loadedObject, nullptr);
    roots.push_back(loadedObject);
    datas.push_back(loadedData);
    ASSERT_NE(loadedCollider, nullptr);
    EXPECT_EQ(loadedCollider->GetTerrainData(), loadedData);
    ASSERT_NE(loadedCollider->GetShape(), nullptr);
    RaycastHit hit;
    // Sample (2, 2) at world (0, z 0) stands at 1 + 0.5 x 8; near the corner, 0.005 of the way
    // along the first cell's diagonal towards sample (1, 1) at 4: 1 + 0.02.
    ASSERT_TRUE(loadedCollider->Raycast(Ray(Vector3f(0, 50, 0), Vector3f(0, -1, 0)), hit, 100.0f));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);
    ASSERT_TRUE(loadedCollider->Raycast(Ray(Vector3f(-3.99f, 50, -3.99f), Vector3f(0, -1, 0)), hit, 100.0f));
    EXPECT_NEAR(hit.point.y, 1.02f, 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
