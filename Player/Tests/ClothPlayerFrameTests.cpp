// Cloth in whole player frames: the cloth module's two frame positions (the job scheduled at 77,
// finished at 94) in the real loop with the LateUpdate list, on a clock the test moves. A ribbon
// held by its first row swings down and hangs; with the graphics device invalid no job runs and
// the cloth does not move.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Cloth/Cloth.h"
#include "Modules/Cloth/ClothModule.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The ribbon has 4 x 5 = 20 vertices. It is 3 x 0.25 = 0.75 wide and 4 x 0.25 = 1.0 long, and that
// length is how far it should hang.
constexpr int kColumns = 4;
constexpr int kRows = 5;
constexpr float kSpacing = 0.25f;

// Runs a cloth inside the frame loop with its own PhysicsManager in the global slot. The fixture
// owns the ribbon's game object and mesh by raw pointer, so a test can make one ribbon and must
// not free it.
class ClothFrameTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        // The module takes its positions when its interface is made after physics started (as
        // the player's start-up does); the world's table starts empty, so they are carried over.
        if (GetClothInterface() == nullptr)
        {
            CreateClothInterface();
            m_OwnInterface = true;
        }
        // Has to happen before FrameTestWorld::SetUp, after which the table no longer holds these
        // entries. The callbacks are stored in the order of kPositions, so the same index pairs
        // them again below.
        for (PlayerLoopPosition position : kPositions)
            m_Callbacks.push_back(GetPlayerLoopTable().positions[position]);
        FrameTestWorld::SetUp();
        for (size_t i = 0; i < std::size(kPositions); ++i)
            GetPlayerLoopTable().positions[kPositions[i]] = m_Callbacks[i];
        if (GetPhysicsSDK() == nullptr)
            GTEST_SKIP() << "no physics engine";
        m_Saved = GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager);
        manager = static_cast<PhysicsManager*>(
            ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotPhysicsManager, manager);
        manager->Reset();
    }
    void TearDown() override
    {
        // No job may still be working on the ribbon when its game object and mesh are freed, so
        // this comes before everything else.
        FinishClothJob();
        // The game object goes before the mesh because its renderer refers to the mesh.
        if (m_Object != nullptr)
            DestroyObjectImmediate(m_Object);
        if (m_Mesh != nullptr)
            Object::Delete(m_Mesh);
        // Released once the cloth is gone, and before the interface and the physics manager are
        // taken down.
        ReleaseClothScene();
        if (m_OwnInterface)
            DestroyClothInterface();
        if (manager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Saved);
            Object::Delete(manager);
        }
        FrameTestWorld::TearDown();
    }

    // A ribbon in the XZ plane on a renderer updating off screen, its first row fixed.
    Cloth& MakeRibbonCloth()
    {
        m_Mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        std::vector<Vector3f> positions, normals;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
            {
                // Vertex r * 4 + c lies in row r, column c. Every y is 0, which lets the tests
                // read any negative height as movement.
                positions.push_back(Vector3f(c * kSpacing, 0.0f, r * kSpacing));
                normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
            }
        std::vector<uint16_t> indices;
        for (int r = 0; r + 1 < kRows; ++r)
            for (int c = 0; c + 1 < kColumns; ++c)
            {
                // Two triangles fill each cell. For r = 1, c = 2, i is 6 and the triangles are 6,
                // 10, 7 and 7, 10, 11. The 12 cells give 72 indices.
                const uint16_t i = static_cast<uint16_t>(r * kColumns + c);
                indices.insert(indices.end(), {i, uint16_t(i + kColumns), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + kColumns),
                                               uint16_t(i + kColumns + 1)});
            }
        m_Mesh->ResizeVertices(uint32_t(positions.size()), kShaderChannelMaskVertex | kShaderChannelMaskNormal);
        m_Mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        m_Mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        m_Mesh->SetSubMeshCount(1, false);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // method must return a reference.
        EXPECT_TRUE(m_Mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0));
        m_Object = CreateGameObject("Ribbon", "Transform", nullptr);
        auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*m_Object, SkinnedMeshRenderer::GetStaticTypeRecord()));
        // The mesh is in place before the Cloth is added, since the per-particle coefficients and
        // the vertex-to-particle table are read straight after that.
        renderer->SetMesh(m_Mesh);
        renderer->SetUpdateWhenOffscreen(true);
        auto* cloth = static_cast<Cloth*>(AddComponent(*m_Object, Cloth::GetStaticTypeRecord()));
        std::vector<ClothConstrainCoefficients> coefficients(cloth->GetCoefficients().begin(), cloth->GetCoefficients().end());
        // Vertices 0 to 3 are the first row. Coefficients are indexed by particle and not by
        // vertex, hence the lookup. A maxDistance of 0 leaves a particle no room to move.
        for (int c = 0; c < kColumns; ++c)
            coefficients[size_t(cloth->GetVertexToParticle()[size_t(c)])].maxDistance = 0.0f;
        EXPECT_TRUE(cloth->SetCoefficients(coefficients.data(), coefficients.size()));
        // Builds the cloth again with the held row already in its coefficients, so that the first
        // frame starts from the fixed set-up.
        cloth->ReleaseCloth();
        cloth->SetupCloth();
        // Damping makes the swing die down; the hanging test needs the ribbon almost at rest by
        // frame 300.
        cloth->SetDamping(0.5f);
        return *cloth;
    }

    // The search starts at 0, so the result is never positive: heights of -0.2, 0 and 0.1 give
    // -0.2, and a flat ribbon or no particles gives 0.
    float LowestY(const Cloth& cloth) const
    {
        float lowest = 0.0f;
        for (const Vector3f& p : cloth.GetParticlePositions())
            lowest = std::min(lowest, p.y);
        return lowest;
    }

    static constexpr PlayerLoopPosition kPositions[] = {kPlayerLoopClothScheduleJobs, kPlayerLoopClothCompleteJobs};
    PhysicsManager* manager = nullptr;

private:
    std::vector<PlayerLoopCallback> m_Callbacks;
    GameObject* m_Object = nullptr;
    Mesh* m_Mesh = nullptr;
    Object* m_Saved = nullptr;
    bool m_OwnInterface = false;
};

TEST_F(ClothFrameTest, ARibbonSwingsDownAndHangsInWholeFrames)
{
    ASSERT_EQ(GetPlayerLoopTable().positions[kPlayerLoopClothScheduleJobs], &ScheduleClothSimulation) << "the module's slot 77";
    ASSERT_EQ(GetPlayerLoopTable().positions[kPlayerLoopClothCompleteJobs], &FinishClothSimulation) << "the module's slot 94";
    Cloth& cloth = MakeRibbonCloth();
    ASSERT_NE(cloth.GetEngineCloth(), nullptr);
    // Twenty frames at 60 a second take the clock to about 0.33 seconds, early enough to catch the
    // ribbon on its way down.
    for (int frame = 1; frame <= 20; ++frame)
        RunFrameAt(frame / 60.0);
    const float early = LowestY(cloth);
    EXPECT_LT(early, -0.1f) << "it swings down";
    for (int frame = 21; frame <= 300; ++frame)
        RunFrameAt(frame / 60.0);
    // The target is -(5 - 1) x 0.25 = -1.0 with a tolerance of 5 percent of the length, so the
    // lowest particle must end between -1.05 and -0.95.
    EXPECT_NEAR(LowestY(cloth), -(kRows - 1) * kSpacing, 0.05f * (kRows - 1) * kSpacing) << "it hangs at its length";
    // The held row must stay at its set-up height; otherwise a ribbon that simply fell could pass
    // through the right depth.
    for (int c = 0; c < kColumns; ++c)
        EXPECT_NEAR(cloth.GetParticlePositions()[size_t(cloth.GetVertexToParticle()[size_t(c)])].y, 0.0f, 1e-5f);
}

TEST_F(ClothFrameTest, AnInvalidDeviceRunsNoClothJob)
{
    Cloth& cloth = MakeRibbonCloth();
    device.valid = false;
    device.recovers = false;
    for (int frame = 1; frame <= 30; ++frame)
        RunFrameAt(frame / 60.0);
    // An exact comparison works because nothing has been simulated: the heights are still the
    // zeros written into the mesh.
    EXPECT_EQ(LowestY(cloth), 0.0f) << "the set-up positions stay";
    device.valid = true;
    device.recovers = true;
    // The same ribbon then gets twenty frames with a valid device and must pass the swing test's
    // threshold, which ties the earlier stillness to the device.
    for (int frame = 31; frame <= 50; ++frame)
        RunFrameAt(frame / 60.0);
    EXPECT_LT(LowestY(cloth), -0.1f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
