// Playback: the state table's rows (play, pause, stop, restart and reseed, the emitting stop,
// the seeks of Simulate), Simulate against a NumPy model of the seek and the fixed-step update,
// the procedural test, culling and the catch-up, the queries, and the operations through a
// transform's hierarchy with sub-emitters reached twice.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleStateDump.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Modules/ParticleSystem/Values/ParticleRandom.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the link from both ends: the index the system stores and the slot of the active list it
// names. An index of -1 or one past the end is answered by the earlier conditions, so the list is
// not read out of range, and a stale index fails because its slot holds another system.
bool IsListed(const ParticleSystem& system)
{
    const dynamic_array<ParticleSystem*>& list = GetParticleSystemManager().GetActiveSystems();
    return system.activeIndex >= 0 && static_cast<size_t>(system.activeIndex) < list.size() && list[system.activeIndex] == &system;
}

// Hands the system `count` particles that differ from a default SeedParticle only in their
// lifetime. The default of 5 s outlasts the short frame loops, so a test that wants the particles
// to die passes a shorter one.
void Seed(ParticleSystem& system, int count, float lifetime = 5.0f)
{
    std::vector<test::SeedParticle> particles(static_cast<size_t>(count));
    for (test::SeedParticle& particle : particles)
        particle.lifetime = lifetime;
    test::SeedParticles(system, particles);
}

// Follows one system through restart, pause, continue and stop, so each step depends on the state
// the step before left behind. What decides between restarting and continuing is needRestart, not
// playState.
TEST(ParticlePlayback, PlayPausePlayContinuesAndPlayOnAPlayingSystemRestarts)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("play", 11);
    system.GetSettings().autoRandomSeed = true;
    // This is a copy, so drawing from it predicts the manager's next seed without advancing the
    // manager's own generator. It has to be taken before Play, which makes the draw being
    // predicted.
    XorshiftRandom generator = GetParticleSystemManager().GetSeedRandom();
    system.Play(true);
    EXPECT_EQ(system.GetSettings().randomSeed, generator.Get()) << "a restart draws the seed";
    EXPECT_TRUE(IsListed(system));
    for (int frame = 0; frame < 10; ++frame)
        scene.Frame(0.02);
    // Ten frames of 0.02 s make 0.2 s, and 0.15 leaves more than two frames of slack. It is an
    // ASSERT because the later check for a time of 0 would prove nothing on a clock that had not
    // moved.
    ASSERT_GT(system.GetState().time, 0.15f);
    // Only Pause and Simulate clear needRestart: Play on a playing system restarts it.
    ASSERT_TRUE(system.GetState().needRestart);
    system.Play(true);
    EXPECT_EQ(system.GetState().time, 0.0f);
    // The copy has been advanced once by the first check, so its second draw matches the manager's
    // second. This holds only while nothing else draws from the manager's generator between the
    // two restarts.
    EXPECT_EQ(system.GetSettings().randomSeed, generator.Get()) << "with a new seed";
    for (int frame = 0; frame < 10; ++frame)
        scene.Frame(0.02);
    const float time = system.GetState().time;
    system.Pause();
    EXPECT_EQ(system.GetState().playState, kParticlePaused);
    EXPECT_FALSE(system.GetState().needRestart);
    EXPECT_FALSE(IsListed(system));
    scene.Frame(0.02);
    EXPECT_EQ(system.GetState().time, time) << "paused systems are not updated";
    system.Play(true);
    EXPECT_EQ(system.GetState().time, time) << "Play after Pause continues";
    EXPECT_EQ(system.GetState().playState, kParticlePlaying);
    EXPECT_TRUE(IsListed(system));
    scene.Frame(0.02);
    EXPECT_GT(system.GetState().time, time);
    const float later = system.GetState().time;
    // The system is playing here just as it was at the second Play, but the pause cleared
    // needRestart and continuing did not set it again, so the clock is left alone.
    system.Play(true);
    EXPECT_EQ(system.GetState().time, later) << "and so does every Play until the next stop";
    system.Stop(kParticleStopEmittingAndClear);
    // Copies the generator afresh, so the prediction does not depend on how many seeds were drawn
    // since the first copy.
    generator = GetParticleSystemManager().GetSeedRandom();
    const uint32_t before = system.GetSettings().randomSeed;
    system.Play(true);
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_EQ(system.GetState().loopCount, 0);
    EXPECT_EQ(system.GetSettings().randomSeed, generator.Get()) << "Stop then Play reseeds";
    // Guards against a pass by coincidence: the seed must really have changed from the one in use
    // before the stop.
    EXPECT_NE(system.GetSettings().randomSeed, before);
    // The emission record restarts on the seed.
    EXPECT_EQ(system.GetState().emission.random.GetState().x, system.GetSettings().randomSeed);
    // A fraction of a particle left over from the previous run would otherwise shift the first
    // emission after the restart.
    EXPECT_EQ(system.GetState().emission.accumulator, 0.0f);
}

// Recomputes by hand the random number behind a ranged start delay. The expected value is built
// from the literal 0x5EED, so the restart must keep the seed given to AddSystem.
TEST(ParticlePlayback, TheRestartDrawsTheDelayFromTheFirstDrawOfTheSeed)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("delay", 0x5EED);
    system.GetSettings().startDelay.Reset(kMinMaxCurveScalarRange, 4.0f);
    // Set after the Reset, which supplies the upper bound of 4. A delay drawn as min + (max - min)
    // * r then becomes 2 + 2r, between 2 and 4 seconds.
    system.GetSettings().startDelay.minScalar = 2.0f;
    system.Play(true);
    // x = seed, then three words of x * 1812433253 + 1; one xorshift step; 23 bits to [0, 1].
    uint32_t x = 0x5EED, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    // The first output of the xorshift depends on x and w alone. The words y and z are needed only
    // to derive w, hence the casts to void at the end.
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // The bit pattern 0x34000001 is the float just above 2^-23. With plain 2^-23 the largest
    // 23-bit value would give 1 - 2^-23; with this factor the product rounds to exactly 1, so the
    // range includes both ends.
    const float r = static_cast<float>(w & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
    EXPECT_FLOAT_EQ(system.GetState().delayRemaining, 2.0f + 2.0f * r);
    (void)y;
    (void)z;
}

// An emitting stop has two outcomes: with live particles the system goes on playing until they are
// gone, without them it stops at once. Clear is the opposite case, removing the particles while
// the system keeps emitting.
TEST(ParticlePlayback, TheEmittingStopWaitsForTheParticles)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("stop", 3);
    system.Play(true);
    Seed(system, 5, 0.1f);
    system.Stop(kParticleStopEmitting);
    EXPECT_TRUE(system.GetState().stopEmitting);
    // The system still plays, but a Play given now would start it over instead of continuing.
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_EQ(system.GetState().playState, kParticlePlaying) << "live particles continue";
    EXPECT_EQ(system.GetParticleCount(), 5u);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_FALSE(system.IsEmitting());
    // The particles live 0.1 s, about five frames. The limit of 20 frames, 0.4 s, makes a system
    // that never retires fail the check below instead of looping forever.
    for (int frame = 0; frame < 20 && system.GetState().playState == kParticlePlaying; ++frame)
        scene.Frame(0.02);
    EXPECT_EQ(system.GetState().playState, kParticleStopped) << "the frame's end retires it when the particles are gone";
    EXPECT_FALSE(IsListed(system));
    EXPECT_TRUE(system.IsStopped());
    // Without particles the same stop is immediate.
    system.Play(true);
    // No frame has run since Play, so nothing has been emitted yet and the stop finds the system
    // empty.
    system.Stop(kParticleStopEmitting);
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
    // Clear keeps a playing system playing.
    system.Play(true);
    Seed(system, 3);
    system.Clear();
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetState().playState, kParticlePlaying);
    EXPECT_TRUE(system.IsEmitting());
}

// Runs the cases on one system in sequence. The calls that pass true as the second argument start
// over, so the time and particles of the case before do not leak in; the settings do carry over
// and are rewritten where they matter.
TEST(ParticlePlayback, SimulateRows)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("simulate", 3);
    ParticleSystemSettings& settings = system.GetSettings();
    InitialModule& initial = system.GetModules().initial;
    // Seven seconds of a five-second system whose particles live a second cannot be reached.
    settings.looping = false;
    // The last particle is born by 5 s at the latest and dead by 6 s, so at 7 s nothing remains to
    // show and the system ends stopped rather than paused.
    initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    {
        // An unreachable time is an ordinary outcome and must log nothing, unlike the prewarm that
        // is too long for floats. The block ends the capture before the next case.
        test::LogCapture log;
        system.Simulate(7.0f, true, true);
        EXPECT_TRUE(log.Records().empty());
    }
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
    EXPECT_TRUE(system.IsStopped());
    // Three seconds of a looping system: paused at time 3, off the list.
    settings.looping = true;
    system.Simulate(3.0f, true, true);
    EXPECT_EQ(system.GetState().playState, kParticlePaused);
    EXPECT_NEAR(system.GetState().time, 3.0f, 1e-4f);
    EXPECT_FALSE(IsListed(system));
    EXPECT_FALSE(system.GetState().needRestart);
    // A two-second delay and 1.5 s of simulation: half a second of delay left, no particles.
    settings.looping = false;
    settings.startDelay.Reset(kMinMaxCurveScalar, 2.0f);
    // The delay consumes all of the simulated time: 2 - 1.5 leaves 0.5, and the playback clock has
    // not begun. These values are exact in binary, so the check needs no tolerance.
    system.Simulate(1.5f, true, true);
    EXPECT_EQ(system.GetState().delayRemaining, 0.5f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetState().time, 0.0f);
    // Without restart Simulate goes on from where the system is.
    settings.startDelay.Reset(kMinMaxCurveScalar, 0.0f);
    // Zero seconds with restart only rewinds, now that the delay is gone. The two calls that
    // follow add 1 s each, which gives 2 s; had either restarted, the clock would read 1.
    system.Simulate(0.0f, true, true);
    system.Simulate(1.0f, false, true);
    system.Simulate(1.0f, false, true);
    EXPECT_NEAR(system.GetState().time, 2.0f, 1e-4f);
    EXPECT_EQ(system.GetState().playState, kParticlePaused);
}

// At 1e9 neighbouring floats are 64 apart, so adding a fraction of a second to such a time leaves
// it unchanged and a stepped prewarm could not advance.
TEST(ParticlePlayback, APrewarmTooLongForFloatsIsReportedAndLeavesTheSystemStopped)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("prewarm", 3);
    system.GetSettings().looping = true;
    system.GetSettings().prewarm = true;
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1e9f);
    test::LogCapture log;
    // Zero seconds is enough to reach the case, because the restart itself performs the prewarm.
    system.Simulate(0.0f, true, true);
    EXPECT_TRUE(
        log.ContainsFor("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.",
                        system.GetInstanceID()));
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
}

// Nine significant digits are enough to bring any finite float back to the same bits, so the model
// reads exactly the values the engine uses. The longest such text fits well within the 32
// characters.
std::string Text(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// Writes every case to a text file, lets the Python script answer with one line per case in the
// same order, and compares each line with a fresh system after Simulate. A second system, stepped
// from 0 without a seek, then checks that the playback time does not depend on the route taken.
TEST(ParticlePlayback, SimulateFollowsTheNumPyModelOfTheSeekAndTheFixedSteps)
{
    test::ParticleTestScene scene;
    struct Row
    {
        float t;
        bool looping;
        bool prewarm;
        float speed;
    };
    std::vector<Row> rows;
    // Gives 12 rows: for each time one that plays once, one that loops and one that loops with
    // prewarm. The times fall inside the first loop, on its end, and at 13.7 beyond duration plus
    // lifetime, 5 + 7.5 = 12.5. Only the 2.5 s rows run at double speed.
    for (const float t : {0.3f, 2.5f, 5.0f, 13.7f})
        for (const bool looping : {false, true})
            for (const bool prewarm : {false, true})
                if (looping || !prewarm)
                    rows.push_back({t, looping, prewarm, t == 2.5f ? 2.0f : 1.0f});
    const float duration = 5.0f;
    // Longer than the duration: a prewarm starts more than one duration back.
    const float lifetime = 7.5f;
    // Read from the scene and passed on to the model, so both sides divide the time into the same
    // steps.
    const float fixed = scene.time.Get().GetFixedDeltaTime();
    test::TempFolder folder;
    const std::string input = folder.Join("simulate-in.txt");
    const std::string output = folder.Join("simulate-out.txt");
    {
        // The stream lives in its own block so that the file is flushed and closed before the
        // script opens it.
        std::ofstream out(input);
        for (const Row& row : rows)
            out << Text(duration) << " " << row.looping << " " << row.prewarm << " " << Text(row.speed) << " " << Text(lifetime) << " "
                << Text(fixed) << " " << Text(row.t) << "\n";
    }
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/particle_reference.py", "simulate", input, output}, {.outputFile = output});
    ASSERT_TRUE(result.ran);
    std::ifstream in(output);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.t) + (row.looping ? " looping" : " once") + (row.prewarm ? " prewarm" : ""));
        std::string line;
        // Must run for each row before the early continue further down. A row that skipped its
        // line would shift all later rows onto the wrong answers.
        ASSERT_TRUE(std::getline(in, line));
        std::istringstream words(line);
        // Everything is parsed as a float, including the counts and the state, which are cast back
        // to integers where they are compared.
        float ok, time, loops, backlog, accumulator, playState;
        words >> ok >> time >> loops >> backlog >> accumulator >> playState;
        // Each row gets its own system, so no clock, leftover time or setting of an earlier row
        // affects it.
        ParticleSystem& system = scene.AddSystem("seek", 5);
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, lifetime);
        // The model's accumulator is the seek's alone: no emission counts move it.
        system.GetModules().emission.enabled = false;
        system.GetSettings().lengthInSec = duration;
        system.GetSettings().looping = row.looping;
        system.GetSettings().prewarm = row.prewarm;
        system.GetSettings().simulationSpeed = row.speed;
        system.Simulate(row.t, true, true);
        const test::ParticleSystemDump dump = test::DumpSystem(system);
        // The model reports that the time cannot be reached, so the remaining words of the line
        // are not compared.
        if (ok == 0.0f)
        {
            EXPECT_EQ(dump.playState, kParticleStopped);
            continue;
        }
        EXPECT_EQ(dump.playState, static_cast<int32_t>(playState));
        EXPECT_NEAR(dump.time, time, 1e-5f);
        EXPECT_EQ(dump.loopCount, static_cast<int32_t>(loops));
        EXPECT_NEAR(dump.simulateRemaining, backlog, 1e-5f);
        EXPECT_FLOAT_EQ(dump.emissionAccumulator, accumulator);
        // The same system stepped from 0 with the fixed step reaches the same playback time.
        ParticleSystem& stepped = scene.AddSystem("stepped", 5);
        stepped.GetSettings().lengthInSec = duration;
        stepped.GetSettings().looping = row.looping;
        stepped.GetSettings().simulationSpeed = row.speed;
        stepped.Play(false);
        // A looping system simulates t seconds after its seek, a finite one reaches playback time t.
        stepped.SimulateNow(kParticleUpdateFixedStep, 0, row.looping ? row.t : row.t / row.speed);
        // With t = 2.5 and speed 2 a finite system was stepped 2.5 / 2 = 1.25 s and stands at 2.5.
        // A looping one was stepped the full 2.5 s, covers 5 s of playback and is back at the
        // start of its loop.
        const float steppedTime = stepped.GetState().time;
        const float seekTime = dump.time;
        // Measures a looping difference around the loop: 4.99999 and 0.00001 are 0.00002 apart,
        // not almost 5. Whole durations cancel as well, so a prewarmed row can be compared with a
        // stepped system that had no prewarm.
        const float difference =
            row.looping ? std::fabs(std::remainder(seekTime - steppedTime, duration)) : std::fabs(seekTime - steppedTime);
        EXPECT_LT(difference, 1e-4f) << seekTime << " vs " << steppedTime;
    }
}

// Covers two independent rules on one system: the isSubEmitter flag makes Play do nothing while
// the system is playing, and an explicit seed switches the automatic one off.
TEST(ParticlePlayback, ThePlayingSubEmitterIgnoresPlayAndSetRandomSeedEndsTheAutomaticSeed)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("child", 3);
    system.Play(true);
    // Moves the clock away from 0, so that an unchanged time after Play can be told from a
    // restart.
    for (int frame = 0; frame < 3; ++frame)
        scene.Frame(0.05);
    system.GetState().isSubEmitter = true;
    const float time = system.GetState().time;
    system.Play(true);
    EXPECT_EQ(system.GetState().time, time);
    // Turned on first, so that the check below shows SetRandomSeed clearing it.
    system.GetSettings().autoRandomSeed = true;
    system.SetRandomSeed(77);
    EXPECT_FALSE(system.GetSettings().autoRandomSeed);
    EXPECT_EQ(system.GetSettings().randomSeed, 77u);
    system.Stop(kParticleStopEmittingAndClear);
    // With the flag cleared Play works again. The restart is the moment an automatic seed would
    // replace 77.
    system.GetState().isSubEmitter = false;
    system.Play(true);
    EXPECT_EQ(system.GetSettings().randomSeed, 77u) << "no automatic seed any more";
}

// Every row makes a single change that must rule the procedural path out on its own.
TEST(ParticlePlayback, TheProceduralTestAllowsOnlyWhatASettingsOnlySimulationCanFollow)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("procedural", 3);
    // The baseline: an unchanged system passes, so a failure in a row comes from that row's
    // change.
    EXPECT_TRUE(system.ComputeSupportsProcedural());
    struct Row
    {
        const char* what;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*change)(ParticleSystem&);
    };
    const Row rows[] = {
        {"world space", [](ParticleSystem& s) { s.GetSettings().moveWithTransform = kParticleSimulationWorld; }},
        {"custom space", [](ParticleSystem& s) { s.GetSettings().moveWithTransform = kParticleSimulationCustom; }},
        {"rate over distance", [](ParticleSystem& s) { s.GetModules().emission.rateOverDistance.Reset(kMinMaxCurveScalar, 2.0f); }},
        {"external forces", [](ParticleSystem& s) { s.GetModules().externalForces.enabled = true; }},
        {"limit velocity", [](ParticleSystem& s) { s.GetModules().clampVelocity.enabled = true; }},
        {"rotation by speed", [](ParticleSystem& s) { s.GetModules().rotationBySpeed.enabled = true; }},
        {"collision", [](ParticleSystem& s) { s.GetModules().collision.enabled = true; }},
        {"trigger", [](ParticleSystem& s) { s.GetModules().trigger.enabled = true; }},
        {"sub-emitters", [](ParticleSystem& s) { s.GetModules().sub.enabled = true; }},
        {"noise", [](ParticleSystem& s) { s.GetModules().noise.enabled = true; }},
        {"per-particle trails", [](ParticleSystem& s) { s.GetModules().trail.enabled = true; }},
        {"random gravity", [](ParticleSystem& s) { s.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalarRange, 1.0f); }},
    };
    for (const Row& row : rows)
    {
        // Uses a new system for each row; on a shared one the first change would hide whether the
        // later ones matter.
        ParticleSystem& changed = scene.AddSystem(row.what, 3);
        row.change(changed);
        EXPECT_FALSE(changed.ComputeSupportsProcedural()) << row.what;
    }
    // Ribbon trails and a disabled main module's random gravity keep it.
    ParticleSystem& ribbons = scene.AddSystem("ribbons", 3);
    // The same switch as in the failing trail row. Only the mode set next makes the difference, so
    // the test must look at both.
    ribbons.GetModules().trail.enabled = true;
    ribbons.GetModules().trail.mode = kParticleTrailRibbon;
    // The random gravity set below fails on an enabled module. With the module off its curve is
    // not used and must not count.
    ribbons.GetModules().initial.enabled = false;
    ribbons.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalarRange, 1.0f);
    EXPECT_TRUE(ribbons.ComputeSupportsProcedural());
}

// A renderer in the renderable scene that is not visible: the culling case.
bool InScene(ParticleSystem& system) { return system.GetParticleRenderer() != nullptr && system.GetParticleRenderer()->IsInScene(); }

// Culled, a system keeps its update (an effect off-screen must still end and run its stop
// action): its clock and particles go on, and seen again it has nothing to catch up.
TEST(ParticlePlayback, AnInvisibleProceduralSystemCullsAndKeepsItsUpdate)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("culled", 3);
    system.Play(true);
    // The system has to be playing before this is asked. The check also proves that the renderer
    // exists, so the dereference that follows is valid.
    if (!InScene(system))
        GTEST_SKIP() << "no renderable scene in this program";
    ParticleSystemRenderer& renderer = *system.GetParticleRenderer();
    // Out of every camera's view (without the notice): the next completion culls it.
    renderer.GetRenderData().SetVisible(false);
    // SetVisible changed only the renderer's data and told the system nothing, so a frame has to
    // complete before the culling shows.
    scene.Frame(0.02);
    EXPECT_TRUE(system.GetState().culled) << "a completion finds it invisible";
    EXPECT_TRUE(IsListed(system)) << "it stays in the frame update";
    const double cullTime = system.GetState().cullTime;
    EXPECT_EQ(cullTime, scene.time.Get().GetCurrentTime());
    const float time = system.GetState().time;
    for (int frame = 0; frame < 25; ++frame)
        scene.Frame(0.1);
    // 25 frames of 0.1 s make 2.5 s. The total stays under the 5 s duration, so the clock does not
    // wrap and can be compared directly.
    EXPECT_NEAR(system.GetState().time, time + 2.5f, 1e-3f) << "the clock goes on while culled";
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.IsPlaying());
    const size_t count = system.GetParticleCount();
    // No frame runs between this call and the checks, so any change of time or particle count
    // would come from the call itself.
    renderer.BecameVisible();
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_TRUE(IsListed(system));
    EXPECT_EQ(system.GetState().playState, kParticlePlaying);
    EXPECT_NEAR(system.GetState().time, time + 2.5f, 1e-3f) << "nothing to catch up";
    EXPECT_EQ(system.GetParticleCount(), count);

    // Emission stopped while culled: the stop is kept and the particles run on.
    renderer.BecameInvisible();
    // No frame is needed here: the notice culls at once, unlike the flag written above.
    ASSERT_TRUE(system.GetState().culled);
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.1);
    // Writes the state directly instead of calling Stop, to put the system in the middle of an
    // emitting stop while it is culled.
    system.GetState().stopEmitting = true;
    system.GetState().stopTime = scene.time.Get().GetCurrentTime();
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.1);
    const double stopTime = system.GetState().stopTime;
    renderer.BecameVisible();
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_TRUE(system.GetState().stopEmitting) << "the stop is kept";
    EXPECT_EQ(system.GetState().stopTime, stopTime);
    EXPECT_EQ(system.GetState().playState, kParticlePlaying);
    // 2.5 s of the first stretch plus twice 0.5 s give 3.5. The fmod covers a clock that passes
    // the end of the 5 s loop.
    EXPECT_NEAR(system.GetState().time, std::fmod(time + 3.5f, 5.0f), 1e-3f) << "one second more of the clock";

    // A finished one is retired off-screen: its particles (5 s of lifetime) all died.
    renderer.BecameInvisible();
    ASSERT_TRUE(system.GetState().culled);
    // Six seconds outlast the lifetime by one, so even a particle emitted just before the stop is
    // gone by the end.
    for (int frame = 0; frame < 60; ++frame)
        scene.Frame(0.1);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsAlive());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_FALSE(IsListed(system)) << "retired";
    // Becoming visible must not revive a system that has already been retired.
    renderer.BecameVisible();
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
}

// Three systems are made invisible and updated for three frames, and none may end up culled or
// leave the active list. One simulates in world space, one had particles written into it from
// outside, and the third is as AddSystem made it.
TEST(ParticlePlayback, WorldSpaceAndChangedSettingsNeverCull)
{
    test::ParticleTestScene scene;
    ParticleSystem& world = scene.AddSystem("world", 3);
    world.GetSettings().moveWithTransform = kParticleSimulationWorld;
    world.Play(true);
    ParticleSystem& written = scene.AddSystem("written", 4);
    written.Play(true);
    Seed(written, 4);
    ParticleSystem& outside = scene.AddSystem("outside", 5);
    outside.Play(true);
    for (ParticleSystem* system : {&world, &written, &outside})
        system->GetParticleRenderer()->GetRenderData().SetVisible(false);
    SetPlayModeActive(false);
    for (int frame = 0; frame < 3; ++frame)
        scene.Frame(0.02);
    // Play mode is switched back on before the checks. They are EXPECTs placed after it, so a
    // failure among them cannot leave the mode off for later tests.
    SetPlayModeActive(true);
    for (ParticleSystem* system : {&world, &written, &outside})
    {
        EXPECT_FALSE(system->GetState().culled) << system->GetName();
        EXPECT_TRUE(IsListed(*system)) << system->GetName();
    }
}

// The sub system hangs under the root's transform and is also its sub-emitter, so a walk can reach
// it both ways. The calls build on each other: the states left by one are the starting point of
// the next.
TEST(ParticlePlayback, HierarchyOperationsActOnceOnASystemReachedTwice)
{
    test::ParticleTestScene scene;
    ParticleSystem& root = scene.AddSystem("root", 1);
    ParticleSystem& child = scene.AddSystem("child", 2, &root);
    ParticleSystem& grandchild = scene.AddSystem("grandchild", 3, &child);
    ParticleSystem& sub = scene.AddSystem("sub", 4, &root);
    test::AddSubEmitter(root, sub);
    Transform& top = *root.GetGameObject().QueryTransform();
    ParticleSystem::PlayHierarchy(top, true);
    EXPECT_EQ(root.GetState().playState, kParticlePlaying);
    EXPECT_EQ(child.GetState().playState, kParticlePlaying);
    EXPECT_EQ(grandchild.GetState().playState, kParticlePlaying);
    EXPECT_EQ(sub.GetState().playState, kParticleStopped) << "a sub-emitter reached again only follows its transform";
    EXPECT_TRUE(sub.HasTransformInterest());
    // Without children only the root.
    ParticleSystem::StopHierarchy(top, false, kParticleStopEmittingAndClear);
    EXPECT_EQ(root.GetState().playState, kParticleStopped);
    // The child is still playing, which shows that the flag confined the stop to the root.
    EXPECT_EQ(child.GetState().playState, kParticlePlaying);
    ParticleSystem::PauseHierarchy(top, true);
    EXPECT_EQ(child.GetState().playState, kParticlePaused);
    // The sub-emitter was stopped, not playing, and still ends up paused.
    EXPECT_EQ(sub.GetState().playState, kParticlePaused) << "sub-emitters pause with their spawner";
    ParticleSystem::PlayHierarchy(top, true);
    Seed(grandchild, 3);
    Seed(sub, 3);
    EXPECT_TRUE(ParticleSystem::IsAliveHierarchy(top, true));
    ParticleSystem::StopHierarchy(top, true, kParticleStopEmitting);
    // The seeded particles live 5 s and no frame has run, so a lower count could only come from
    // the stop.
    EXPECT_EQ(grandchild.GetParticleCount(), 3u) << "the emitting stop keeps the particles";
    EXPECT_EQ(sub.GetParticleCount(), 3u);
    ParticleSystem::StopHierarchy(top, true, kParticleStopEmittingAndClear);
    EXPECT_EQ(grandchild.GetParticleCount(), 0u);
    EXPECT_EQ(sub.GetParticleCount(), 0u) << "cleared as a sub-emitter";
    EXPECT_FALSE(ParticleSystem::IsAliveHierarchy(top, true));
    // Simulate with restart: sub-emitters restart with nothing simulated, the rest by t.
    ParticleSystem::SimulateHierarchy(top, true, 1.0f, true, true);
    EXPECT_NEAR(root.GetState().time, 1.0f, 1e-4f);
    EXPECT_NEAR(grandchild.GetState().time, 1.0f, 1e-4f);
    // Staying at 0 while the others reach 1 s shows that the sub-emitter was not also simulated as
    // a child of the transform.
    EXPECT_EQ(sub.GetState().time, 0.0f);
    EXPECT_EQ(sub.GetState().playState, kParticlePaused);
}

// The setting travels along parents and children that each carry a system, whichever member of the
// chain it is set on.
TEST(ParticlePlayback, PlayOnAwakeAppliesToTheWholeChainOfSystems)
{
    test::ParticleTestScene scene;
    ParticleSystem& root = scene.AddSystem("root", 1);
    ParticleSystem& child = scene.AddSystem("child", 2, &root);
    ParticleSystem& grandchild = scene.AddSystem("grandchild", 3, &child);
    // An object with only a transform, placed between the root and another system to interrupt the
    // chain.
    GameObject* plain = CreateGameObject("plain", "Transform", nullptr);
    plain->QueryTransform()->SetParent(root.GetGameObject().QueryTransform(), kSetParentKeepLocalPose);
    GameObject* below = CreateGameObject("below", "ParticleSystem", nullptr);
    below->QueryTransform()->SetParent(plain->QueryTransform(), kSetParentKeepLocalPose);
    ParticleSystem& belowPlain = *below->QueryComponent<ParticleSystem>();
    // Called on the deepest system, so the checks on child and root show the change travelling
    // upwards. The later call on the root shows the way down.
    grandchild.SetPlayOnAwake(false);
    EXPECT_FALSE(root.GetSettings().playOnAwake);
    EXPECT_FALSE(child.GetSettings().playOnAwake);
    EXPECT_FALSE(grandchild.GetSettings().playOnAwake);
    // Its flag was not written anywhere in the test, so true is the default it started with.
    EXPECT_TRUE(belowPlain.GetSettings().playOnAwake) << "a child without a system ends its branch";
    root.SetPlayOnAwake(true);
    EXPECT_TRUE(grandchild.GetSettings().playOnAwake);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
