// The collider against a physics query of the test's own (axis-aligned planes with their
// normals, each on a layer and with a collider component): bounces equal the reflection of the
// same rays, the kill rules, the layer mask, local space as world space, the two messages in
// order and a handler destroying the emitter in the middle of the pass.

#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Planes n . x = offset, hit from the side the normal points to.
struct TestPlane
{
    // Must have unit length: Raycast hands it out as the hit normal, and the mirror formula in the
    // reflection test needs a unit vector.
    Vector3f normal;
    float offset;
    // A bit number, compared with the mask as 1 << layer.
    int layer;
    // Not owned, and may be null, as for the slanted wall.
    Component* collider;
};

// Acts as the physics query for as long as it lives. The interface holds plain function pointers,
// so Raycast reaches the object through s_World. That allows one instance at a time, because the
// destructor clears the interface instead of restoring an earlier one.
struct PlaneWorld
{
    PlaneWorld()
    {
        // Set before the interface is installed and cleared after it is removed, so a query coming
        // through the interface cannot meet a null world.
        s_World = this;
        SetPhysicsQueryInterface(&s_Interface);
    }
    ~PlaneWorld()
    {
        SetPhysicsQueryInterface(nullptr);
        s_World = nullptr;
    }
    // Reports the nearest plane that faces the ray; hit is left untouched when the result is
    // false.
    static bool Raycast(const PhysicsRay& ray, int32_t layerMask, PhysicsTriggerOption triggers, PhysicsRayHit& hit, float maxDistance)
    {
        PlaneWorld& world = *s_World;
        // Recorded before any filtering, so rays that hit nothing are counted too. The tests use
        // the count to see which particles were tested at all.
        world.rays.push_back({ray.origin, ray.direction, maxDistance});
        world.triggers.push_back(triggers);
        // Starting from the ray's length makes the range limit and the search for the nearest
        // plane a single comparison.
        float nearest = maxDistance;
        bool found = false;
        for (const TestPlane& plane : world.planes)
        {
            // Negative means that the ray runs against the normal. Dropping 0 as well removes
            // parallel rays, so the division below never has a zero divisor.
            const float along = Dot(plane.normal, ray.direction);
            if ((layerMask & (1 << plane.layer)) == 0 || along >= 0.0f)
                continue;
            // For the floor, a ray going straight down from y = 0.7 gives (0 - 0.7) / -1 = 0.7.
            const float distance = (plane.offset - Dot(plane.normal, ray.origin)) / along;
            // A negative distance means that the ray starts behind the plane. A distance equal to
            // the limit still counts, which matters to a particle just touching the floor; of two
            // equal distances the later plane wins.
            if (distance < 0.0f || distance > nearest)
                continue;
            nearest = distance;
            found = true;
            hit.point = ray.origin + ray.direction * distance;
            hit.normal = plane.normal;
            hit.distance = distance;
            hit.collider = plane.collider;
        }
        return found;
    }
    struct Ray
    {
        Vector3f origin, direction;
        float maxDistance;
    };
    std::vector<TestPlane> planes;
    std::vector<Ray> rays;
    std::vector<PhysicsTriggerOption> triggers;
    static inline PlaneWorld* s_World = nullptr;
    // Only the ray query is filled in, so these tests cover a collider that works through Raycast
    // alone.
    static inline const PhysicsQueryModuleInterface s_Interface{.Raycast = &PlaneWorld::Raycast};
};

// Messages received by animators (a leaf class the tests hand the handler to).
struct CollisionMessageLog
{
    // Pairs of receiver and argument. IDs are kept because the objects may be destroyed before the
    // test reads the log.
    std::vector<std::pair<InstanceID, InstanceID>> received;
    // The object that the next message destroys; 0 means none.
    InstanceID destroyOnMessage = 0;
};
// The handler is a plain function without a context argument, so the log is a global. SetUp
// empties it for every test.
CollisionMessageLog s_MessageLog;

void RecordCollisionMessage(Object* component, int, const MessageData& data)
{
    const GameObject* receiver = static_cast<Component*>(component)->GetGameObjectPtr();
    // The message carries the other game object's pointer as an integer.
    const GameObject* argument = reinterpret_cast<const GameObject*>(data.value);
    s_MessageLog.received.push_back({receiver != nullptr ? receiver->GetInstanceID() : 0, argument != nullptr ? argument->GetInstanceID() : 0});
    if (s_MessageLog.destroyOnMessage != 0)
    {
        Object* doomed = FindInInstanceIDMap(s_MessageLog.destroyOnMessage, true);
        // Cleared before the destruction, so one request destroys one object even if further
        // messages arrive. The log entry is already made, as the receiver may be gone afterwards.
        s_MessageLog.destroyOnMessage = 0;
        if (doomed != nullptr)
            DestroyObjectImmediate(doomed);
    }
}

// Puts a floor at y = 0 on layer 3 and gives the tests emitters that do not emit. The floor's
// "collider" is an animator: the tests need a component whose game object can be messaged, and
// animators are the class that gets the handler. The world is a member, so the physics query is in
// place before SetUp and until after TearDown.
class LegacyColliderTest : public test::LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        s_MessageLog = {};
        m_Floor = &MakeObject("floor", "ParticleAnimator");
        world.planes.push_back({Vector3f(0, 1, 0), 0.0f, 3, m_Floor->QueryComponent<ParticleAnimator>()});
    }

    ParticleEmitter& CollidingEmitter(WorldParticleCollider*& collider, bool withAnimator = false)
    {
        GameObject& gameObject =
            withAnimator ? MakeObject("particles", "EllipsoidParticleEmitter", "WorldParticleCollider", "ParticleAnimator")
                         : MakeObject("particles", "EllipsoidParticleEmitter", "WorldParticleCollider");
        ParticleEmitter& emitter = *gameObject.QueryComponent<ParticleEmitter>();
        emitter.SetEmit(false);
        collider = gameObject.QueryComponent<WorldParticleCollider>();
        return emitter;
    }

    static void Add(ParticleEmitter& emitter, const Vector3f& position, const Vector3f& velocity, float size = 0.4f, float energy = 2.0f)
    {
        emitter.EmitParticle(position, velocity, size, energy, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    }

    PlaneWorld world;
    GameObject* m_Floor = nullptr;
};

TEST_F(LegacyColliderTest, AFallingParticleLeavesTheFloorAtHalfSpeedJustAboveIt)
{
    WorldParticleCollider* collider = nullptr;
    ParticleEmitter& emitter = CollidingEmitter(collider);
    Add(emitter, Vector3f(1, 0.2f, 2), Vector3f(0, -10, 0));
    const float dt = AdvanceFrame(20);
    UpdateAllParticleEmitters();
    ASSERT_EQ(emitter.GetParticleCount(), 1u);
    const Particle& p = emitter.GetParticles()[0];
    // The initial bounce factor of 0.5 turns 10 downwards into 5 upwards.
    EXPECT_NEAR(p.velocity.y, 5.0f, 1e-5f);
    // The particle is set 0.51 of its size above the hit, 0.204 for a size of 0.4: half its size
    // plus a small gap. There is no animator on this object, so nothing else moves the particle.
    EXPECT_NEAR(p.position.y, 0.51f * 0.4f, 1e-6f);
    EXPECT_NEAR(p.position.x, 1.0f, 1e-6f);
    ASSERT_EQ(world.rays.size(), 1u);
    // The ray starts where the particle was a frame ago and reaches half a size past it.
    EXPECT_NEAR(world.rays[0].origin.y, 0.2f + 10.0f * dt, 1e-5f);
    EXPECT_NEAR(world.rays[0].maxDistance, 0.2f + 10.0f * dt, 1e-5f);
    EXPECT_EQ(world.triggers[0], kPhysicsTriggerUseSettings);
    // The bounds must be taken after the collision has corrected the position.
    EXPECT_EQ(emitter.GetInfo().boundsMax.y, p.position.y);
}

TEST_F(LegacyColliderTest, BouncesAreTheReflectionOfTheRays)
{
    // A slanted wall as well as the floor; NumPy-free closed form of the mirror: v' = w - 2 (w.n) n.
    const Vector3f slant = Normalize(Vector3f(-1, 1, 0));
    // The wall passes through (3, 0, 0) and faces up and towards -x. Its null collider also covers
    // a hit without a component.
    world.planes.push_back({slant, Dot(slant, Vector3f(3, 0, 0)), 3, nullptr});
    WorldParticleCollider* collider = nullptr;
    ParticleEmitter& emitter = CollidingEmitter(collider);
    collider->SetBounceFactor(0.8f);
    const Vector3f velocities[] = {Vector3f(4, -3, 1), Vector3f(8, -1, 0), Vector3f(0.5f, -8, -2)};
    const Vector3f positions[] = {Vector3f(0, 0.05f, 0), Vector3f(3.5f, 0.5f, 0), Vector3f(-1, 0.05f, 1)};
    for (int i = 0; i < 3; ++i)
        Add(emitter, positions[i], velocities[i], 0.2f);
    AdvanceFrame(10);
    UpdateAllParticleEmitters();
    ASSERT_EQ(emitter.GetParticleCount(), 3u);
    // One ray for each particle, in particle order, which lets the loop below pair them by index.
    ASSERT_EQ(world.rays.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        PhysicsRayHit hit;
        // The collider's own ray is cast again to get the hit it saw, with -1 for all layers. This
        // call is recorded as well, but it is appended, so the first three entries keep their
        // indices.
        ASSERT_TRUE(PlaneWorld::Raycast({world.rays[size_t(i)].origin, world.rays[size_t(i)].direction}, -1, kPhysicsTriggerUseSettings, hit,
                                        world.rays[size_t(i)].maxDistance));
        // The bounce factor scales the whole velocity, not just the part along the normal. On the
        // floor (4, -3, 1) becomes (3.2, -2.4, 0.8) and is mirrored to (3.2, 2.4, 0.8).
        const Vector3f w = velocities[i] * 0.8f;
        const Vector3f expected = w - hit.normal * (2.0f * Dot(w, hit.normal));
        const Particle& p = emitter.GetParticles()[size_t(i)];
        EXPECT_NEAR(Magnitude(p.velocity - expected), 0.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(p.position - (hit.point + hit.normal * (0.51f * 0.2f))), 0.0f, 1e-5f);
    }
}

TEST_F(LegacyColliderTest, EnergyLossKillsAndTheSwappedParticleIsTestedToo)
{
    WorldParticleCollider* collider = nullptr;
    ParticleEmitter& emitter = CollidingEmitter(collider);
    collider->SetCollisionEnergyLoss(1.0f);
    Add(emitter, Vector3f(0, 0.1f, 0), Vector3f(0, -10, 0), 0.4f, 1.0f);
    Add(emitter, Vector3f(5, 5, 5), Vector3f::zero, 0.4f, 3.0f);
    Add(emitter, Vector3f(2, 0.1f, 0), Vector3f(0, -10, 0), 0.4f, 3.0f);
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    ASSERT_EQ(emitter.GetParticleCount(), 2u);
    // The first particle loses its whole energy of 1 and the third is moved into its slot. The
    // pass has to look at that slot again: two rays show that both falling particles were tested.
    EXPECT_EQ(world.rays.size(), 2u) << "the resting particle is not tested";
    const Particle& moved = emitter.GetParticles()[0];
    EXPECT_NEAR(moved.position.x, 2.0f, 1e-6f);
    EXPECT_NEAR(moved.velocity.y, 5.0f, 1e-5f);
    // One loss of 1 from 3: the moved particle was hit once, not twice.
    EXPECT_NEAR(moved.energy, 2.0f, 1e-6f);
}

TEST_F(LegacyColliderTest, TheKillSpeedIsComparedAsSquares)
{
    for (const auto& [speed, survives] : {std::pair{1.9f, false}, std::pair{2.0f, true}})
    {
        WorldParticleCollider* collider = nullptr;
        ParticleEmitter& emitter = CollidingEmitter(collider);
        // A negative limit works like a positive one because only its square is used. 1.9 * 1.9 =
        // 3.61 is below 4 and kills, while 2 * 2 = 4 is not below it and survives.
        collider->SetMinKillVelocity(-2.0f);
        // With no loss in the bounce, the speed being compared is the one the particle was given.
        collider->SetBounceFactor(1.0f);
        Add(emitter, Vector3f(0, 0.05f, 0), Vector3f(0, -speed, 0));
        AdvanceFrame(20);
        UpdateAllParticleEmitters();
        EXPECT_EQ(emitter.GetParticleCount(), survives ? 1u : 0u) << speed;
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

TEST_F(LegacyColliderTest, AnEmptyMaskOrNoPhysicsHitsNothing)
{
    WorldParticleCollider* collider = nullptr;
    ParticleEmitter& emitter = CollidingEmitter(collider);
    collider->SetCollidesWith(0);
    Add(emitter, Vector3f(0, 0.1f, 0), Vector3f(0, -10, 0));
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f(0, -10, 0));
    // The ray is still cast with an empty mask; it is the query that rejects the plane.
    EXPECT_EQ(world.rays.size(), 1u);
    // The floor's layer is allowed again, so the missing interface is the only reason left for not
    // bouncing.
    collider->SetCollidesWith(1u << 3);
    SetPhysicsQueryInterface(nullptr);
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f(0, -10, 0));
    SetPhysicsQueryInterface(&PlaneWorld::s_Interface);
}

TEST_F(LegacyColliderTest, LocalSpaceBouncesAsWorldSpace)
{
    // An eighth of a turn about y, together with the offset origin, makes local and world numbers
    // differ, so a skipped conversion cannot pass unnoticed.
    const Quaternionf turn(0.0f, 0.38268343f, 0.0f, 0.92387953f);
    const Vector3f origin(3, 1, -2);
    const Vector3f worldPosition(4, 0.1f, 0), worldVelocity(2, -10, 1);
    Particle results[2];
    for (const bool local : {false, true})
    {
        WorldParticleCollider* collider = nullptr;
        ParticleEmitter& emitter = CollidingEmitter(collider);
        Transform& transform = *emitter.GetGameObject().QueryTransform();
        transform.SetPosition(origin);
        transform.SetRotation(turn);
        emitter.SetUseWorldSpace(!local);
        // The velocity is converted as a direction, so the object's position does not enter into
        // it.
        if (local)
            Add(emitter, transform.InverseTransformPoint(worldPosition), transform.InverseTransformDirection(worldVelocity));
        else
            Add(emitter, worldPosition, worldVelocity);
        AdvanceFrame(20);
        UpdateAllParticleEmitters();
        ASSERT_EQ(emitter.GetParticleCount(), 1u);
        // A copy, because it is converted back to world space and outlives the emitter destroyed
        // at the end of the pass.
        Particle p = emitter.GetParticles()[0];
        if (local)
        {
            p.position = transform.TransformPoint(p.position);
            p.velocity = transform.TransformDirection(p.velocity);
        }
        results[local ? 1 : 0] = p;
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
    EXPECT_NEAR(Magnitude(results[0].position - results[1].position), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(results[0].velocity - results[1].velocity), 0.0f, 1e-5f);
    // Without this check two particles that both missed the floor would also agree.
    EXPECT_NEAR(results[0].velocity.y, 5.0f, 1e-5f);
}

TEST_F(LegacyColliderTest, OneCollisionSendsTwoMessagesInOrder)
{
    GetMessageHandlerTable().RegisterHandler(&ParticleAnimator::s_TypeRecord, kOnParticleCollisionMessage, &RecordCollisionMessage,
                                             &GameObject::s_TypeRecord);
    // Rebuilt after each change of the handlers, here and when the handler is taken out at the
    // end.
    GetMessageHandlerTable().BuildMessageMask();
    WorldParticleCollider* collider = nullptr;
    // The animator is the component that receives the message on the particles' side.
    ParticleEmitter& emitter = CollidingEmitter(collider, true);
    collider->SetSendCollisionMessage(true);
    Add(emitter, Vector3f(0, 0.1f, 0), Vector3f(0, -10, 0));
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    // The IDs are read while the objects exist; the second half looks the destroyed one up by this
    // value.
    const InstanceID particles = emitter.GetGameObject().GetInstanceID(), floor = m_Floor->GetInstanceID();
    // The particles' object is told about the floor first, then the floor's object about the
    // particles.
    EXPECT_EQ(s_MessageLog.received, (std::vector<std::pair<InstanceID, InstanceID>>{{particles, floor}, {floor, particles}}));

    // A handler destroying the emitter ends the pass before the next particle.
    s_MessageLog = {};
    // Removes the particle that bounced in the first half, so the new ones start at index 0.
    emitter.ClearParticles();
    for (int i = 0; i < 3; ++i)
        Add(emitter, Vector3f(float(i), 0.1f, 0), Vector3f(0, -10, 0));
    s_MessageLog.destroyOnMessage = emitter.GetGameObject().GetInstanceID();
    const size_t raysBefore = world.rays.size();
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    EXPECT_EQ(FindInInstanceIDMap(particles, true), nullptr);
    EXPECT_EQ(world.rays.size(), raysBefore + 1);
    // The message to the floor is dropped too, since the emitter's object was destroyed during the
    // first one. The emitter reference must not be used from here on.
    EXPECT_EQ(s_MessageLog.received.size(), 1u);
    GetMessageHandlerTable().RegisterHandler(&ParticleAnimator::s_TypeRecord, kOnParticleCollisionMessage, nullptr, nullptr);
    GetMessageHandlerTable().BuildMessageMask();
}

TEST_F(LegacyColliderTest, TheStoredFormIsTheLayoutWrittenByHand)
{
    WorldParticleCollider* collider = test::ProduceForTest<WorldParticleCollider>();
    collider->Reset();
    EXPECT_EQ(collider->GetBounceFactor(), 0.5f);
    EXPECT_EQ(collider->GetCollidesWith(), 0xFFFFFFFFu);
    collider->SetBounceFactor(0.25f);
    collider->SetCollisionEnergyLoss(1.5f);
    collider->SetCollidesWith(0x30u);
    collider->SetSendCollisionMessage(true);
    collider->SetMinKillVelocity(3.0f);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*collider);
    // The table follows the setter calls above; a change to a value, the field order or the
    // alignment has to be made here as well.
    const uint8_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0xC0, 0x3F,
                                0x30, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x40, 0x40};
    // Has to stop the test on a mismatch, because std::equal below reads as many bytes from the
    // table as were written.
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected));
    TypeTree tree;
    test::BuildObjectTypeTree(*collider, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(tree.Root().Node().version, 1);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name == "m_CollidesWith")
        {
            EXPECT_EQ(rows[i].type, "BitField");
            ASSERT_LT(i + 1, rows.size());
            // The flattened tree lists a node directly before its children, so the bits are the
            // next row.
            EXPECT_EQ(rows[i + 1].name, "m_Bits");
            EXPECT_EQ(rows[i + 1].metaFlags, 0x400001u);
        }
    Object::Delete(collider);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
