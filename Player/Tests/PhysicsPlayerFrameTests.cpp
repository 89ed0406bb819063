// The 3D physics in whole player frames: the module's three frame positions (before the fixed
// steps, once per fixed step, after them) in the real loop on a clock the test moves. A box
// with interpolation falls onto a static ground box; each fixed step follows the closed form of
// semi-implicit Euler, and the pose rendered after each frame is the blend of the two last
// steps' poses by the frame's place between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.02f;

class PhysicsFrameTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        // The module's positions were filled when the physics class started; the world's own
        // table starts empty, so they are carried over.
        for (PlayerLoopPosition position : kPositions)
            m_Callbacks.push_back(GetPlayerLoopTable().positions[position]);
        FrameTestWorld::SetUp();
        for (size_t i = 0; i < std::size(kPositions); ++i)
            GetPlayerLoopTable().positions[kPositions[i]] = m_Callbacks[i];
        time->SetFixedDeltaTime(kStep);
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
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        if (manager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Saved);
            Object::Delete(manager);
        }
        FrameTestWorld::TearDown();
    }
    GameObject* Box(const char* name, const Vector3f& position, const Vector3f& scale)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        gameObject->QueryTransform()->SetLocalPositionRotationScale(position, Quaternionf(0, 0, 0, 1), scale);
        AddComponent(*gameObject, BoxCollider::GetStaticTypeRecord());
        m_Objects.push_back(gameObject);
        return gameObject;
    }

    static constexpr PlayerLoopPosition kPositions[] = {kPlayerLoopPhysicsSyncTransforms, kPlayerLoopPhysicsFixedUpdate,
                                                        kPlayerLoopPhysicsInterpolation};
    PhysicsManager* manager = nullptr;

private:
    std::vector<PlayerLoopCallback> m_Callbacks;
    std::vector<GameObject*> m_Objects;
    Object* m_Saved = nullptr;
};

TEST_F(PhysicsFrameTest, ABodyFallsStepByStepAndRendersBetweenSteps)
{
    ASSERT_NE(GetPlayerLoopTable().positions[kPlayerLoopPhysicsFixedUpdate], nullptr) << "the module's fixed step is in the loop";
    Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
    GameObject* node = Box("Body", Vector3f(0, 3.0f, 0), Vector3f(1, 1, 1));
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*node, Rigidbody::GetStaticTypeRecord()));
    body->SetInterpolation(kRigidbodyInterpolate);
    Transform& transform = *node->QueryTransform();

    // Frames of 1/60 s: some frames take no fixed step, some one. Before touching the ground
    // (2.5 m of fall take about 0.71 s) step n is at y(n) = 3 + g h^2 n (n + 1) / 2.
    int steps = 0;
    auto heightAt = [](int n) { return 3.0 - 9.81 * kStep * kStep * n * (n + 1) / 2.0; };
    for (int frame = 1; frame <= 36; ++frame)
    {
        RunFrameAt(frame / 60.0);
        // Steps so far from the free fall's velocity, v(n) = n g h.
        steps = static_cast<int>(std::lround(-body->GetActor()->getLinearVelocity().y / (9.81 * kStep)));
        if (steps < 2)
            continue;
        const double t = std::clamp((time->GetCurrentTime() - manager->GetLastStepTime()) / kStep, 0.0, 1.0);
        const double expected = heightAt(steps - 1) * (1.0 - t) + heightAt(steps) * t;
        ASSERT_NEAR(transform.GetPosition().y, expected, 1e-4) << "frame " << frame << " step " << steps << " t " << t;
        ASSERT_NEAR(body->GetActor()->getGlobalPose().p.y, heightAt(steps), 1e-4) << "frame " << frame;
    }
    EXPECT_GE(steps, 25);
    // Two more seconds: the box rests on the ground, its centre half a unit above the top, within
    // a millimetre of touching it (the solver leaves it a tenth of that deep; 1 cm off fails).
    for (int frame = 37; frame <= 156; ++frame)
        RunFrameAt(frame / 60.0);
    EXPECT_NEAR(transform.GetPosition().y, 0.5f, 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
