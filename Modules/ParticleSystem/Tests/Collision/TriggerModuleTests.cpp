// The trigger module: its rows as a table in 3D and 2D against recording trigger queries (a
// particle is inside when its movement ends at x > 0), the choice of collider from a slot's game
// object, the stored form's limits and animated rows, and one pass against a real box collider.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Collision/TriggerModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Modules/ParticleSystem/Tests/Support/PhysicsTestScopes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the recording queries saw of the module's passes. The call counts add up until the record
// is replaced with a fresh TriggerCalls, while the colliders, radius and groups hold just the
// latest call. The groups are copied after the inside lanes are filled in, so a test can still
// read the answers once the pass has returned.
struct TriggerCalls
{
    int calls3D = 0;
    int calls2D = 0;
    std::vector<Component*> colliders;
    // Taken from the first lane of the first packet, which is enough for the tests that read it,
    // as they run a single particle.
    float radius = 0.0f;
    // The packets of the last call, as answered.
    std::vector<ParticleTriggerGroup> groups;
};

// The queries are plain function pointers with no context argument, so they reach the record
// through this one static. It outlives each test, and nothing guards it against several threads:
// the test that updates in jobs leaves the recording queries out.
TriggerCalls& Calls()
{
    static TriggerCalls calls;
    return calls;
}

void MarkInside(ParticleTriggerGroup* groups, size_t count)
{
    for (size_t g = 0; g < count; ++g)
        for (int lane = 0; lane < 4; ++lane)
            groups[g].inside[lane] |= groups[g].segments.endX[lane] > 0.0f ? 1 : 0;
    // A call with no packets has no first lane to read.
    if (count > 0)
        Calls().radius = groups[0].segments.radius[0];
    Calls().groups.assign(groups, groups + count);
}

void Trigger3D(ParticleTriggerGroup* groups, size_t count, Component* const* colliders, size_t colliderCount)
{
    ++Calls().calls3D;
    Calls().colliders.assign(colliders, colliders + colliderCount);
    MarkInside(groups, count);
}

// The 2D entry passes its arguments as one untyped record, so the cast must name the very struct
// the module fills in. Past that it does the same as the 3D query.
void Trigger2D(const void* argumentsRecord)
{
    const ParticleTriggerArguments& arguments = *static_cast<const ParticleTriggerArguments*>(argumentsRecord);
    ++Calls().calls2D;
    Calls().colliders.assign(arguments.colliders, arguments.colliders + arguments.colliderCount);
    MarkInside(arguments.groups, arguments.groupCount);
}

// The recording trigger queries of both worlds, and a 3D physics manager for the colliders.
class TriggerWorld
{
public:
    // With recording false no interface is replaced, and the module's queries go to the real
    // physics worlds.
    explicit TriggerWorld(bool recording = true)
    {
        // The record is shared by the whole test program, so what an earlier test left in it has
        // to go before this one counts.
        Calls() = TriggerCalls();
        if (recording)
        {
            // Just the trigger entry of each interface is filled in; the rows run against these
            // interfaces need no other query.
            PhysicsQueryModuleInterface record3D;
            Physics2DModuleInterface record2D;
            record3D.TestParticlesAgainstColliders = &Trigger3D;
            record2D.ParticleTriggerTest = &Trigger2D;
            m_Interfaces.Use3D(record3D);
            m_Interfaces.Use2D(record2D);
        }
        EXPECT_TRUE(m_Manager.Made());
    }
    // The body of a destructor runs before the members are destroyed, so the colliders go while
    // the physics manager and the interfaces they were made under are still there.
    ~TriggerWorld()
    {
        for (GameObject* object : m_Objects)
            DestroyObjectImmediate(object);
    }
    TriggerWorld(const TriggerWorld&) = delete;
    TriggerWorld& operator=(const TriggerWorld&) = delete;

    // Builds a game object with a Transform and one or two components given by type name. The name
    // list ends at the first null, so leaving out the second name ends it early. The world keeps
    // the object and destroys it at the end of the test.
    GameObject& Make(const char* first, const char* second = nullptr)
    {
        GameObject* object = CreateGameObject("TriggerVolume", "Transform", first, second, nullptr);
        EXPECT_NE(object, nullptr);
        m_Objects.push_back(object);
        return *object;
    }

private:
    test::ScopedPhysicsInterfaces m_Interfaces;
    test::ScopedPhysicsManager m_Manager;
    std::vector<GameObject*> m_Objects;
};

// A world-space system of particles at the given x moving +1 a step (dt 1), size 1.
struct TriggerRow
{
    test::ModuleTestSystem system;

    explicit TriggerRow(const std::vector<float>& xs)
    {
        // In world space the positions go to the query untransformed, so the x a test gives is the
        // x the query sees.
        system.Settings().moveWithTransform = kParticleSimulationWorld;
        system.Resize(xs.size());
        ParticleStore& store = system.Store();
        // The columns are filled up to a multiple of four, as particles are handled four to a
        // packet. Five values give (5 + 3) & ~3 = 8 entries, and entries 5 to 7 repeat the last
        // value given.
        for (size_t i = 0; i < ((xs.size() + 3) & ~size_t(3)); ++i)
        {
            store.Floats(kParticlePositionX)[i] = xs[std::min(i, xs.size() - 1)];
            // Over a step of 1 this makes the sweep run from x - 1 to x.
            store.Floats(kParticleVelocityX)[i] = 1.0f;
            store.Floats(kParticleStartSizeX)[i] = 1.0f;
            // Well short of 100, the age a killed particle is given, so a test can tell from the
            // age alone whether a particle was killed.
            store.Floats(kParticleAgePercent)[i] = 10.0f;
        }
        // The module is off by default.
        Trigger().enabled = true;
    }
    TriggerModule& Trigger() { return system.Modules().trigger; }
    // Runs the trigger module alone, from particle 0 with a step of 1. It does not move the
    // particles: the module looks back along the velocity from where they already are, so a test
    // that wants motion calls Move first.
    void Pass()
    {
        ParticleSystemUpdateData update(system.System());
        Trigger().Update(update, system.Store(), 0, ParticleStepLengths::Splat(1.0f));
    }
    // Moves every particle one step on.
    void Move()
    {
        ParticleStore& store = system.Store();
        for (size_t i = 0; i < store.GetCount(); ++i)
            store.Floats(kParticlePositionX)[i] += 1.0f;
    }
    // Returns a copy, so the result stays valid after ClearLists.
    std::vector<int32_t> List(ParticleTriggerList list) { return std::vector<int32_t>(system.Store().TriggerList(list).begin(), system.Store().TriggerList(list).end()); }
    // Stands in for the emptying a full frame does after its message. Tests that compare lists
    // over several passes call it after each pass, so that each comparison sees the entries of one
    // pass.
    void ClearLists()
    {
        for (int list = 0; list < kParticleTriggerListCount; ++list)
            system.Store().TriggerList(static_cast<ParticleTriggerList>(list)).resize_uninitialized(0);
    }
    float Age(size_t i) { return system.Store().Floats(kParticleAgePercent)[i]; }
};

TEST(TriggerModule, TheActionRowsInBothWorlds)
{
    for (const char* colliderType : {"BoxCollider", "BoxCollider2D"})
    {
        SCOPED_TRACE(colliderType);
        const bool is2D = std::string(colliderType) == "BoxCollider2D";
        // Defaults: the particles that touch die in that pass; the others are left.
        {
            TriggerWorld world;
            GameObject& volume = world.Make(colliderType);
            // The ends at 0.5 and 3.0 are above 0, so particles 1 and 3 are inside and go to age
            // 100; the other three keep 10.
            TriggerRow row({-2.0f, 0.5f, -0.5f, 3.0f, -4.0f});
            row.Trigger().collisionShapes[0] = volume.FindComponentOfType(FindTypeByName(colliderType));
            row.Pass();
            EXPECT_EQ(Calls().calls3D, is2D ? 0 : 1);
            EXPECT_EQ(Calls().calls2D, is2D ? 1 : 0);
            const float ages[] = {10.0f, 100.0f, 10.0f, 100.0f, 10.0f};
            for (size_t i = 0; i < 5; ++i)
                EXPECT_EQ(row.Age(i), ages[i]) << i;
            // At the defaults no inside state is carried over to the next pass.
            EXPECT_FALSE(row.system.Store().hasTriggerBits);
        }
        // Reports: inside and outside in index order, enter once over three steps.
        {
            TriggerWorld world;
            GameObject& volume = world.Make(colliderType);
            TriggerRow row({-1.5f, -0.5f, -3.5f});
            TriggerModule& trigger = row.Trigger();
            // Slot 2 with slots 0 and 1 empty: a collider need not be in the first slot to be
            // found.
            trigger.collisionShapes[2] = volume.FindComponentOfType(FindTypeByName(colliderType));
            trigger.inside = kParticleTriggerCallback;
            trigger.outside = kParticleTriggerCallback;
            trigger.enter = kParticleTriggerCallback;
            // After each move the ends are -0.5, 0.5, -2.5, then 0.5, 1.5, -1.5, then 1.5, 2.5,
            // -0.5. Particle 1 enters in the first step and particle 0 in the second; in the third
            // both are still inside, so nothing enters. Particle 2 stays outside throughout.
            const std::vector<std::vector<int32_t>> entered = {{1}, {0}, {}};
            const std::vector<std::vector<int32_t>> inside = {{1}, {0, 1}, {0, 1}};
            const std::vector<std::vector<int32_t>> outside = {{0, 2}, {2}, {2}};
            for (size_t step = 0; step < 3; ++step)
            {
                SCOPED_TRACE(step);
                row.Move();
                row.Pass();
                EXPECT_EQ(row.List(kParticleTriggerEnter), entered[step]);
                EXPECT_EQ(row.List(kParticleTriggerInside), inside[step]);
                EXPECT_EQ(row.List(kParticleTriggerOutside), outside[step]);
                row.ClearLists();
            }
            // Reporting a particle leaves its age alone.
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(row.Age(i), 10.0f);
        }
        // Exit 1: once the slot is cleared, the particles that were inside die in the next pass.
        {
            TriggerWorld world;
            GameObject& volume = world.Make(colliderType);
            TriggerRow row({0.5f, -0.5f});
            TriggerModule& trigger = row.Trigger();
            trigger.collisionShapes[0] = volume.FindComponentOfType(FindTypeByName(colliderType));
            // The default would kill particle 0 in the first pass. Ignoring it keeps it alive with
            // its inside bit set, and that bit is what the exit action needs in the second pass.
            trigger.inside = kParticleTriggerIgnore;
            trigger.exit = kParticleTriggerKill;
            row.Pass();
            EXPECT_TRUE(row.system.Store().GetTriggerInsideBit(0));
            EXPECT_EQ(row.Age(0), 10.0f);
            // With no collider left every particle counts as not inside. Particle 0 had its bit
            // set, so it exits and is killed; particle 1 was never inside, so it has nothing to
            // exit from.
            trigger.collisionShapes[0] = PPtr<Component>();
            row.Pass();
            EXPECT_EQ(row.Age(0), 100.0f);
            EXPECT_EQ(row.Age(1), 10.0f);
            EXPECT_FALSE(row.system.Store().GetTriggerInsideBit(0));
        }
    }
}

// With all slots empty the outside action does not run and no query is made, though both particles
// are outside of everything. The exit action differs: it still runs after the slot is cleared, as
// the exit rows above show.
TEST(TriggerModule, OutsideKillsNothingWithoutACollider)
{
    TriggerWorld world;
    TriggerRow row({-1.0f, 2.0f});
    row.Trigger().inside = kParticleTriggerIgnore;
    row.Trigger().outside = kParticleTriggerKill;
    row.Pass();
    EXPECT_EQ(row.Age(0), 10.0f);
    EXPECT_EQ(row.Age(1), 10.0f);
    EXPECT_EQ(Calls().calls3D + Calls().calls2D, 0);
}

TEST(TriggerModule, TheSlotsGameObjectGivesItsFirstCollider)
{
    TriggerWorld world;
    // A slot naming the Transform of a game object with a box collider uses the box.
    GameObject& box = world.Make("BoxCollider");
    // Component order decides between the worlds. Adding refuses a 3D collider beside a 2D one
    // (and the other way round), as loaded data need not: the second goes on unchecked.
    GameObject& flatFirst = world.Make("BoxCollider2D");
    ASSERT_NE(AddComponentUnchecked(flatFirst, FindTypeByName("BoxCollider")), nullptr);
    GameObject& boxFirst = world.Make("BoxCollider");
    ASSERT_NE(AddComponentUnchecked(boxFirst, FindTypeByName("BoxCollider2D")), nullptr);
    for (const GameObject* both : {&flatFirst, &boxFirst})
    {
        // The Transform and the two colliders. Both must really be there, or the cases below would
        // not show that component order makes the choice.
        ASSERT_EQ(both->GetComponentCount(), 3);
        EXPECT_NE(both->FindComponentOfType(FindTypeByName("BoxCollider")), nullptr);
        EXPECT_NE(both->FindComponentOfType(FindTypeByName("BoxCollider2D")), nullptr);
    }
    struct SlotCase
    {
        GameObject* object;
        const char* expected;
    };
    const SlotCase cases[] = {{&box, "BoxCollider"}, {&flatFirst, "BoxCollider2D"}, {&boxFirst, "BoxCollider"}};
    for (const SlotCase& c : cases)
    {
        SCOPED_TRACE(c.expected);
        TriggerRow row({1.0f});
        // The slot holds the Transform, not a collider, so the module has to look through the
        // components of its game object. The one collider it picks also decides which world is
        // asked, and the other world gets no call.
        row.Trigger().collisionShapes[4] = c.object->QueryTransform();
        row.Pass();
        ASSERT_EQ(Calls().colliders.size(), 1u);
        EXPECT_EQ(Calls().colliders[0], c.object->FindComponentOfType(FindTypeByName(c.expected)));
        const bool is2D = std::string(c.expected) == "BoxCollider2D";
        EXPECT_EQ(Calls().calls2D, is2D ? 1 : 0);
        EXPECT_EQ(Calls().calls3D, is2D ? 0 : 1);
        // The counts add up, so without this the third case would find two 3D calls and one 2D
        // call where it expects one and none.
        Calls() = TriggerCalls();
    }
    // The radius is half the size times the scale.
    TriggerRow row({1.0f});
    row.Trigger().collisionShapes[0] = box.QueryTransform();
    row.Trigger().radiusScale = 3.0f;
    row.Pass();
    EXPECT_EQ(Calls().radius, 1.5f);
}

TEST(TriggerModule, LimitsAndAnimatedRows)
{
    test::ModuleTestSystem system;
    TriggerModule& trigger = system.Modules().trigger;
    EXPECT_FALSE(trigger.enabled);
    EXPECT_EQ(trigger.inside, kParticleTriggerKill);
    EXPECT_EQ(trigger.outside, kParticleTriggerIgnore);
    EXPECT_EQ(trigger.radiusScale, 1.0f);
    // One value above the range, one below, one at its upper end and another above: 7 and 9 come
    // down to 2, -3 goes up to 0, and 2 stays.
    trigger.inside = 7;
    trigger.outside = -3;
    trigger.enter = 2;
    trigger.exit = 9;
    trigger.radiusScale = -1.0f;
    trigger.ClampSettings();
    EXPECT_EQ(trigger.inside, 2);
    EXPECT_EQ(trigger.outside, 0);
    EXPECT_EQ(trigger.enter, 2);
    EXPECT_EQ(trigger.exit, 2);
    EXPECT_EQ(trigger.radiusScale, 0.0001f);
    EXPECT_STREQ(TriggerModule::kAnimatedProperties[0].path, "TriggerModule.enabled");
    EXPECT_STREQ(TriggerModule::kAnimatedProperties[1].path, "TriggerModule.radiusScale");
    // The enabled flag is animated as a float: a value very near zero is off, and one clearly away
    // from it is on, whatever its sign. So 0.0005 turns it off and -0.5 turns it on.
    trigger.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(trigger.enabled);
    trigger.SetAnimatedProperty(0, -0.5f);
    EXPECT_TRUE(trigger.enabled);
    // The lower limit also holds for animated values, with no call to ClampSettings: 0.00001 is
    // stored as 0.0001.
    trigger.SetAnimatedProperty(1, 0.00001f);
    EXPECT_EQ(trigger.GetAnimatedProperty(1), 0.0001f);
    trigger.SetAnimatedProperty(1, 2.5f);
    EXPECT_EQ(trigger.GetAnimatedProperty(1), 2.5f);
    // Index 2 is past the two animated properties and reads as 0.
    EXPECT_EQ(trigger.GetAnimatedProperty(2), 0.0f);
}

// The stored form read from bytes written by hand: six collider references, the four actions
// and the radius scale, the actions clamped to 0..2 and the scale raised to 0.0001 (a NaN
// too); written back at the same size.
TEST(TriggerModule, TheStoredFormReadsTheBytesByHandWithItsClamps)
{
    struct Row
    {
        int32_t actions[4];
        float radiusScale;
        int32_t expected[4];
        float expectedScale;
    };
    // The first row breaks both limits of the actions and the lower one of the scale. The second
    // has a NaN scale, which compares false with everything, so a check that only asks whether the
    // scale is below the limit would let it through. The third is in range and must come back
    // unchanged.
    const Row rows[] = {
        {{7, -3, 2, 9}, -1.0f, {2, 0, 2, 2}, 0.0001f},
        {{1, 0, 1, 1}, std::numeric_limits<float>::quiet_NaN(), {1, 0, 1, 1}, 0.0001f},
        {{0, 2, 0, 1}, 2.5f, {0, 2, 0, 1}, 2.5f},
    };
    for (const Row& row : rows)
    {
        test::HandWrittenBytes bytes;
        // The enabled flag takes one byte, and the references start at the next aligned position.
        bytes.UInt8(1).Align();
        // Each empty reference is a 32-bit and a 64-bit zero, so the six slots take 72 bytes.
        for (int slot = 0; slot < 6; ++slot)
            bytes.Int32(0).Int64(0);
        for (int32_t action : row.actions)
            bytes.Int32(action);
        bytes.Float(row.radiusScale);
        // A new module for each row, so that no value can be left over from the row before.
        TriggerModule module(kMemParticles);
        ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
        EXPECT_TRUE(module.enabled);
        const int32_t read[4] = {module.inside, module.outside, module.enter, module.exit};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(read[k], row.expected[k]) << row.actions[k];
        EXPECT_EQ(module.radiusScale, row.expectedScale) << row.radiusScale;
        EXPECT_EQ(test::WriteValueBytes(module).size(), bytes.Size());
    }
}

// The trigger's packets: each particle swept back over its velocity and module velocity (the
// speed modifier does not apply here), the radius half its size times the scale, both points in
// world space for a local system; the last packet's spare lanes repeat its first column under
// the particle count.
TEST(TriggerModule, PacketsSweepBackWithoutTheSpeedModifierInWorldSpace)
{
    TriggerWorld world;
    GameObject& volume = world.Make("BoxCollider");
    TriggerRow row({0.5f, 1.5f, -0.5f, 2.0f, 3.0f});
    ParticleStore& store = row.system.Store();
    store.EnableSpeedModifier();
    // Eight entries for five particles, so both packets are filled. Most columns differ from entry
    // to entry, which would show up a lane read from the wrong particle.
    for (size_t i = 0; i < 8; ++i)
    {
        // Has to leave the result alone. Particle 0 ends at x = 0.5 and starts at 0.5 - 1 * 0.25 =
        // 0.25; with the modifier applied it would start at 0.5 - 3 * 0.25 = -0.25.
        store.Floats(kParticleSpeedModifier)[i] = 3.0f;
        store.Floats(kParticlePositionY)[i] = 0.1f * static_cast<float>(i);
        store.Floats(kParticleVelocityZ)[i] = -2.0f;
        store.Floats(kParticleModuleVelocityY)[i] = 0.5f * static_cast<float>(i);
        store.Floats(kParticleStartSizeX)[i] = 0.2f + 0.1f * static_cast<float>(i);
    }
    // TriggerRow set the system to world space. In local space the module has to take both ends of
    // the sweep through the matrix below, whose rotation and uneven scale would show a missing or
    // partial transform.
    row.system.Settings().moveWithTransform = kParticleSimulationLocal;
    Matrix4x4f localToWorld;
    localToWorld.SetTRS(Vector3f(1.0f, -2.0f, 0.5f), Normalize(Quaternionf(0.1f, 0.4f, -0.2f, 1.0f)), Vector3f(2.0f, 1.0f, 0.5f));
    row.system.State().localToWorld = localToWorld;
    TriggerModule& trigger = row.Trigger();
    trigger.collisionShapes[0] = volume.QueryTransform();
    trigger.radiusScale = 2.0f;
    constexpr float kDt = 0.25f;
    ParticleSystemUpdateData update(row.system.System());
    trigger.Update(update, store, 0, ParticleStepLengths::Splat(kDt));
    ASSERT_EQ(Calls().groups.size(), 2u);
    for (size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        const ParticleSegmentGroup& lanes = Calls().groups[k / 4].segments;
        const size_t lane = k % 4;
        // Lanes 5 to 7 belong to no particle and repeat particle 4, the first column of the second
        // packet. Their index is 5, the particle count, which no real particle has.
        const size_t i = k < 5 ? k : 4;
        const Vector3f p(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]);
        const Vector3f v(store.Floats(kParticleVelocityX)[i], store.Floats(kParticleVelocityY)[i] + store.Floats(kParticleModuleVelocityY)[i],
                         store.Floats(kParticleVelocityZ)[i]);
        const Vector3f start = localToWorld.MultiplyPoint3(p - v * kDt);
        const Vector3f end = localToWorld.MultiplyPoint3(p);
        EXPECT_EQ(lanes.index[lane], static_cast<int32_t>(k < 5 ? k : 5));
        EXPECT_NEAR(lanes.startX[lane], start.x, 1e-5f);
        EXPECT_NEAR(lanes.startY[lane], start.y, 1e-5f);
        EXPECT_NEAR(lanes.startZ[lane], start.z, 1e-5f);
        EXPECT_NEAR(lanes.endX[lane], end.x, 1e-5f);
        EXPECT_NEAR(lanes.endY[lane], end.y, 1e-5f);
        EXPECT_NEAR(lanes.endZ[lane], end.z, 1e-5f);
        // The radius is not scaled by the matrix: particle 0 has 0.2 * 0.5 * 2 = 0.2, although the
        // transform doubles x.
        EXPECT_FLOAT_EQ(lanes.radius[lane], store.Floats(kParticleStartSizeX)[i] * 0.5f * 2.0f);
    }
}

// The real worlds: a particle stopping a little short of a box, its sphere reaching into it, is
// inside in 3D; in 2D only the point's path counts, whatever the radius.
TEST(TriggerModule, TheRadiusReachesIn3DButNotIn2D)
{
    for (const char* colliderType : {"BoxCollider", "BoxCollider2D"})
    {
        SCOPED_TRACE(colliderType);
        TriggerWorld world(false);
        GameObject& volume = world.Make(colliderType);
        volume.QueryTransform()->SetLocalPositionRotationScale(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(2.0f, 2.0f, 2.0f));
        // The box was moved after its collider was made, so the physics world has to take over the
        // new transform before it is queried. An interface or entry that is not there is passed
        // over.
        if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
        if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
        // From x = 2 to 3, radius 1.25: the sphere reaches x = 4.25, past the box's face at 4.
        TriggerRow row({3.0f, 0.0f});
        row.Trigger().collisionShapes[0] = volume.QueryTransform();
        row.Trigger().radiusScale = 2.5f;
        row.Pass();
        const bool is2D = std::string(colliderType) == "BoxCollider2D";
        // In 2D the path from x = 2 to 3 ends short of the face at 4, so the particle lives. The
        // second particle sweeps from -1 to 0, and even with its radius it reaches only 1.25, so
        // it is missed in both worlds.
        EXPECT_EQ(row.Age(0), is2D ? 10.0f : 100.0f);
        EXPECT_EQ(row.Age(1), 10.0f);
    }
}

// Puts a space before each index, so an empty list gives empty text. The model's lines are
// compared as whole strings, so this spacing is part of the format.
std::string IndexText(const std::vector<int32_t>& indices)
{
    std::string text;
    for (int32_t index : indices)
        text += " " + std::to_string(index);
    return text;
}

// Sixty passes of random actions over thirteen particles that wander in and out of the volume,
// the slot now and then cleared, against the NumPy model of the pass (Tests/Fixtures/
// TriggerReference.py) given the inside bits the query answered (the recording one's, and the
// real worlds' against a box): after every pass the four lists, the particles killed and the
// inside state kept, in 3D and 2D.
// The real worlds' trigger queries, their answers recorded as the recording ones record theirs.
const PhysicsQueryModuleInterface* s_RealTrigger3D = nullptr;
const Physics2DModuleInterface* s_RealTrigger2D = nullptr;
// Asks the real world first and copies the packets after, as the inside bits are only there once
// it has answered.
void RealTrigger3D(ParticleTriggerGroup* groups, size_t count, Component* const* colliders, size_t colliderCount)
{
    ++Calls().calls3D;
    s_RealTrigger3D->TestParticlesAgainstColliders(groups, count, colliders, colliderCount);
    Calls().groups.assign(groups, groups + count);
}
void RealTrigger2D(const void* argumentsRecord)
{
    const ParticleTriggerArguments& arguments = *static_cast<const ParticleTriggerArguments*>(argumentsRecord);
    ++Calls().calls2D;
    s_RealTrigger2D->ParticleTriggerTest(argumentsRecord);
    Calls().groups.assign(arguments.groups, arguments.groups + arguments.groupCount);
}

void ExpectPassesFollowTheModel(const char* colliderType, bool real)
{
    {
        SCOPED_TRACE(testing::Message() << colliderType << (real ? ", the real world" : ", recorded"));
        constexpr size_t kCount = 13;
        constexpr int kPasses = 60;
        // Either the recording queries answer, or the real ones do through the wrappers set below.
        TriggerWorld world(!real);
        GameObject& volume = world.Make(colliderType);
        // The real worlds: a box over x in [-1, 1] that the particles' sweeps (x - 1 to x, radius
        // 0.5 in 3D) meet or miss.
        PhysicsQueryModuleInterface wrapped3D;
        Physics2DModuleInterface wrapped2D;
        if (real)
        {
            volume.QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(2.0f, 2.0f, 2.0f));
            if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
                physics->SyncTransforms();
            if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
                physics->SyncTransforms();
            // Fetched before the wrappers are set. Fetched after, these pointers would name the
            // wrappers, and each wrapper would call itself without end.
            s_RealTrigger3D = GetPhysicsQueryInterface();
            s_RealTrigger2D = GetPhysics2DInterface();
            ASSERT_NE(s_RealTrigger3D, nullptr);
            ASSERT_NE(s_RealTrigger2D, nullptr);
            // The whole interface is copied and a single entry replaced, so every other query
            // still goes to the real world.
            wrapped3D = *s_RealTrigger3D;
            wrapped3D.TestParticlesAgainstColliders = &RealTrigger3D;
            wrapped2D = *s_RealTrigger2D;
            wrapped2D.ParticleTriggerTest = &RealTrigger2D;
            // The wrappers are locals of this function, so the real interfaces have to be put back
            // before it returns. The assertions above can leave early, but they come before this
            // point.
            SetPhysicsQueryInterface(&wrapped3D);
            SetPhysics2DInterface(&wrapped2D);
        }
        TriggerRow row(std::vector<float>(kCount, 0.0f));
        TriggerModule& trigger = row.Trigger();
        ParticleStore& store = row.system.Store();
        // A fixed seed, and plain remainders in place of the library's distributions, whose
        // results may differ between standard libraries: the same passes run everywhere.
        std::mt19937 random(125u);
        std::string input = "count " + std::to_string(kCount) + "\n";
        std::vector<std::string> engine;
        int answeredInside = 0;
        int answeredOutside = 0;
        for (int pass = 0; pass < kPasses; ++pass)
        {
            int32_t* actions[4] = {&trigger.inside, &trigger.outside, &trigger.enter, &trigger.exit};
            for (int32_t* action : actions)
                *action = static_cast<int32_t>(random() % 3);
            // Now and then all four do nothing.
            if (random() % 9 == 0)
                for (int32_t* action : actions)
                    *action = 0;
            const bool slot = random() % 5 != 0;
            trigger.collisionShapes[1] = slot ? PPtr<Component>(volume.QueryTransform()) : PPtr<Component>();
            for (size_t i = 0; i < kCount; ++i)
            {
                // Gives x from -2.5 to 3.5 in whole steps, so never exactly 0, the limit of the
                // recording query. The remainder is unsigned, so it is cast before 3 is taken off;
                // otherwise small values would wrap round.
                store.Floats(kParticlePositionX)[i] = static_cast<float>(static_cast<int>(random() % 7) - 3) + 0.5f;
                // Ages are reset for each pass, so an age other than 10 afterwards means the
                // particle was killed in this pass.
                store.Floats(kParticleAgePercent)[i] = 10.0f;
            }
            // With a fresh record, empty groups after the pass mean that no query was made in it.
            Calls() = TriggerCalls();
            row.Pass();
            input += "pass " + std::to_string(trigger.inside) + " " + std::to_string(trigger.outside) + " " + std::to_string(trigger.enter) + " " +
                     std::to_string(trigger.exit) + " " + std::to_string(slot ? 1 : 0) + "\n";
            // A pass without a query gets no line of bits. The model is given the answers and does
            // not work them out, so a sweep that just touches the box cannot make the two differ.
            if (!Calls().groups.empty())
            {
                input += "bits";
                for (size_t i = 0; i < kCount; ++i)
                {
                    // Particle 9 is in packet 2, lane 1. Only the lowest bit is the answer.
                    const int32_t bit = Calls().groups[i / 4].inside[i % 4] & 1;
                    (bit != 0 ? answeredInside : answeredOutside) += 1;
                    input += " " + std::to_string(bit);
                }
                input += "\n";
            }
            std::vector<int32_t> killed;
            for (size_t i = 0; i < kCount; ++i)
                if (row.Age(i) != 10.0f)
                {
                    EXPECT_EQ(row.Age(i), 100.0f) << "pass " << pass << ", particle " << i;
                    killed.push_back(static_cast<int32_t>(i));
                }
            // A store that keeps no inside state is written as none, which is not the same as
            // keeping a row of zeros.
            std::string kept = " none";
            if (store.hasTriggerBits)
            {
                kept = " ";
                for (size_t i = 0; i < kCount; ++i)
                    kept += store.GetTriggerInsideBit(i) ? "1" : "0";
            }
            engine.push_back("inside" + IndexText(row.List(kParticleTriggerInside)) + " | outside" + IndexText(row.List(kParticleTriggerOutside)) +
                             " | enter" + IndexText(row.List(kParticleTriggerEnter)) + " | exit" + IndexText(row.List(kParticleTriggerExit)) +
                             " | killed" + IndexText(killed) + " | kept" + kept);
            row.ClearLists();
        }
        if (real)
        {
            // Put back before the model is run and its line count asserted, as a failed assertion
            // returns from the function at once.
            SetPhysicsQueryInterface(s_RealTrigger3D);
            SetPhysics2DInterface(s_RealTrigger2D);
        }
        // If every answer were the same, the comparison with the model would show little, so both
        // kinds have to occur.
        EXPECT_GT(answeredInside, 0) << "some sweeps met the box";
        EXPECT_GT(answeredOutside, 0) << "some missed it";
        // The model runs once over the input of all the passes and has to give one line for each.
        // The inside state goes from pass to pass, so one wrong pass can upset those after it; at
        // most five differences are reported.
        const std::vector<std::string> model = test::RunModelLines("TriggerReference.py", "passes", input);
        ASSERT_EQ(model.size(), engine.size());
        int reported = 0;
        for (size_t pass = 0; pass < engine.size() && reported < 5; ++pass)
            if (engine[pass] != model[pass])
            {
                ++reported;
                ADD_FAILURE() << "pass " << pass << ":\n engine " << engine[pass] << "\n model  " << model[pass];
            }
    }
}

TEST(TriggerModule, PassesFollowTheModelFromTheAnsweredInsideBits)
{
    for (const char* colliderType : {"BoxCollider", "BoxCollider2D"})
        for (const bool real : {false, true})
            ExpectPassesFollowTheModel(colliderType, real);
}

// One pass against the real 3D and 2D worlds: of two particles, the one whose movement ends
// inside a box dies at the defaults.
TEST(TriggerModule, ARealBoxColliderKillsTheParticleInside)
{
    for (const char* colliderType : {"BoxCollider", "BoxCollider2D"})
    {
        SCOPED_TRACE(colliderType);
        TriggerWorld world(false);
        GameObject& volume = world.Make(colliderType);
        volume.QueryTransform()->SetLocalPositionRotationScale(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(2.0f, 2.0f, 2.0f));
        if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
        if (const Physics2DModuleInterface* physics = GetPhysics2DInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
        // The first particle sweeps from 3.5 to 4.5 and ends within the box, which covers x from 4
        // to 6. The second ends at -3, far from it.
        TriggerRow row({4.5f, -3.0f});
        row.Trigger().collisionShapes[0] = volume.QueryTransform();
        row.Pass();
        EXPECT_EQ(row.Age(0), 100.0f);
        EXPECT_EQ(row.Age(1), 10.0f);
    }
}

// Eight systems with world collision at medium quality and triggers update in jobs on eight
// workers against the real 3D world: a floor they fall onto and a trigger box over half of it.
TEST(TriggerModuleFrame, EightSystemsCollideAndTriggerInJobs)
{
    // Made before the scene and so destroyed after it: the systems are gone before the colliders
    // and the physics manager they use.
    TriggerWorld world(false);
    test::ParticleTestScene scene(8);
    GameObject& floor = world.Make("BoxCollider");
    floor.QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, -1.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(40.0f, 1.0f, 40.0f));
    GameObject& volume = world.Make("BoxCollider");
    // Covers x from 0 to 10 and y from -2 to 2. The systems start at x from -4 to 3 and y = 3,
    // above its top, so particles of those on the right fall into it on their way to the floor,
    // whose top is at y = -0.5.
    volume.QueryTransform()->SetLocalPositionRotationScale(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(10.0f, 4.0f, 40.0f));
    if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
        physics->SyncTransforms();
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 8; ++s)
    {
        ParticleSystem& system = scene.AddSystem("Colliding", 349u + static_cast<uint32_t>(s));
        system.GetGameObject().QueryTransform()->SetPosition(Vector3f(static_cast<float>(s) - 4.0f, 3.0f, 0.0f));
        ParticleSystemModules& modules = system.GetModules();
        modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 300.0f);
        modules.collision.enabled = true;
        modules.collision.type = kParticleCollisionWorld;
        // Systems with an even number use medium quality and the others high, so both kinds are
        // updated in the same frames.
        modules.collision.quality = s % 2 == 0 ? kParticleCollisionQualityMedium : kParticleCollisionQualityHigh;
        modules.trigger.enabled = true;
        modules.trigger.collisionShapes[0] = volume.QueryTransform();
        // Reporting and killing are both in use, so the jobs fill the lists and end particles in
        // the same run.
        modules.trigger.inside = kParticleTriggerCallback;
        modules.trigger.exit = kParticleTriggerKill;
        system.Play(false);
        systems.push_back(&system);
    }
    // Twenty frames of 0.05 make one second, in which a rate of 300 emits about 300 particles for
    // each system.
    for (int frame = 0; frame < 20; ++frame)
        scene.Frame(0.05);
    size_t particles = 0;
    for (ParticleSystem* system : systems)
    {
        particles += system->GetParticleCount();
        // The lists were emptied after the message.
        for (int list = 0; list < kParticleTriggerListCount; ++list)
            EXPECT_TRUE(system->GetParticles().TriggerList(static_cast<ParticleTriggerList>(list)).empty());
        system->Stop(kParticleStopEmittingAndClear);
    }
    // Without this check the run would also pass if nothing had been emitted, as the lists would
    // be empty then too.
    EXPECT_GT(particles, 0u);
    // One more frame after the systems were stopped and cleared, to run the update with no
    // particles left.
    scene.Frame(0.05);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
