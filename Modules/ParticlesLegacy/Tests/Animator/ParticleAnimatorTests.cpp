// The animator against the NumPy model of one update repeated (30 updates of 500 particles in
// world and local space with every term on: positions, velocities and sizes within 1e-5
// relative with a 1e-5 floor, colours and counts exactly), and its rules one case at a time.

#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the particle step through whole frames instead of calling the animator directly. A test
// fills an emitter by hand, sets up the animator on the same object, moves the clock with
// AdvanceFrame and lets UpdateAllParticleEmitters do the step, then reads the particles back from
// the emitter. AdvanceFrame takes a frame rate, so AdvanceFrame(20) is a step of 0.05 s, and the
// clock has to move before the update. The autodestruct test uses real emission instead, and the
// stored-form test works on bare animators without a game object.
class LegacyAnimatorTest : public test::LegacyParticleTest
{
protected:
    // An emitter that does not emit, with an animator beside it.
    ParticleEmitter& AnimatedEmitter(ParticleAnimator*& animator)
    {
        GameObject& gameObject = MakeObject("animated", "EllipsoidParticleEmitter", "ParticleAnimator");
        ParticleEmitter& emitter = *gameObject.QueryComponent<ParticleEmitter>();
        // With emission off, the count and the indices depend only on Add and on deaths, so the
        // tests can address particles by index.
        emitter.SetEmit(false);
        animator = gameObject.QueryComponent<ParticleAnimator>();
        return emitter;
    }

    static void Add(ParticleEmitter& emitter, const Vector3f& position, const Vector3f& velocity, float energy, float startEnergy,
                    const ColorRGBA32& color = ColorRGBA32(255, 255, 255, 255))
    {
        // EmitParticle takes no start energy, so it is patched afterwards on the newest particle.
        // This relies on a new particle being appended at the end.
        emitter.EmitParticle(position, velocity, 1.0f, energy, color, 0.0f, 0.0f);
        emitter.GetParticles()[emitter.GetParticleCount() - 1].startEnergy = startEnergy;
    }
};

std::string ColorJson(const ColorRGBA32& c)
{
    // The order r, g, b, a is shared by the particles and the colour keys in the model's input.
    return "[" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + "]";
}

TEST_F(LegacyAnimatorTest, ThirtyUpdatesMatchTheModelInBothSpaces)
{
    for (const bool worldSpace : {true, false})
    {
        SCOPED_TRACE(worldSpace ? "world" : "local");
        // The model has to repeat the random force draw for draw, so each pass starts from
        // reseeded generators, whatever ran before it.
        test::ReseedLegacyGenerators();
        ParticleAnimator* animator = nullptr;
        ParticleEmitter& emitter = AnimatedEmitter(animator);
        emitter.SetUseWorldSpace(worldSpace);
        const Quaternionf rotation(0.2f, 0.5f, -0.1f, 0.83666f);
        const float norm = std::sqrt(0.04f + 0.25f + 0.01f + 0.83666f * 0.83666f);
        // The components are already within rounding of unit length. Dividing by the norm removes
        // the rest, and the same normalised numbers go to the model below.
        const Quaternionf unit(rotation.x / norm, rotation.y / norm, rotation.z / norm, rotation.w / norm);
        emitter.GetGameObject().QueryTransform()->SetRotation(unit);
        // No term is left at a neutral value, so a term that is dropped or applied in the wrong
        // order shows up as a difference from the model.
        animator->SetWorldRotationAxis(Vector3f(0.0f, 1.5f, 0.2f));
        animator->SetLocalRotationAxis(Vector3f(0.3f, 0.0f, -0.4f));
        animator->SetForce(Vector3f(0.0f, -9.8f, 1.0f));
        animator->SetRndForce(Vector3f(2.0f, 1.0f, 3.0f));
        animator->SetDamping(0.6f);
        animator->SetSizeGrow(0.3f);
        const ColorRGBA colors[5] = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 0.5f), ColorRGBA(0, 0, 1, 1), ColorRGBA(1, 1, 0, 0.25f),
                                     ColorRGBA(0.5f, 0.2f, 0.9f, 0.0f)};
        animator->SetColorAnimation(colors);

        // Fixed seeds make a failure repeatable. The distribution's values may differ between
        // standard libraries, which does no harm because the JSON carries the values really used.
        std::mt19937 generator(worldSpace ? 7u : 11u);
        std::uniform_real_distribution<float> spread(-5.0f, 5.0f), life(0.05f, 2.0f);
        std::ostringstream json;
        json << "{\"particles\":[";
        for (int i = 0; i < 500; ++i)
        {
            const Vector3f position(spread(generator), spread(generator), spread(generator));
            const Vector3f velocity(spread(generator), spread(generator), spread(generator));
            const float energy = life(generator);
            // Ten of the 500 particles get a start energy of 0, the case where energy /
            // startEnergy has no finite value. The others start with more energy than they have
            // left, so they begin part-way along the colour ramp.
            const float startEnergy = i % 50 == 0 ? 0.0f : energy + life(generator);
            Add(emitter, position, velocity, energy, startEnergy);
            // Index i is right because no update has run yet and nothing has died. The reference
            // is taken after Add, since adding may move the array.
            Particle& p = emitter.GetParticles()[size_t(i)];
            p.size = 0.1f + 0.01f * float(i % 7);
            p.angularVelocity = spread(generator);
            // Written after the last edit of p, so the model starts from exactly this state. The
            // rotation can be a literal 0 because Add passes 0 for it.
            json << (i ? "," : "") << "{\"position\":" << test::VectorJson(p.position) << ",\"velocity\":" << test::VectorJson(p.velocity)
                 << ",\"size\":" << test::FloatText(p.size) << ",\"rotation\":0,\"angularVelocity\":" << test::FloatText(p.angularVelocity)
                 << ",\"energy\":" << test::FloatText(p.energy) << ",\"startEnergy\":" << test::FloatText(p.startEnergy)
                 << ",\"color\":" << ColorJson(p.color) << "}";
        }
        // These literals repeat the setter calls above; a changed setting must be changed in both
        // places or the model computes something else.
        json << "],\"animator\":{\"worldRotationAxis\":[0,1.5,0.2],\"localRotationAxis\":[0.3,0,-0.4],\"force\":[0,-9.8,1],"
             << "\"rndForce\":[2,1,3],\"damping\":0.6,\"sizeGrow\":0.3,\"doesAnimateColor\":true,\"colorAnimation\":[";
        // The keys are read back from the animator, so the model blends the stored key values and
        // not the floats passed in.
        for (int k = 0; k < 5; ++k)
            json << (k ? "," : "") << ColorJson(animator->GetColorKeys()[k]);
        json << "]},\"rotation\":[" << test::FloatText(unit.x) << "," << test::FloatText(unit.y) << "," << test::FloatText(unit.z) << ","
             << test::FloatText(unit.w) << "],\"useWorldSpace\":" << (worldSpace ? "true" : "false") << ",\"dt\":[";
        for (int frame = 0; frame < 30; ++frame)
        {
            // Mixed steps catch terms that are right for one frame time only. Ten steps of 1/30 s
            // and twenty of 0.05 s make about 1.33 s in total.
            const float dt = AdvanceFrame(frame % 3 == 0 ? 30 : 20);
            json << (frame ? "," : "") << test::FloatText(dt);
            UpdateAllParticleEmitters();
        }
        json << "]}";
        test::ExpectParticlesMatchModel(emitter.GetParticles(), test::RunLegacyModel("LegacyAnimatorReference.py", "", json.str()));
        // Energies are spread over 0.05 to 2 s and about 1.33 s pass, so roughly a third of the
        // particles should be left. The two limits prove that the run covered both deaths and
        // survivors.
        EXPECT_GT(emitter.GetParticleCount(), 50u);
        EXPECT_LT(emitter.GetParticleCount(), 500u);
        // A leftover emitter would be stepped again by UpdateAllParticleEmitters in the second
        // pass and could draw from the same random generators.
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

TEST_F(LegacyAnimatorTest, DampingOneKeepsTheSpeedAndDampingZeroLeavesTheForce)
{
    ParticleAnimator* animator = nullptr;
    ParticleEmitter& emitter = AnimatedEmitter(animator);
    // No damping is set before the first four updates, so they check the animator's initial value.
    // An energy of 10 keeps the particle alive throughout.
    Add(emitter, Vector3f(0, 0, 0), Vector3f(2, 0, 0), 10.0f, 10.0f);
    for (int i = 0; i < 4; ++i)
    {
        AdvanceFrame(20);
        UpdateAllParticleEmitters();
    }
    // The velocity is compared exactly because a damping factor of 1 must not change a bit of it.
    // The position is a sum of four steps, 4 * 0.05 * 2 = 0.4, and gets a tolerance.
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f(2, 0, 0));
    EXPECT_NEAR(emitter.GetParticles()[0].position.x, 0.4f, 1e-6f);

    animator->SetDamping(0.0f);
    animator->SetForce(Vector3f(0, 10, 0));
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    // The old speed of 2 along x is gone, while the force's 10 * 0.05 = 0.5 is whole: damping acts
    // before the force is added. The other order would give zero here.
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f(0, 10.0f * 0.05f, 0));

    // A script's damping below zero stops the particle instead of turning it into NaN.
    animator->SetDamping(-0.5f);
    // The force has to go, or its share would hide whether the damping stopped the particle.
    animator->SetForce(Vector3f::zero);
    // One step of 1/30 s must take the size from 1 to exactly 0. Losing 3 units per second would
    // still leave 0.9, so the growth is not a plain linear term.
    animator->SetSizeGrow(-3.0f);
    AdvanceFrame(30);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f::zero);
    EXPECT_EQ(emitter.GetParticles()[0].size, 0.0f);
    // The tracked largest size must equal the emitter's maxSize setting even though the one
    // particle now has size 0.
    EXPECT_EQ(emitter.GetInfo().maxParticleSize, emitter.GetInfo().maxSize);
}

TEST_F(LegacyAnimatorTest, AParticleReachingZeroDiesAndTheLastTakesItsPlace)
{
    ParticleAnimator* animator = nullptr;
    ParticleEmitter& emitter = AnimatedEmitter(animator);
    // The clock moves before the particles are added, so that two of them can be given exactly one
    // step of energy and land on 0 without rounding.
    const float dt = AdvanceFrame(20);
    Add(emitter, Vector3f(1, 0, 0), Vector3f::zero, dt, 1.0f);
    Add(emitter, Vector3f(2, 0, 0), Vector3f::zero, 1.0f, 1.0f);
    Add(emitter, Vector3f(3, 0, 0), Vector3f::zero, dt, 1.0f);
    Add(emitter, Vector3f(4, 0, 0), Vector3f::zero, 1.0f, 1.0f);
    UpdateAllParticleEmitters();
    ASSERT_EQ(emitter.GetParticleCount(), 2u);
    // By starting x: 1 dies and 4 moves into slot 0, 2 stays in slot 1, and 3 dies as the last
    // entry. The result is 4, 2, so the order is not kept.
    EXPECT_EQ(emitter.GetParticles()[0].position.x, 4.0f);
    EXPECT_EQ(emitter.GetParticles()[1].position.x, 2.0f);
    // The bounds cover survivors only; counting the dead particle at x = 1 would pull the minimum
    // down to 1.
    EXPECT_EQ(emitter.GetInfo().boundsMin, Vector3f(2, 0, 0));
    EXPECT_EQ(emitter.GetInfo().boundsMax, Vector3f(4, 0, 0));
}

TEST_F(LegacyAnimatorTest, TheColourRampBlendsThePackedWords)
{
    struct Row
    {
        float energy, startEnergy;
        ColorRGBA32 expected;
    };
    // The 0.05 added to three of the energies is the frame's time, which is taken off before the
    // colour is chosen. 0.925 becomes 0.875, and 0.875 / 1 * 4 = 3.5 on a ramp that runs from key
    // 4 at death to key 0 at birth.
    const Row rows[] = {
        // t = 3.5 (w 128) between key 1 (blue) and key 0 (red).
        {0.875f + 0.05f, 1.0f, ColorRGBA32(127, 0, 127, 255)},
        // A newborn particle shows key 0 as the blend's shift gives it (255 * 255 >> 8); a zero
        // start energy clamps to the same end of the ramp.
        {1.0f + 0.05f, 1.0f, ColorRGBA32(254, 0, 0, 255)},
        {0.5f, 0.0f, ColorRGBA32(254, 0, 0, 255)},
        // t = 0.45 (w 115) between key 4 and key 3.
        {0.1125f + 0.05f, 1.0f, ColorRGBA32(4, 119, 4, 119)},
    };
    for (const Row& row : rows)
    {
        ParticleAnimator* animator = nullptr;
        ParticleEmitter& emitter = AnimatedEmitter(animator);
        // The last key uses 9 / 255 so that it converts to the byte 9, small enough for the
        // blend's rounding to show.
        const ColorRGBA keys[5] = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 0, 1, 1), ColorRGBA(0, 1, 0, 1), ColorRGBA(0, 1, 0, 1),
                                   ColorRGBA(9 / 255.0f, 9 / 255.0f, 9 / 255.0f, 9 / 255.0f)};
        animator->SetColorAnimation(keys);
        Add(emitter, Vector3f::zero, Vector3f::zero, row.energy, row.startEnergy);
        AdvanceFrame(20);
        UpdateAllParticleEmitters();
        ASSERT_EQ(emitter.GetParticleCount(), 1u);
        const ColorRGBA32 c = emitter.GetParticles()[0].color;
        // Each channel is low + ((high - low) * w >> 8), with the shift rounding down. In the last
        // row w is 115: red gives 9 + (-9 * 115 >> 8) = 9 - 5 = 4 and green 9 + (246 * 115 >> 8) =
        // 9 + 110 = 119. Ints make a failure print as numbers.
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{row.expected.r, row.expected.g, row.expected.b, row.expected.a}));
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

TEST_F(LegacyAnimatorTest, TheRandomForceStaysWithinItsAmplitude)
{
    ParticleAnimator* animator = nullptr;
    ParticleEmitter& emitter = AnimatedEmitter(animator);
    animator->SetRndForce(Vector3f(1, 0, 0));
    for (int i = 0; i < 200; ++i)
        Add(emitter, Vector3f::zero, Vector3f::zero, 5.0f, 5.0f);
    AdvanceFrame(10);
    UpdateAllParticleEmitters();
    // Both start outside the range on the wrong side, so the first particle replaces them.
    float low = 1.0f, high = -1.0f;
    for (size_t i = 0; i < emitter.GetParticleCount(); ++i)
    {
        const Vector3f v = emitter.GetParticles()[i].velocity;
        // An amplitude of 0 must add exactly nothing, so these have no tolerance.
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        // A force of at most 1 over 0.1 s changes the speed by at most 0.1.
        EXPECT_GT(v.x, -0.1f - 1e-7f);
        EXPECT_LE(v.x, 0.1f);
        low = std::fmin(low, v.x);
        high = std::fmax(high, v.x);
    }
    // Reaching both ends needs a separate draw for each particle; one draw shared by the frame
    // would make low equal high. With 200 evenly spread draws, missing an outer tenth has a chance
    // of about 0.9^200, under one in a billion.
    EXPECT_LT(low, -0.08f);
    EXPECT_GT(high, 0.08f);
}

TEST_F(LegacyAnimatorTest, AWorldAxisTurnsHorizontalVelocitiesInEitherSpace)
{
    for (const bool worldSpace : {true, false})
    {
        ParticleAnimator* animator = nullptr;
        ParticleEmitter& emitter = AnimatedEmitter(animator);
        emitter.SetUseWorldSpace(worldSpace);
        // Turned about x: in local space the world up axis is a different local axis.
        emitter.GetGameObject().QueryTransform()->SetRotation(Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f));
        animator->SetWorldRotationAxis(Vector3f(0, 1, 0));
        // The object is turned about x, so the x axis is the same in both spaces and both branches
        // give the same vector.
        const Vector3f start = worldSpace ? Vector3f(1, 0, 0) : Vector3f(1, 0, 0);
        Add(emitter, Vector3f::zero, start, 5.0f, 5.0f);
        AdvanceFrame(10);
        UpdateAllParticleEmitters();
        const Vector3f v = emitter.GetParticles()[0].velocity;
        // First order: v + (A x v) with A = 0.1 about the up axis, which is local -z after the turn.
        const Vector3f expected = worldSpace ? Vector3f(1, 0, -0.1f) : Vector3f(1, -0.1f, 0);
        EXPECT_NEAR(v.x, expected.x, 1e-6f);
        EXPECT_NEAR(v.y, expected.y, 1e-6f);
        EXPECT_NEAR(v.z, expected.z, 1e-6f);
        DestroyObjectImmediate(&emitter.GetGameObject());
    }
}

TEST_F(LegacyAnimatorTest, AutodestructDestroysAfterTheLastParticleButNotBeforeAnyEmission)
{
    // The test installs its own manager so that it decides when delayed calls run. The previous
    // one is kept to be put back at the end.
    Object* previousCalls = GetGameManagerByIndexUnchecked(kManagerSlotDelayedCallManager);
    DelayedCallManager* delayed = test::ProduceForTest<DelayedCallManager>();
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, delayed);
    GameObject& never = MakeObject("never emitted", "EllipsoidParticleEmitter", "ParticleAnimator");
    // This object is armed but never has a particle, and must therefore survive.
    never.QueryComponent<ParticleEmitter>()->SetEmit(false);
    never.QueryComponent<ParticleAnimator>()->SetAutodestructState(kParticleAutodestructArmed);

    GameObject& burst = MakeObject("one-shot", "EllipsoidParticleEmitter", "ParticleAnimator");
    ParticleEmitter& emitter = *burst.QueryComponent<ParticleEmitter>();
    emitter.SetOneShot(true);
    // Equal limits take the chance out: exactly three particles, each with 0.1 s of energy, which
    // is two steps of 0.05 s.
    emitter.SetMinEmission(3.0f);
    emitter.SetMaxEmission(3.0f);
    emitter.SetMinEnergy(0.1f);
    emitter.SetMaxEnergy(0.1f);
    ParticleAnimator& animator = *burst.QueryComponent<ParticleAnimator>();
    animator.SetAutodestructState(kParticleAutodestructArmed);
    // The IDs are taken now because the burst object is gone when they are looked up.
    const InstanceID burstID = burst.GetInstanceID(), neverID = never.GetInstanceID();

    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 3u);
    // An armed animator that has seen particles moves on to this state; an empty emitter leads to
    // destruction only from here.
    EXPECT_EQ(animator.GetAutodestructState(), kParticleAutodestructHadParticles);
    for (int frame = 0; frame < 3; ++frame)
    {
        AdvanceFrame(20);
        UpdateAllParticleEmitters();
    }
    // The last particle died this frame: no new burst, and the object goes at the next delayed calls.
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
    // The object still exists after the update that asked for its end, as destruction waits for
    // the delayed calls.
    EXPECT_NE(FindInInstanceIDMap(burstID, true), nullptr);
    delayed->Update(kDelayedCallRunFrame);
    EXPECT_EQ(FindInInstanceIDMap(burstID, true), nullptr);
    EXPECT_NE(FindInInstanceIDMap(neverID, true), nullptr);
    EXPECT_EQ(never.QueryComponent<ParticleAnimator>()->GetAutodestructState(), kParticleAutodestructArmed);
    // The slot is restored before the delete, so it never points to a freed manager.
    SetGameManagerByIndex(kManagerSlotDelayedCallManager, previousCalls);
    Object::Delete(delayed);
}

TEST_F(LegacyAnimatorTest, StopFreezesPositionsAndColours)
{
    ParticleAnimator* animator = nullptr;
    ParticleEmitter& emitter = AnimatedEmitter(animator);
    Add(emitter, Vector3f(1, 1, 1), Vector3f(3, 0, 0), 2.0f, 4.0f, ColorRGBA32(1, 2, 3, 4));
    animator->SetStopSimulation(true);
    AdvanceFrame(20);
    UpdateAllParticleEmitters();
    const Particle& p = emitter.GetParticles()[0];
    // At a speed of 3 an ordinary step would have moved x to 1.15, and the energy would have
    // dropped to 1.95.
    EXPECT_EQ(p.position, Vector3f(1, 1, 1));
    EXPECT_EQ(p.energy, 2.0f);
    EXPECT_EQ(p.color.a, 4);
}

TEST_F(LegacyAnimatorTest, TheStoredFormClampsDampingAndKeepsAnArmedState)
{
    ParticleAnimator* animator = test::ProduceForTest<ParticleAnimator>();
    // The value is stored as given; the clamp to 1 happens in the transfer.
    animator->SetDamping(3.0f);
    animator->SetAutodestructState(kParticleAutodestructHadParticles);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*animator);
    EXPECT_EQ(animator->GetDamping(), 1.0f) << "writing clamps too";
    // After the Component part: the bool and its alignment, five colour words, four vectors and
    // two floats, then the two bools.
    ASSERT_EQ(bytes.size(), 12u + 4u + 20u + 48u + 8u + 2u);
    EXPECT_EQ(bytes[12], 1);
    // Assembled low byte first, so the check does not depend on the byte order of the machine
    // running it.
    const uint32_t firstKey = uint32_t(bytes[16]) | uint32_t(bytes[17]) << 8 | uint32_t(bytes[18]) << 16 | uint32_t(bytes[19]) << 24;
    EXPECT_EQ(firstKey, 0x0AFFFFFFu);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    // The state is stored as a bool, so a state that had seen particles is written as 1 just like
    // an armed one.
    EXPECT_EQ(bytes[bytes.size() - 1], 1);

    ParticleAnimator* other = test::ProduceForTest<ParticleAnimator>();
    other->SetAutodestructState(kParticleAutodestructHadParticles);
    EXPECT_EQ(test::ReadObjectBytes(bytes, *other), bytes.size());
    // Reading true must not set an animator back that is already past the armed state; from the
    // off state the same bytes give armed.
    EXPECT_EQ(other->GetAutodestructState(), kParticleAutodestructHadParticles);
    other->SetAutodestructState(kParticleAutodestructOff);
    test::ReadObjectBytes(bytes, *other);
    EXPECT_EQ(other->GetAutodestructState(), kParticleAutodestructArmed);

    TypeTree tree;
    test::BuildObjectTypeTree(*animator, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(tree.Root().Node().version, 1);
    // The rows are matched by name, so a missing colour key would skip its checks silently. The
    // flag turns that into a failure.
    bool sawKey = false;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].name == "colorAnimation[2]")
        {
            sawKey = true;
            EXPECT_EQ(rows[i].type, "ColorRGBA");
            ASSERT_LT(i + 1, rows.size());
            EXPECT_EQ(rows[i + 1].name, "rgba");
            EXPECT_EQ(rows[i + 1].metaFlags, 0x1u);
        }
        if (rows[i].name == "force" || rows[i].name == "worldRotationAxis")
        {
            EXPECT_EQ(rows[i].metaFlags, 0x200000u);
        }
        if (rows[i].name == "stopSimulation")
        {
            EXPECT_EQ(rows[i].metaFlags, 0x1u);
        }
        if (rows[i].name == "Does Animate Color?")
        {
            // A single bit is tested here, leaving the node's other flags open.
            EXPECT_EQ(rows[i].metaFlags & 0x4000u, 0x4000u);
        }
    }
    EXPECT_TRUE(sawKey);
    Object::Delete(animator);
    Object::Delete(other);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
