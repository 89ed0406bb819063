/*
 * Gives each test its own solver world and settings inside the one shared Physics2DWorld object.
 * SetUp remakes the solver world and puts new settings in the manager slot; a test then builds
 * objects with the helpers and steps them through RunFrame. TearDown goes the other way: game
 * objects first, then the settings, then the solver world they lived in.
 */
#pragma once
// A fresh solver world and settings object for each test, game objects made and destroyed by
// the test, and frames on the test's clock a little after each fixed step time, so that every
// frame runs exactly one 0.02 s step.

#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Tests/Support/TestBoxCollider2D.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix::test
{
class Physics2DSceneTest : public FrameTestWorld
{
protected:
    static constexpr float kFixedStep = 0.02f;

    void SetUp() override
    {
        FrameTestWorld::SetUp();
        world = GetPhysics2DWorld();
        ASSERT_NE(world, nullptr);
        world->DestroyWorld();
        InitializePhysics2DWorld();
        m_SavedSettings = GetGameManagerByIndexUnchecked(kManagerSlotPhysics2DSettings);
        settings = static_cast<Physics2DSettings*>(
            ProduceObject(nullptr, Physics2DSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        settings->Reset();
        SetGameManagerByIndex(kManagerSlotPhysics2DSettings, settings);
        // Awakened only once it sits in the slot: this is what carries the settings' gravity,
        // -9.81 in y after Reset, into the new solver world.
        settings->AwakeFromLoad(kAwakeModeLoadedFromFile);
    }
    void TearDown() override
    {
        // Newest first, and by ID rather than by pointer, so an object the test has already
        // destroyed looks up as null and is skipped.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = InstanceIDToObject(*it, false))
                DestroyObjectImmediate(object);
        // The slot gets its old object back before the test's settings are deleted, so it never
        // holds a dangling pointer.
        SetGameManagerByIndex(kManagerSlotPhysics2DSettings, m_SavedSettings);
        Object::Delete(settings);
        world->DestroyWorld();
        world->CreateWorld(Vector2f(0.0f, 0.0f));
        b2ResetTuningValues();
        FrameTestWorld::TearDown();
    }

    GameObject* MakeGameObject(const char* name, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
                               const Quaternionf& rotation = Quaternionf::identity(), Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        Transform* transform = gameObject->QueryTransform();
        // Only objects without a parent are recorded, since a child is destroyed along with its
        // parent.
        if (parent != nullptr)
            transform->SetParent(parent, kSetParentKeepLocalPose);
        else
            m_Made.push_back(gameObject->GetInstanceID());
        // Set after parenting, so the arguments are the final world pose whatever the parent's own
        // pose is.
        transform->SetPositionAndRotation(position, rotation);
        return gameObject;
    }
    static Rigidbody2D* AddRigidbody(GameObject& gameObject, RigidbodyType2D type = kRigidbodyType2DDynamic)
    {
        Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(AddComponent(gameObject, Rigidbody2D::GetStaticTypeRecord()));
        rigidbody->SetBodyType(type);
        return rigidbody;
    }
    static TestBoxCollider2D* AddBox(GameObject& gameObject) { return static_cast<TestBoxCollider2D*>(AddComponent(gameObject, TestBoxCollider2D::GetStaticTypeRecord())); }
    static Transform& TransformOf(Component* component) { return *component->GetGameObject().QueryTransform(); }

    void RunFrame()
    {
        // Successive calls land at 0.005, 0.025 and 0.045 s. A direct RunFrameAt does not advance
        // m_Frames, so a RunFrame after it may ask for an earlier time.
        RunFrameAt(0.005 + m_Frames * static_cast<double>(kFixedStep));
        ++m_Frames;
    }

    Physics2DWorld* world = nullptr;
    Physics2DSettings* settings = nullptr;

private:
    Object* m_SavedSettings = nullptr;
    std::vector<InstanceID> m_Made;
    int m_Frames = 0;
};
} // namespace morix::test
