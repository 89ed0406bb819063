// The inherit-velocity module against its NumPy model (Tests/Fixtures/OutsideVelocityReference.py):
// 300 steps of 256 particles reborn in turn under an emitter that accelerates, turns and stops,
// both modes with every curve mode, in world and local space; the edge rows; the stored
// form's clamps; the animated rows.
#include "Modules/ParticleSystem/Forces/InheritVelocityModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Sends a set of random particle cases to a Python model as text, replays the same cases through
// the engine's module, and compares the velocities after every step. InheritInput writes a case,
// RunInheritModel returns the answers of all cases as one flat list of floats, and CompareInherit
// walks that list with a position shared between cases. Cases must therefore be compared in the
// order they were written, and steps, particles and columns in the order the model prints them.
// Two smaller tests follow, with hand-computed rows for births and updates, and the limits applied
// to stored and animated values.
struct InheritCase
{
    int steps = 300;
    int mode = 0;
    bool world = true;
    int every = 7;
    test::CurveCase share;
    std::vector<Vector3f> emitter;
    std::vector<float> ages, inverses;
    std::vector<uint32_t> seeds;
    std::vector<Vector3f> velocities;
};

std::string InheritInput(const InheritCase& row)
{
    // The header carries the particle count and the step count ahead of the lines they describe.
    // The test adds one emitter velocity per step, so the number of emitter lines equals the step
    // count. A field added or moved here needs the same change in the script that parses it.
    std::string text = "case " + std::to_string(row.ages.size()) + " " + std::to_string(row.steps) + " " + std::to_string(row.mode) + " " +
                       std::to_string(row.world) + " " + std::to_string(row.every) + "\n";
    text += "curve share " + test::CurveCaseText(row.share) + "\n";
    for (const Vector3f& e : row.emitter)
        text += "emitter " + test::FloatText(e.x) + " " + test::FloatText(e.y) + " " + test::FloatText(e.z) + "\n";
    for (size_t i = 0; i < row.ages.size(); ++i)
        text += "particle " + test::FloatText(row.ages[i]) + " " + test::FloatText(row.inverses[i]) + " " + std::to_string(row.seeds[i]) + " " +
                test::FloatText(row.velocities[i].x) + " " + test::FloatText(row.velocities[i].y) + " " + test::FloatText(row.velocities[i].z) +
                "\n";
    return text + "end\n";
}

// The input may hold many cases one after another, so a single run of the script answers them all.
std::vector<float> RunInheritModel(const std::string& input) { return test::RunModelFloats("OutsideVelocityReference.py", "inherit", input); }

// Returns the number of floats that differ and moves the position past those it consumed, so the
// next case starts where this one ended.
size_t CompareInherit(const InheritCase& row, const std::vector<float>& model, size_t& at)
{
    test::ModuleTestSystem system;
    InheritVelocityModule& inherit = system.Modules().inheritVelocity;
    inherit.enabled = true;
    inherit.m_Mode = row.mode;
    test::ApplyCurveCase(row.share, inherit.m_Curve);
    system.Settings().moveWithTransform = row.world ? kParticleSimulationWorld : kParticleSimulationLocal;
    ParticleStore& store = system.Store();
    // The store is told to carry the inherited velocity before it is resized and before any birth,
    // because a curve in mode 0 has to keep the emitter velocity of each birth.
    store.EnableInheritedVelocity();
    const size_t n = row.ages.size();
    system.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        store.Floats(kParticleAgePercent)[i] = row.ages[i];
        store.Floats(kParticleInvStartLifetime)[i] = row.inverses[i];
        store.Words(kParticleRandomSeed)[i] = row.seeds[i];
        for (int axis = 0; axis < 3; ++axis)
            store.Floats(static_cast<ParticleArrayId>(kParticleVelocityX + axis))[i] = row.velocities[i][axis];
    }
    size_t mismatches = 0;
    ParticleSystemUpdateData update(system.System());
    for (int step = 0; step < row.steps; ++step)
    {
        // The update reads the emitter velocity from the state, while a birth gets it as an
        // argument. Both take the same entry, so a particle born in this step sees the velocity
        // its update sees.
        system.State().emitterVelocity = row.emitter[static_cast<size_t>(step)];
        // The module velocity is cleared every step, so what is compared is this step's share
        // alone. The particle velocity is not cleared: what births add to it stays for the rest of
        // the run, and an early error would show in later steps too.
        for (ParticleArrayId id : {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ})
            std::fill(store.Floats(id), store.Floats(id) + n, 0.0f);
        float* ages = store.Floats(kParticleAgePercent);
        // Births are staggered. With every = 7, step 0 renews particles 0, 7, 14 and so on, step 1
        // renews 1, 8, 15, and each particle comes round again seven steps later.
        for (size_t i = 0; i < n; ++i)
            if (static_cast<int>(i) % row.every == step % row.every)
            {
                // The age is reset before the birth call and the update, so a curve is read at the
                // start of the new life and not at the old age.
                ages[i] = 0.0f;
                inherit.ApplyAtBirth(store, i, i + 1, row.emitter[static_cast<size_t>(step)]);
            }
        inherit.Update(update, store, 0, n, ParticleStepLengths::Splat(0.02f));
        // Six floats per particle, in this order, is the layout expected from the model. Changing
        // the order here alone would pair each value with the wrong column.
        const ParticleArrayId columns[6] = {kParticleVelocityX,       kParticleVelocityY,       kParticleVelocityZ,
                                            kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ};
        for (size_t i = 0; i < n; ++i)
            for (ParticleArrayId id : columns)
            {
                // A model output that is too short must fail even if every float so far agreed,
                // hence the extra 1. Later cases then stop at the same check.
                if (at >= model.size())
                    return mismatches + 1;
                // The position advances for a mismatch as well, so one wrong value does not shift
                // the rest of the comparison.
                const float got = store.Floats(id)[i], expected = model[at++];
                // The tolerance is absolute up to 1 and relative above: an expected 5 allows a
                // difference of 1e-5. Writing the test as a negated comparison makes NaN count as
                // a mismatch.
                if (!(std::fabs(got - expected) <= 2e-6f * std::max(1.0f, std::fabs(expected))))
                {
                    // At most five messages per case are printed, while the returned count still
                    // covers every mismatch.
                    if (mismatches < 5)
                        ADD_FAILURE() << "mode " << row.mode << " curve " << row.share.mode << " world " << row.world << " step " << step
                                      << " particle " << i << ": engine " << got << " model " << expected;
                    ++mismatches;
                }
            }
        for (size_t i = 0; i < n; ++i)
        {
            // Ages are percentages, and a step lasts 0.02 s. An inverse lifetime of 0.5 adds 1 per
            // step, so an age of 99.6 becomes 100.6 and wraps to 0.6. The wrap is not a birth:
            // ApplyAtBirth is not called for it. Ageing comes after the comparison, so step 0 uses
            // the ages of the input.
            const float grown = ages[i] + store.Floats(kParticleInvStartLifetime)[i] * (0.02f * 100.0f);
            ages[i] = grown > 100.0f ? grown - 100.0f : grown;
        }
    }
    return mismatches;
}

TEST(InheritVelocityModule, BothModesFollowTheNumPyModelUnderAMovingEmitter)
{
    // The seed is fixed, so the generator gives the same sequence on each run. The distribution
    // may turn it into other floats under another standard library, which does no harm because the
    // model receives the very values used here.
    std::mt19937 random(351u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<InheritCase> cases;
    for (int mode = 0; mode < 2; ++mode)
        for (int16_t curve = 0; curve < 4; ++curve)
            for (bool world : {true, false})
            {
                // Local space is run with one curve mode only. With two modes this makes ten
                // cases, four in world space and one in local space for each mode.
                if (!world && curve != 1)
                    continue;
                InheritCase row;
                row.mode = mode;
                row.world = world;
                row.share = test::RandomCurveCase(random, static_cast<MinMaxCurveState>(curve), -1.0f, 1.5f, curve == 2 ? 5 : 3);
                // Accelerates along x, turns toward z, then stops.
                for (int step = 0; step < row.steps; ++step)
                {
                    // The x speed climbs from 0 to 4.95 over the first hundred steps. Step 100
                    // starts at (5, 1, 0), and the direction then turns by 0.01 radians a step.
                    // From step 200 the emitter stands still, which separates a velocity kept from
                    // birth from the current one.
                    const float s = static_cast<float>(step);
                    row.emitter.push_back(step < 100   ? Vector3f(0.05f * s, 0.0f, 0.0f)
                                          : step < 200 ? Vector3f(5.0f * std::cos(0.01f * (s - 100.0f)), 1.0f, 5.0f * std::sin(0.01f * (s - 100.0f)))
                                                       : Vector3f(0.0f, 0.0f, 0.0f));
                }
                for (int i = 0; i < 256; ++i)
                {
                    row.ages.push_back(100.0f * static_cast<float>(i) / 256.0f);
                    // The draw lies between -1 and 1, so the inverse lifetime lies between 0.2 and
                    // 0.8, a lifetime of 1.25 to 5 seconds.
                    row.inverses.push_back(0.2f + 0.3f * (unit(random) + 1.0f));
                    row.seeds.push_back(static_cast<uint32_t>(random()));
                    // One draw a statement, whatever order a compiler evaluates arguments in.
                    Vector3f velocity;
                    for (int axis = 0; axis < 3; ++axis)
                        velocity[axis] = unit(random);
                    row.velocities.push_back(velocity);
                }
                cases.push_back(row);
            }
    std::string input;
    for (const InheritCase& row : cases)
        input += InheritInput(row);
    const std::vector<float> model = RunInheritModel(input);
    size_t at = 0;
    for (const InheritCase& row : cases)
        EXPECT_EQ(CompareInherit(row, model, at), 0u);
    // The comparison stops after the last case, so floats left over in the model's output would
    // otherwise go unnoticed.
    EXPECT_EQ(at, model.size());
}

TEST(InheritVelocityModule, TheRowsOfTheModule)
{
    test::ModuleTestSystem system;
    InheritVelocityModule& inherit = system.Modules().inheritVelocity;
    inherit.enabled = true;
    system.Store().EnableInheritedVelocity();
    system.Resize(4);
    ParticleStore& store = system.Store();
    ParticleSystemUpdateData update(system.System());
    const Vector3f emitter(2.0f, 0.0f, -1.0f);
    system.State().emitterVelocity = emitter;
    // Local space leaves the update idle, whatever the mode.
    inherit.m_Mode = InheritVelocityModule::kCurrent;
    inherit.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    // The simulation space has not been set yet, so this row relies on the test system starting in
    // local space.
    inherit.Update(update, store, 0, 4, ParticleStepLengths::Splat(0.02f));
    EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[0], 0.0f);
    // Mode 1 with share 1 gives every particle the current emitter velocity.
    system.Settings().moveWithTransform = kParticleSimulationWorld;
    inherit.Update(update, store, 0, 4, ParticleStepLengths::Splat(0.02f));
    EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[3], 2.0f);
    EXPECT_EQ(store.Floats(kParticleModuleVelocityZ)[3], -1.0f);
    // Mode 0 constant: the birth adds share x E once; the update adds nothing after.
    inherit.m_Mode = InheritVelocityModule::kInitial;
    inherit.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
    // The range covers particle 1 alone. Its x velocity becomes 0.5 * 2 = 1 and its neighbour's
    // stays 0.
    inherit.ApplyAtBirth(store, 1, 2, emitter);
    EXPECT_EQ(store.Floats(kParticleVelocityX)[1], 1.0f);
    EXPECT_EQ(store.Floats(kParticleVelocityX)[0], 0.0f) << "only the new particle";
    // The mode 1 row left 2 in this element, so it is cleared to make the zero below speak for
    // this update only.
    store.Floats(kParticleModuleVelocityX)[1] = 0.0f;
    inherit.Update(update, store, 0, 4, ParticleStepLengths::Splat(0.02f));
    EXPECT_EQ(store.Floats(kParticleModuleVelocityX)[1], 0.0f);
    // Mode 0 with a curve: the birth velocity is kept and given after the emitter stops.
    test::CurveCase line{kMinMaxCurveScaledCurve, 1.0f, 1.0f, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)}, {}};
    test::ApplyCurveCase(line, inherit.m_Curve);
    inherit.ApplyAtBirth(store, 2, 3, emitter);
    // With the emitter at zero, an x of 2 can only come from the velocity recorded at birth.
    // Clearing the element next matters just as much: it still held 2 from the mode 1 row, which
    // would let an idle update pass.
    system.State().emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    store.Floats(kParticleModuleVelocityX)[2] = 0.0f;
    inherit.Update(update, store, 0, 4, ParticleStepLengths::Splat(0.02f));
    EXPECT_FLOAT_EQ(store.Floats(kParticleModuleVelocityX)[2], 2.0f);
    EXPECT_TRUE(inherit.NeedsInheritedVelocity());
}

TEST(InheritVelocityModule, TheStoredFormClampsAndTheAnimatedRows)
{
    struct Row
    {
        int32_t mode;
        float scalar, minScalar;
        int32_t expectedMode;
        float expectedScalar, expectedMin;
    };
    // The first row lies outside every limit: mode 7 becomes 1 and the scalars stop at 100000 and
    // -100000. The second has only its mode out of range, -1 becoming 0, and shows that scalars
    // inside the limits are left alone.
    const Row rows[] = {{7, 200000.0f, -200000.0f, 1, 100000.0f, -100000.0f}, {-1, 3.0f, 2.0f, 0, 3.0f, 2.0f}};
    for (const Row& row : rows)
    {
        test::HandWrittenBytes bytes;
        bytes.UInt8(1).Align().Int32(row.mode);
        test::ScalarCurveBytes(bytes, 3, row.scalar, row.minScalar);
        test::ModuleTestSystem system;
        InheritVelocityModule& inherit = system.Modules().inheritVelocity;
        ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), inherit));
        EXPECT_EQ(inherit.m_Mode, row.expectedMode);
        EXPECT_EQ(inherit.m_Curve.scalar, row.expectedScalar);
        EXPECT_EQ(inherit.m_Curve.minScalar, row.expectedMin);
    }
    test::ModuleTestSystem system;
    InheritVelocityModule& inherit = system.Modules().inheritVelocity;
    // The setter applies the same upper limit as the stored read, so an animation cannot push the
    // scalar past 100000.
    inherit.SetAnimatedProperty(1, 5e6f);
    EXPECT_EQ(inherit.GetAnimatedProperty(1), 100000.0f);
    inherit.SetAnimatedProperty(2, -3.0f);
    EXPECT_EQ(inherit.GetAnimatedProperty(2), -3.0f);
    // Property 0 is a flag behind a float interface: 0.5 switches it on, and it reads back as 1,
    // not 0.5. Index 3 below is past the last property and gives 0.
    inherit.SetAnimatedProperty(0, 0.5f);
    EXPECT_EQ(inherit.GetAnimatedProperty(0), 1.0f);
    EXPECT_EQ(inherit.GetAnimatedProperty(3), 0.0f);
    EXPECT_STREQ(InheritVelocityModule::kAnimatedProperties[2].path, "InheritVelocityModule.m_Curve.minScalar");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
