// The main-thread completion and the frame's end: the stop actions (deactivation, delayed
// destruction, the message), never for a sub-emitter or outside play mode, an out-of-range
// action, the retired system's renderer, the messages of collisions and triggers, the lights
// callback, transform interest, awake and deactivation.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleMessageRecorder.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A system on a game object of its own (not destroyed by the scene), playing with a few
// particles that die within a frame or two.
ParticleSystem& DyingSystem(const char* name, int32_t stopAction)
{
    // The caller has to destroy this game object itself, unless the stop action does it. A test
    // that looks at the object afterwards should hold its instance ID, not a pointer.
    GameObject* gameObject = CreateGameObject(name, "ParticleSystem", nullptr);
    ParticleSystem& system = *gameObject->QueryComponent<ParticleSystem>();
    system.SetStopAction(stopAction);
    system.Play(true);
    std::vector<test::SeedParticle> particles(3);
    // At the 0.02 s frames used here the particles are 0.04 s old after two frames, past their
    // 0.03 s, so five frames leave room to spare.
    for (test::SeedParticle& particle : particles)
        particle.lifetime = 0.03f;
    test::SeedParticles(system, particles);
    // Only the emission stops; the seeded particles stay. The system therefore ends when the last
    // of them dies, which is the moment the stop actions wait for.
    system.Stop(kParticleStopEmitting);
    return system;
}

test::ParticleMessageRecorder& Recorder(GameObject& gameObject)
{
    // The recorder belongs to the game object and goes with it, so its counts must be read before
    // the object is destroyed.
    return *static_cast<test::ParticleMessageRecorder*>(AddComponent(gameObject, test::ParticleMessageRecorder::GetStaticTypeRecord()));
}

// A delayed-call manager in its slot while it lives.
class TestDelayedCalls
{
public:
    // The manager found in the slot is remembered before it is replaced, so that the destructor
    // can put it back.
    TestDelayedCalls() : m_Previous(GetGameManagerByIndexUnchecked(kManagerSlotDelayedCallManager))
    {
        m_Calls = static_cast<DelayedCallManager*>(ProduceObject(DelayedCallManager::GetStaticTypeRecord(),
                                                                 DelayedCallManager::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                                 CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Calls);
    }
    ~TestDelayedCalls()
    {
        // The slot gets its former manager before the temporary one is deleted, so it never points
        // to a deleted object.
        SetGameManagerByIndex(kManagerSlotDelayedCallManager, m_Previous);
        Object::Delete(m_Calls);
    }
    // A copy would delete the same manager a second time and write the slot twice.
    TestDelayedCalls(const TestDelayedCalls&) = delete;
    TestDelayedCalls& operator=(const TestDelayedCalls&) = delete;
    // Delayed calls run only when a test asks for it, which lets a test look at the state between
    // the request to destroy and the destruction.
    void RunFramePass() { m_Calls->Update(kDelayedCallRunFrame); }

private:
    DelayedCallManager* m_Calls = nullptr;
    // This one is not owned: it is only put back into the slot, never deleted here.
    Object* m_Previous = nullptr;
};

TEST(ParticleCompletion, TheStopActionsRunOnceTheLastParticleDies)
{
    test::ParticleTestScene scene;
    TestDelayedCalls calls;
    ParticleSystem& disable = DyingSystem("disable", kParticleStopActionDisable);
    ParticleSystem& destroy = DyingSystem("destroy", kParticleStopActionDestroy);
    ParticleSystem& message = DyingSystem("message", kParticleStopActionCallback);
    GameObject* disabled = &disable.GetGameObject();
    // An ID is kept instead of a pointer because this object will be destroyed during the test;
    // looking the ID up then gives null, where a pointer would dangle.
    const InstanceID destroyedID = destroy.GetGameObject().GetInstanceID();
    test::ParticleMessageRecorder& recorder = Recorder(message.GetGameObject());
    GameObject* messaged = &message.GetGameObject();
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.02);
    EXPECT_FALSE(disabled->IsActive()) << "stop action 1 deactivates";
    EXPECT_EQ(recorder.Count("OnParticleSystemStopped"), 1) << "stop action 3 sends the message once";
    EXPECT_EQ(message.GetState().playState, kParticleStopped);
    EXPECT_NE(FindInInstanceIDMap(destroyedID, true), nullptr) << "destroyed through the delayed calls";
    calls.RunFramePass();
    EXPECT_EQ(FindInInstanceIDMap(destroyedID, true), nullptr);
    // Five more frames after the end show that a system already stopped does not send its message
    // again.
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.02);
    EXPECT_EQ(recorder.Count("OnParticleSystemStopped"), 1);
    DestroyObjectImmediate(disabled);
    DestroyObjectImmediate(messaged);
}

// One burst of 5 at time 0 in a non-looping 0.1 s system, the particles living 0.25 s and not
// moving: local or world space, seen by a camera or off-screen (culled), with a stop action.
struct EffectRow
{
    const char* name;
    int32_t space;
    bool visible;
    int32_t stopAction;
};

ParticleSystem& OneBurstEffect(const EffectRow& row)
{
    GameObject* gameObject = CreateGameObject(row.name, "ParticleSystem", nullptr);
    ParticleSystem& system = *gameObject->QueryComponent<ParticleSystem>();
    // Play below has to start from time 0 without older particles, since the frame of the end is
    // counted from there.
    system.Stop(kParticleStopEmittingAndClear);
    system.SetRandomSeed(5);
    ParticleSystemSettings& settings = system.GetSettings();
    settings.looping = false;
    settings.lengthInSec = 0.1f;
    settings.moveWithTransform = row.space;
    system.SetStopAction(row.stopAction);
    ParticleSystemModules& m = system.GetModules();
    m.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.25f);
    m.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    // With the rate at zero and a burst of a single cycle, the five particles are the only ones
    // ever born, and their death alone decides the end. The system's length of 0.1 s is over well
    // before their 0.25 s.
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    m.emission.SetBurstCount(1);
    m.emission.bursts[0].time = 0.0f;
    m.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 5.0f);
    m.emission.bursts[0].cycleCount = 1;
    // Visibility is set before Play, so the culled rows are off-screen from their first frame on.
    system.GetParticleRenderer()->GetRenderData().SetVisible(row.visible);
    system.Play(true);
    return system;
}

// An effect off-screen ends as it does on screen: the frame of its stop action is the same in
// both spaces, seen or culled. A step ages the particles before it emits, and burst particles
// are not spread over the step: born at age 0 at the end of frame 1, aged 0.02 s by every later
// frame, they outlive 0.25 s in frame 14, the first f with (f - 1) * 0.02 > 0.25.
TEST(ParticleCompletion, ACulledEffectStopsAndRunsItsStopActionInTheFrameItWouldOnScreen)
{
    test::ParticleTestScene scene;
    TestDelayedCalls calls;
    // 0.25 / 0.02 is 12.5, so the result is 12 + 2 = 14. In frame 13 the particles are 12 x 0.02 =
    // 0.24 s old and still alive; in frame 14 they reach 0.26 s.
    const int expectedFrame = static_cast<int>(std::floor(0.25 / 0.02)) + 2;
    // Two spaces, two visibilities and three actions make twelve effects, which run side by side
    // in one scene.
    std::vector<EffectRow> rows;
    for (const int32_t space : {kParticleSimulationLocal, kParticleSimulationWorld})
        for (const bool visible : {true, false})
            for (const int32_t action : {kParticleStopActionDisable, kParticleStopActionDestroy, kParticleStopActionCallback})
                rows.push_back({"effect", space, visible, action});
    // The system pointer may be used only while the effect runs, as a destroy action frees the
    // system. The recorder is null except in the callback rows, and a stoppedIn of 0 means not
    // ended yet.
    struct Watched
    {
        ParticleSystem* system;
        InstanceID gameObject;
        test::ParticleMessageRecorder* recorder;
        int stoppedIn;
    };
    std::vector<Watched> watched;
    for (const EffectRow& row : rows)
    {
        ParticleSystem& system = OneBurstEffect(row);
        test::ParticleMessageRecorder* recorder =
            row.stopAction == kParticleStopActionCallback ? &Recorder(system.GetGameObject()) : nullptr;
        watched.push_back({&system, system.GetGameObject().GetInstanceID(), recorder, 0});
    }
    // Running far past frame 14 lets a late end show up with its own frame number, while an effect
    // that never ends keeps 0. Both fail the comparison after the loop.
    for (int frame = 1; frame <= 50; ++frame)
    {
        scene.Frame(0.02);
        // The delayed calls run right after the frame that queued them. Without this the destroy
        // rows would not end at all, and at any later point they would seem to end later than the
        // others.
        calls.RunFramePass();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            Watched& w = watched[i];
            const auto* gameObject = static_cast<GameObject*>(FindInInstanceIDMap(w.gameObject, true));
            // Each action leaves a different trace: an inactive game object, an ID that no longer
            // resolves, or a recorded message. The object is dereferenced only in the disable
            // rows, where nothing destroys it.
            const bool ended = rows[i].stopAction == kParticleStopActionDisable   ? !gameObject->IsActive()
                               : rows[i].stopAction == kParticleStopActionDestroy ? gameObject == nullptr
                                                                                  : w.recorder->Count("OnParticleSystemStopped") > 0;
            if (w.stoppedIn == 0 && ended)
                w.stoppedIn = frame;
            // An ended effect is skipped before its system is touched, because in a destroy row
            // that pointer no longer leads to a living object.
            if (w.stoppedIn != 0)
                continue;
            SCOPED_TRACE(testing::Message() << "space " << rows[i].space << ", visible " << rows[i].visible << ", action "
                                            << rows[i].stopAction << ", frame " << frame);
            // While it lives, the culled one keeps its clock and its particles.
            EXPECT_NEAR(w.system->GetState().time, std::min(0.1, frame * 0.02), 1e-5);
            // The burst is there from the first frame, and all five particles share one age, so
            // the count stays at 5 until the frame in which the effect ends.
            EXPECT_EQ(w.system->GetParticleCount(), 5u);
            EXPECT_EQ(w.system->GetState().culled, rows[i].space == kParticleSimulationLocal && !rows[i].visible)
                << "a local system off-screen culls, a world one never";
        }
    }
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(watched[i].stoppedIn, expectedFrame)
            << "space " << rows[i].space << ", visible " << rows[i].visible << ", action " << rows[i].stopAction;
        if (watched[i].recorder != nullptr)
        {
            EXPECT_EQ(watched[i].recorder->Count("OnParticleSystemStopped"), 1) << "the message once";
        }
        // The destroy rows have removed their objects by now, and the lookup gives null for them;
        // the other rows still need cleaning up.
        if (Object* gameObject = FindInInstanceIDMap(watched[i].gameObject, true))
            DestroyObjectImmediate(static_cast<GameObject*>(gameObject));
    }
}

TEST(ParticleCompletion, ASubEmitterOrASystemOutsidePlayModeRunsNoStopAction)
{
    test::ParticleTestScene scene;
    TestDelayedCalls calls;
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& child = DyingSystem("child", kParticleStopActionDestroy);
    test::AddSubEmitter(parent, child);
    parent.Play(true);
    const InstanceID childID = child.GetGameObject().GetInstanceID();
    // 0.4 s is many times the 0.03 s the child's particles live, and the delayed calls run in each
    // frame, so a destruction wrongly queued would be carried out here and seen.
    for (int frame = 0; frame < 20; ++frame)
    {
        scene.Frame(0.02);
        calls.RunFramePass();
    }
    ASSERT_NE(FindInInstanceIDMap(childID, true), nullptr) << "a sub-emitter never destroys its game object, however often it runs empty";
    parent.GetModules().sub.enabled = false;
    // The child's own last particles die outside play mode: no action either.
    ParticleSystem& outside = DyingSystem("outside", kParticleStopActionDisable);
    // Play mode is switched off only after the system has been set up and started, so the frames
    // in which its particles die are the ones outside it. The flag is global and must be set again
    // for the tests that follow.
    SetPlayModeActive(false);
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.02);
    SetPlayModeActive(true);
    EXPECT_TRUE(outside.GetGameObject().IsActive());
    EXPECT_EQ(outside.GetState().playState, kParticleStopped) << "retired all the same";
    DestroyObjectImmediate(&outside.GetGameObject());
    DestroyObjectImmediate(&child.GetGameObject());
}

TEST(ParticleCompletion, AnOutOfRangeStopActionIsReportedAndTheSystemStillRetires)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = DyingSystem("damaged", kParticleStopActionNone);
    // Only memory damage gets past the setters' limits.
    system.GetSettings().stopAction = 9;
    test::LogCapture log;
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.02);
    EXPECT_TRUE(log.Contains("Unexpected ParticleSystemStopAction"));
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
    // An index of -1 means the system has left the manager's active ones: the unknown action must
    // not keep it there.
    EXPECT_EQ(system.activeIndex, -1);
    DestroyObjectImmediate(&system.GetGameObject());
}

TEST(ParticleCompletion, ARetiredSystemLeavesTheRenderableScene)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = DyingSystem("retired", kParticleStopActionNone);
    ParticleSystemRenderer& renderer = *system.GetParticleRenderer();
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.02);
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
    EXPECT_FALSE(renderer.GetRenderable()) << "the retired renderer has nothing to draw";
    EXPECT_FALSE(renderer.IsInScene());
    // Playing again, the first completion gives it content again.
    system.Play(true);
    // Play alone is not enough for the check below: a frame has to be completed before the
    // renderer is asked again.
    scene.Frame(0.02);
    EXPECT_TRUE(renderer.GetRenderable());
    DestroyObjectImmediate(&system.GetGameObject());
}

TEST(ParticleCompletion, TransformInterestLastsFromTheStartToTheCompletionThatFindsTheSystemStopped)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("once", 1);
    system.GetSettings().looping = false;
    system.SetLengthInSec(0.05f);
    // Interest is dropped by hand first, so the check after Play shows that Play itself turned it
    // on.
    system.SetTransformInterest(false);
    EXPECT_FALSE(system.HasTransformInterest());
    system.Play(true);
    EXPECT_TRUE(system.HasTransformInterest());
    scene.Frame(0.02);
    EXPECT_TRUE(system.HasTransformInterest());
    // The step that reaches the end stops the system (it has no particles) inside its update.
    for (int frame = 0; frame < 5; ++frame)
        scene.Frame(0.02);
    // One frame and five more make 0.12 s, over twice the length of 0.05 s. That leaves room for
    // the step that stops the system as well as the completion that then drops the interest.
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
    EXPECT_FALSE(system.HasTransformInterest());
}

TEST(ParticleCompletion, CollisionMessagesGoOncePerColliderBothWaysAndTriggersClampTheAges)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("sparks", 1);
    test::ParticleMessageRecorder& own = Recorder(system.GetGameObject());
    GameObject* wall = CreateGameObject("wall", "Transform", nullptr);
    GameObject* floor = CreateGameObject("floor", "Transform", nullptr);
    test::ParticleMessageRecorder& wallRecorder = Recorder(*wall);
    test::ParticleMessageRecorder& floorRecorder = Recorder(*floor);
    system.GetModules().collision.enabled = true;
    system.GetModules().collision.collisionMessages = true;
    system.GetModules().trigger.enabled = true;
    system.Play(true);
    // Six particles are needed only so that index 2, used below for the age and the trigger list,
    // is a living one.
    test::SeedParticles(system, std::vector<test::SeedParticle>(6));
    // Three events with the wall, then two with the floor: grouped by collider.
    dynamic_array<ParticleCollisionRecord>& events = system.GetParticles().CollisionEvents();
    // The IDs are those of components on the wall and the floor, while the messages are expected
    // to name and reach the game objects they sit on.
    for (const InstanceID collider : {wallRecorder.GetInstanceID(), wallRecorder.GetInstanceID(), wallRecorder.GetInstanceID(),
                                      floorRecorder.GetInstanceID(), floorRecorder.GetInstanceID()})
    {
        ParticleCollisionRecord record{};
        record.bodyInstanceID = collider;
        events.push_back(record);
    }
    system.GetParticles().Floats(kParticleAgePercent)[2] = 350.0f;
    system.GetParticles().TriggerList(kParticleTriggerEnter).push_back(2);
    // The completion is called directly, without a simulation step before it, so it works on just
    // the events, the age and the trigger entry placed by hand above.
    system.CompleteUpdate(kParticleUpdateNone);
    EXPECT_EQ(own.Count("OnParticleCollision"), 2);
    // Five events become two collision messages, one for each run of the same collider, and the
    // trigger message makes three. The second part of a record names the other object: the system
    // hears "wall", the wall hears "sparks".
    ASSERT_EQ(own.received.size(), 3u);
    EXPECT_EQ(own.received[0].second, "wall");
    EXPECT_EQ(own.received[1].second, "floor");
    EXPECT_EQ(wallRecorder.Count("OnParticleCollision"), 1);
    EXPECT_EQ(wallRecorder.received[0].second, "sparks");
    EXPECT_EQ(floorRecorder.Count("OnParticleCollision"), 1);
    EXPECT_EQ(own.Count("OnParticleTrigger"), 1);
    EXPECT_EQ(system.GetParticles().Floats(kParticleAgePercent)[2], kParticleDeadAgeCap);
    // The list is emptied once the message is out; entries left in it would be reported again by
    // the next completion.
    EXPECT_TRUE(system.GetParticles().TriggerList(kParticleTriggerEnter).empty());
    EXPECT_EQ(GetObjectCallbackRestrictions(), kObjectCallbackRestrictNone) << "the restriction is put back";
    DestroyObjectImmediate(wall);
    DestroyObjectImmediate(floor);
}

TEST(ParticleCompletion, TheLightsCallbackIsRegisteredOnce)
{
    test::ParticleTestScene scene;
    ParticleSystem& first = scene.AddSystem("first", 1);
    ParticleSystem& second = scene.AddSystem("second", 2);
    first.GetModules().lights.enabled = true;
    second.GetModules().lights.enabled = true;
    first.CompleteUpdate(kParticleUpdateNone);
    second.CompleteUpdate(kParticleUpdateNone);
    // The first system completes twice and the second once, which gives three chances to register
    // the callback for the one entry expected.
    first.CompleteUpdate(kParticleUpdateNone);
    const CallbackList<void(LightCullJobData*, CullResults*, VisibleLightList*, int32_t*, int32_t)>& list =
        GetEngineCallbacks().lightProbeProxyUpdate;
    int entries = 0;
    CallbackListBase::Entry entry;
    // ReadEntry returns false past the last entry, which ends the loop. The list stores its
    // functions under one general pointer type, so the callback is cast to that type before
    // comparing.
    for (uint32_t i = 0; list.ReadEntry(i, entry); ++i)
        entries += entry.function == reinterpret_cast<CallbackListBase::AnyFunction>(&ParticleSystem::AddParticleLightsCallback) ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST(ParticleCompletion, AwakeModeZeroDoesNotPlayAndDeactivationLeavesTheFrame)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("awake", 1);
    // Were playOnAwake off, the two checks for a stopped system below would pass without proving
    // anything about the awake mode.
    ASSERT_TRUE(system.GetSettings().playOnAwake);
    system.AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(system.GetState().playState, kParticleStopped) << "a reset's awake does not play";
    system.AwakeFromLoad(kAwakeModeAnimatedWrite);
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
    system.AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(system.GetState().playState, kParticlePlaying);
    EXPECT_NE(system.activeIndex, -1);
    test::SeedParticles(system, std::vector<test::SeedParticle>(4));
    scene.time.Advance(0.02);
    // The frame is scheduled but not finished, so the system has a job in flight at the moment its
    // game object is deactivated.
    GetParticleSystemManager().ScheduleFrameUpdate();
    ASSERT_TRUE(system.jobPending);
    system.GetGameObject().SetActive(false);
    // Deactivation has to wait for the job before it clears the particles, since the job works on
    // the same store.
    EXPECT_FALSE(system.jobPending);
    EXPECT_EQ(system.activeIndex, -1);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_FALSE(system.HasTransformInterest());
    // This closes the frame opened by ScheduleFrameUpdate, and it has to cope with a system that
    // left the active ones in between.
    GetParticleSystemManager().FinishFrameUpdate();
    // Inactive: neither awake nor Play starts it.
    system.AwakeFromLoad(kAwakeModeLoadedFromFile);
    system.Play(true);
    EXPECT_EQ(system.activeIndex, -1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
