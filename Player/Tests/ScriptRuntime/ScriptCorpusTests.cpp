// Behaviours of the corpus (Managed/Tests/Corpus) run as a game runs them: added to game objects,
// driven through whole player frames on a clock the test moves, their keys pressed through SDL's
// event queue and the window layer's pump. What they do is checked against closed forms worked
// out here from the frame times the time manager reports: a bounded step along a line, a linear
// colour blend at a ping-pong time, the ZXY quaternion of Euler angles and the angles read back,
// and a key's down, held and up frames.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/KeyCodes.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MonoClass* CorpusClass(const char* name)
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kScriptCorpusSlot);
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.Corpus", name) : nullptr;
}

template<class T>
T Field(MonoBehaviour& behaviour, const char* name)
{
    T value{};
    MonoObject* instance = behaviour.GetInstance();
    MonoClassField* field = g_ScriptingRuntime.mono_class_get_field_from_name(g_ScriptingRuntime.mono_object_get_class(instance), name);
    EXPECT_NE(field, nullptr) << name;
    if (field != nullptr)
        g_ScriptingRuntime.mono_field_get_value(instance, field, &value);
    return value;
}

struct FieldColor
{
    float r, g, b, a;
};

class ScriptCorpusTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        FrameTestWorld::SetUp();
        ASSERT_NE(CorpusClass("MoveToTarget"), nullptr) << "the corpus assembly is not in the data folder";
    }
    void TearDown() override
    {
        for (GameObject* made : m_Made)
            DestroyGameObjectHierarchy(*made);
        FrameTestWorld::TearDown();
    }

    MonoBehaviour& Add(const char* className)
    {
        GameObject* gameObject = test::MakeHierarchyNode(className, nullptr);
        m_Made.push_back(gameObject);
        MonoBehaviour* behaviour = test::AddScriptComponent(m_Objects, gameObject, CorpusClass(className));
        EXPECT_NE(behaviour, nullptr);
        return *behaviour;
    }
    static Transform& TransformOf(MonoBehaviour& behaviour) { return *behaviour.GetGameObject().QueryTransform(); }

    // One frame 1/50 s after the last; the frame's delta time as the time manager gives it.
    double Frame()
    {
        m_Clock += 0.02;
        RunFrameAt(m_Clock);
        return time->GetDeltaTime();
    }

    test::ScopedScriptingManager m_Scripting;
    test::TestObjects m_Objects;
    std::vector<GameObject*> m_Made;
    double m_Clock = 0.0;
};

// Speed 2 towards (3, 4, 0) from the origin: after frames of total time T the object has gone
// min(5, 2T) along (0.6, 0.8), and it lands on the target exactly.
TEST_F(ScriptCorpusTest, MoveTowardsStepsAlongTheLineAndLandsOnTheTarget)
{
    MonoBehaviour& mover = Add("MoveToTarget");
    double travelled = 0.0;
    for (int frame = 0; frame < 200; ++frame)
    {
        travelled = std::min(5.0, travelled + 2.0 * Frame());
        const Vector3f position = TransformOf(mover).GetPosition();
        ASSERT_NEAR(position.x, 0.6 * travelled, 2e-5) << frame;
        ASSERT_NEAR(position.y, 0.8 * travelled, 2e-5) << frame;
        ASSERT_EQ(position.z, 0.0f) << frame;
    }
    ASSERT_EQ(travelled, 5.0) << "the frames did not add up to the whole way";
    const Vector3f landed = TransformOf(mover).GetPosition();
    EXPECT_EQ(landed.x, 3.0f);
    EXPECT_EQ(landed.y, 4.0f);
}

// Red to blue at t = PingPong(time, 1), t clamped: (1 - t, 0, t, 1) every frame, through the
// turn at time 1.
TEST_F(ScriptCorpusTest, ColorLerpBlendsRedToBlueAtThePingPongTime)
{
    MonoBehaviour& pulse = Add("ColorPulse");
    for (int frame = 0; frame < 80; ++frame)
    {
        Frame();
        const double now = time->GetCurrentTime();
        const double t = 1.0 - std::fabs(std::fmod(now, 2.0) - 1.0);
        const FieldColor color = Field<FieldColor>(pulse, "current");
        ASSERT_NEAR(color.r, 1.0 - t, 1e-5) << now;
        ASSERT_EQ(color.g, 0.0f) << now;
        ASSERT_NEAR(color.b, t, 1e-5) << now;
        ASSERT_EQ(color.a, 1.0f) << now;
    }
    EXPECT_GT(time->GetCurrentTime(), 1.2) << "the blend never turned back";
}

// Euler (30, yaw, 0) in the scripting order ZXY is qY(yaw) * qX(30): (cy sx, sy cx, -sy sx, cy cx)
// with c and s of the half angles (or its negation, the same rotation); the angles the script
// reads back from the transform are the ones it set.
TEST_F(ScriptCorpusTest, QuaternionEulerIsTheZXYProductAndReadsBackItsAngles)
{
    MonoBehaviour& spinner = Add("Spinner");
    double yaw = 0.0;
    const double kDegrees = M_PI / 180.0;
    for (int frame = 0; frame < 260; ++frame)
    {
        yaw = std::fmod(yaw + 90.0 * Frame(), 360.0);
        const double hy = yaw * kDegrees / 2.0, hx = 30.0 * kDegrees / 2.0;
        const double expected[4] = {std::cos(hy) * std::sin(hx), std::sin(hy) * std::cos(hx), -std::sin(hy) * std::sin(hx),
                                    std::cos(hy) * std::cos(hx)};
        const Quaternionf q = TransformOf(spinner).GetRotation();
        const double sign = q.w * expected[3] + q.x * expected[0] + q.y * expected[1] + q.z * expected[2] < 0.0 ? -1.0 : 1.0;
        ASSERT_NEAR(sign * q.x, expected[0], 1e-4) << yaw;
        ASSERT_NEAR(sign * q.y, expected[1], 1e-4) << yaw;
        ASSERT_NEAR(sign * q.z, expected[2], 1e-4) << yaw;
        ASSERT_NEAR(sign * q.w, expected[3], 1e-4) << yaw;
        const Vector3f angles = Field<Vector3f>(spinner, "readBack");
        ASSERT_NEAR(angles.x, 30.0, 2e-3) << yaw;
        const double yawBack = std::fmod(angles.y + 360.0, 360.0);
        ASSERT_NEAR(std::min(std::fabs(yawBack - yaw), 360.0 - std::fabs(yawBack - yaw)), 0.0, 2e-3) << yaw;
        ASSERT_NEAR(std::fmod(angles.z + 360.0 + 180.0, 360.0) - 180.0, 0.0, 2e-3) << yaw;
    }
    EXPECT_GT(time->GetCurrentTime(), 4.5) << "the yaw never wrapped";
}

// The player keeps no crash reports: a sender's start finds an empty list (an array, not null),
// sends nothing, and the report it asks about has no data (null, 0 seconds written over the
// script's -1) and cannot be removed.
TEST_F(ScriptCorpusTest, ACrashReportSenderFindsNoReportsAndItsLookUpsFindNothing)
{
    MonoBehaviour& sender = Add("CrashReportSender");
    Frame();
    Frame();
    EXPECT_EQ(Field<int32_t>(sender, "reportCount"), 0) << "-1: the start never ran or the list was null";
    EXPECT_EQ(Field<int32_t>(sender, "sent"), 0);
    EXPECT_EQ(Field<uint8_t>(sender, "askedFound"), 0);
    EXPECT_EQ(Field<double>(sender, "askedSeconds"), 0.0);
    EXPECT_EQ(Field<uint8_t>(sender, "askedRemoved"), 0);
}

// A behaviour reads its own script's class name (the behaviour's managed class, as no script
// asset names it here) and that its object is neither static nor statically batched: the
// player batches nothing statically.
TEST_F(ScriptCorpusTest, ABehaviourReadsItsScriptClassNameAndThatNothingIsBatchedStatically)
{
    MonoBehaviour& report = Add("BatchingReport");
    Frame();
    MonoString* name = Field<MonoString*>(report, "scriptName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(test::ToStdString(name), "BatchingReport");
    EXPECT_EQ(Field<uint8_t>(report, "batchedStatically"), 0) << "1: the start never ran, or the answer was true";
    EXPECT_EQ(Field<uint8_t>(report, "markedStatic"), 0);
}

// A colour packs into bytes channel by channel, clamped to 0..1 and rounded (0.5 * 255 + 0.5 is
// 128, 0.25 * 255 + 0.5 = 64.25 is 64, 1.2 and -0.1 clamp to 255 and 0), and the bytes read back
// as channels over 255.
TEST_F(ScriptCorpusTest, AColourPacksIntoClampedRoundedBytesAndReadsBackOverTwoFiftyFive)
{
    MonoBehaviour& team = Add("TeamColour");
    Frame();
    struct Bytes
    {
        uint8_t r, g, b, a;
    };
    const Bytes saved = Field<Bytes>(team, "saved");
    EXPECT_EQ(int(saved.r), 128);
    EXPECT_EQ(int(saved.g), 255);
    EXPECT_EQ(int(saved.b), 0);
    EXPECT_EQ(int(saved.a), 64);
    const FieldColor loaded = Field<FieldColor>(team, "loaded");
    EXPECT_FLOAT_EQ(loaded.r, 128.0f / 255.0f);
    EXPECT_EQ(loaded.g, 1.0f);
    EXPECT_EQ(loaded.b, 0.0f);
    EXPECT_FLOAT_EQ(loaded.a, 64.0f / 255.0f);
}

// Warnings and errors with and without the object they are about, formatted or not, and an
// exception about the behaviour: each one record of its log type, with the mode flags of that
// type (bit 0x4000 on the messages), the formatted text, and the behaviour's instance ID where
// it was given, else 0.
TEST_F(ScriptCorpusTest, WarningsErrorsAndExceptionsReachTheLogWithTheirTypeTextAndObject)
{
    test::ExpectedLogRecords expected(
        {"low ammo", "3 shots left", "3 of 30 left", "jammed after 27 shots", "rifle jammed", "the breech is stuck"});
    test::LogCapture capture;
    MonoBehaviour& weapon = Add("AmmoWarnings");
    Frame();
    const int32_t id = weapon.GetInstanceID();
    struct Row
    {
        const char* message;
        LogType type;
        int32_t mode;
        int32_t instanceID;
    };
    const Row rows[] = {
        {"low ammo", kLogTypeWarning, 0x4200, id},     {"3 shots left", kLogTypeWarning, 0x4200, 0},
        {"3 of 30 left", kLogTypeWarning, 0x4200, id}, {"jammed after 27 shots", kLogTypeError, 0x4100, 0},
        {"rifle jammed", kLogTypeError, 0x4100, id},
    };
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), std::size(rows) + 1);
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        EXPECT_EQ(records[i].message, rows[i].message) << i;
        EXPECT_EQ(records[i].type, rows[i].type) << rows[i].message;
        EXPECT_EQ(records[i].mode, rows[i].mode) << rows[i].message;
        EXPECT_EQ(records[i].instanceID, rows[i].instanceID) << rows[i].message;
    }
    const test::CapturedRecord& thrown = records.back();
    EXPECT_EQ(thrown.type, kLogTypeException);
    EXPECT_NE(thrown.message.find("InvalidOperationException: the breech is stuck"), std::string::npos) << thrown.message;
    EXPECT_EQ(thrown.instanceID, id);
}

// Components by index: the locked axis of a position set back each frame, (1, 2, 3) staying
// (1, 0, 3); an axis past z refused with the index text; a colour's red channel at 0.25, that
// tint as a vector 2c - 1 = (-0.5, 1, 1, 1), and the quaternion of a 90 degree yaw packed as
// (0, sin 45, 0, cos 45).
TEST_F(ScriptCorpusTest, ComponentsByIndexLockAnAxisPickAChannelAndPackATurn)
{
    MonoBehaviour& lock = Add("AxisLock");
    MonoBehaviour& picker = Add("ChannelPicker");
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
        const Vector3f position = TransformOf(lock).GetPosition();
        EXPECT_EQ(position.x, 1.0f) << frame;
        EXPECT_EQ(position.y, 0.0f) << frame;
        EXPECT_EQ(position.z, 3.0f) << frame;
    }
    MonoString* refused = Field<MonoString*>(lock, "refused");
    EXPECT_TRUE(refused == nullptr || test::ToStdString(refused).empty());

    const FieldColor tint = Field<FieldColor>(picker, "tint");
    EXPECT_EQ(tint.r, 0.25f);
    EXPECT_EQ(tint.g, 1.0f);
    EXPECT_EQ(tint.b, 1.0f);
    EXPECT_EQ(tint.a, 1.0f);
    const FieldColor shaderTint = Field<FieldColor>(picker, "shaderTint");
    EXPECT_EQ(shaderTint.r, -0.5f);
    EXPECT_EQ(shaderTint.g, 1.0f);
    EXPECT_EQ(shaderTint.b, 1.0f);
    EXPECT_EQ(shaderTint.a, 1.0f);
    const FieldColor turn = Field<FieldColor>(picker, "packedTurn");
    EXPECT_NEAR(turn.r, 0.0, 1e-6);
    EXPECT_NEAR(turn.g, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(turn.b, 0.0, 1e-6);
    EXPECT_NEAR(turn.a, std::sqrt(0.5), 1e-6);

    MonoBehaviour& outside = Add("AxisLock");
    MonoObject* instance = outside.GetInstance();
    MonoClassField* axis =
        g_ScriptingRuntime.mono_class_get_field_from_name(g_ScriptingRuntime.mono_object_get_class(instance), "lockedAxis");
    ASSERT_NE(axis, nullptr);
    int32_t three = 3;
    g_ScriptingRuntime.mono_field_set_value(instance, axis, &three);
    Frame();
    EXPECT_EQ(test::ToStdString(Field<MonoString*>(outside, "refused")), "Invalid Vector3 index!");
    EXPECT_EQ(TransformOf(outside).GetPosition().y, 2.0f) << "a refused axis locks nothing";
}

// The space key pressed and released through SDL's queue, as the window system delivers it: the
// pump puts it in the input manager and the GUI event queue, the script sees the press in that
// frame alone (by code and by name), the key held in the next, the release in the third.
TEST_F(ScriptCorpusTest, AKeyPressThroughTheEventQueueIsDownOneFrameHeldThenUp)
{
    InputManager* input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(),
                                                                   0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(input, nullptr);
    Object* savedInput = GetGameManagerByIndexUnchecked(kManagerSlotInputManager);
    SetGameManagerByIndex(kManagerSlotInputManager, input);
    const bool startedEvents = SDL_WasInit(SDL_INIT_EVENTS) == 0;
    ASSERT_TRUE(!startedEvents || InitializeSdl(SDL_INIT_EVENTS));
    GetWindowInputState() = WindowInputState();
    test::DrainSdlEvents();

    MonoBehaviour& jumper = Add("KeyJumper");
    Frame();
    std::string seen;
    const auto frameWith = [&](bool push, bool down) {
        if (push)
            test::PushKeyThroughSdl(down, SDLK_SPACE);
        PumpWindowEvents();
        InputEventQueue& queue = GetInputEventQueue();
        for (int i = 0; i < queue.GetCount(); ++i)
            if (queue.GetEvent(i).keyCode == kKeySpace)
                seen += queue.GetEvent(i).type == InputEvent::kKeyDown ? "down " : "up ";
        Frame();
        return std::to_string(Field<int32_t>(jumper, "jumps")) + " " + std::to_string(Field<int32_t>(jumper, "namedJumps")) + " " +
               std::to_string(Field<int32_t>(jumper, "releases")) + " " + (Field<uint8_t>(jumper, "held") != 0 ? "held" : "free");
    };
    EXPECT_EQ(frameWith(false, false), "0 0 0 free");
    EXPECT_EQ(frameWith(true, true), "1 1 0 held");
    EXPECT_EQ(frameWith(false, false), "1 1 0 held");
    EXPECT_EQ(frameWith(true, false), "1 1 1 free");
    EXPECT_EQ(frameWith(false, false), "1 1 1 free");
    EXPECT_EQ(seen, "down up ");

    test::DrainSdlEvents();
    GetWindowInputState() = WindowInputState();
    if (startedEvents)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    SetGameManagerByIndex(kManagerSlotInputManager, savedInput);
    Object::Delete(input);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
