// Audio sources and listeners beside the real 3D physics: a Rigidbody on the game object or on
// an ancestor's makes their automatic velocity mode resolve to the fixed step, and a source
// with a body of its own takes the body's velocity from the physics module's interface rather
// than from its motion.
#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test gets a PhysicsManager of its own in the global manager slot, and whatever stood there
// before is put back afterwards. The physics interface is shared by the whole process, so the
// fixture makes it only when it is absent and destroys it only if it made it.
class AudioPhysicsTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        // A skip here ends SetUp but not the fixture: GoogleTest still calls TearDown, which
        // therefore has to cope with a null m_Manager and an interface that was never made.
        if (GetPhysicsSDK() == nullptr)
            GTEST_SKIP() << "no physics engine";
        // The module's interface as its engine-initialised callback makes it.
        if (GetPhysicsInterface() == nullptr)
        {
            CreatePhysicsInterface();
            m_MadeInterface = true;
        }
        ASSERT_NE(GetPhysicsInterface(), nullptr);
        // Read before the slot is overwritten below, since TearDown has no other way to learn the
        // earlier manager. It may be null.
        m_Saved = GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager);
        m_Manager = static_cast<PhysicsManager*>(
            ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Manager);
        m_Manager->Reset();
    }
    void TearDown() override
    {
        // Game objects go first, while the manager and the interface that their bodies were made
        // under are still in place.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        // Null when SetUp stopped early. The slot was not touched then, and writing the still-null
        // m_Saved into it would drop the manager that stands there.
        if (m_Manager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Saved);
            Object::Delete(m_Manager);
        }
        if (m_MadeInterface)
            DestroyPhysicsInterface();
        FrameTestWorld::TearDown();
    }
    // Makes a game object with just a Transform. Only roots are recorded for TearDown; a child
    // such as Rider is left to go with its parent.
    GameObject* Node(const char* name, GameObject* parent)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepWorldPose);
        else
            m_Objects.push_back(gameObject);
        return gameObject;
    }

private:
    std::vector<GameObject*> m_Objects;
    PhysicsManager* m_Manager = nullptr;
    Object* m_Saved = nullptr;
    bool m_MadeInterface = false;
};

TEST_F(AudioPhysicsTest, ARigidbodyAboveMakesTheFixedStepAndABodyOfItsOwnGivesTheVelocity)
{
    GameObject* carrier = Node("Carrier", nullptr);
    // The body sits on the parent only, so anything Rider's components find must come from walking
    // up the hierarchy.
    AddComponent(*carrier, Rigidbody::GetStaticTypeRecord());
    GameObject* child = Node("Rider", carrier);
    GameObject* free = Node("Free", nullptr);
    // Sources without play-on-awake, set before they wake.
    child->SetActive(false);
    free->SetActive(false);
    auto* riding = static_cast<AudioSource*>(AddComponent(*child, AudioSource::GetStaticTypeRecord()));
    auto* ear = static_cast<AudioListener*>(AddComponent(*child, AudioListener::GetStaticTypeRecord()));
    auto* loose = static_cast<AudioSource*>(AddComponent(*free, AudioSource::GetStaticTypeRecord()));
    ASSERT_NE(riding, nullptr);
    ASSERT_NE(ear, nullptr);
    ASSERT_NE(loose, nullptr);
    riding->SetPlayOnAwake(false);
    loose->SetPlayOnAwake(false);
    child->SetActive(true);
    free->SetActive(true);
    // No frame runs in this test. Each component's Update is called by hand, and the modes are
    // read after it.
    riding->Update();
    loose->Update();
    ear->Update();
    EXPECT_EQ(riding->GetVelocityUpdateMode(), kAudioVelocityUpdateFixed) << "a Rigidbody on an ancestor";
    EXPECT_EQ(ear->GetVelocityUpdateMode(), kAudioVelocityUpdateFixed);
    // The counter-example: Free has no parent and no Rigidbody, so the fixed mode above cannot be
    // what every source ends up with.
    EXPECT_EQ(loose->GetVelocityUpdateMode(), kAudioVelocityUpdateDynamic);

    // The body's own velocity, whatever the transform did.
    GameObject* moving = Node("Moving", nullptr);
    auto* body = static_cast<Rigidbody*>(AddComponent(*moving, Rigidbody::GetStaticTypeRecord()));
    auto* source = static_cast<AudioSource*>(AddComponent(*moving, AudioSource::GetStaticTypeRecord()));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(source, nullptr);
    body->SetVelocity(Vector3f(3.0f, 0.0f, -4.0f));
    // A jump of 100 units along x would show up as a large x velocity if the source worked from
    // its motion. The expected x stays 3, the value given to the body.
    moving->QueryTransform()->SetPosition(Vector3f(100.0f, 0.0f, 0.0f));
    // Fills the cache that the next line reads. No physics step runs between SetVelocity and this
    // call, so the body still has exactly (3, 0, -4).
    source->ComputeParameterCache();
    const Vector3f velocity = source->GetParameterCache().velocity;
    EXPECT_FLOAT_EQ(velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(velocity.z, -4.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
