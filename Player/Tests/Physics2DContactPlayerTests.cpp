// The 2D contact messages in the player's own run, in a process of its own: the sample game's
// variant whose first scene holds a static ground, a trigger zone and a falling box with a
// dynamic Rigidbody2D and the game's SamplePhysics2DWatcher script (C#, compiled by mcs). Before
// the main loop the "contacts2d" scenario runs frames until the world has taken 100 fixed steps
// and prints the field offsets of the managed Collision2D and ContactPoint2D as the runtime's
// field table has them. The test reads what the script told the game's log: the six collision and
// trigger messages with their Collision2D seen from the box, checked against a NumPy model of the
// free fall (when the shapes come within the solver's skin of the zone and of the ground, the
// velocity at impact) and the geometry of a unit box resting on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Records/Physics2DModuleClasses.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/PlayerLoop.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/LoggedPlayerRun.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

constexpr int kStepBeforeMainLoop = 37;
constexpr int kCountedSteps = 100;
constexpr int kMostFrames = 400000;

PlayerLoopCallback s_FixedStep = nullptr;
int s_Steps = 0;

bool HasBox()
{
    dynamic_array<InstanceID> bodies(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Rigidbody2D::GetStaticTypeRecord(), bodies, true);
    for (InstanceID id : bodies)
    {
        Rigidbody2D* body = PPtr<Rigidbody2D>::FromInstanceID(id).Get();
        if (body != nullptr && body->GetGameObjectPtr() != nullptr && std::string(body->GetGameObject().GetName()) == "Box2D")
            return body->GetBody() != nullptr;
    }
    return false;
}

void CountedFixedStep()
{
    const Physics2DWorld* world = GetPhysics2DWorld();
    const float lastLength = world != nullptr ? world->GetLastStepLength() : 0.0f;
    const double lastTime = world != nullptr ? world->GetLastStepTime() : 0.0;
    s_FixedStep();
    if (world != nullptr && (world->GetLastStepTime() != lastTime || world->GetLastStepLength() != lastLength))
        ++s_Steps;
}

void PrintOffsets(MonoClass* klass, const char* className, const char* const* fields, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        MonoClassField* field = klass != nullptr ? GetManagedClassField(klass, fields[i]) : nullptr;
        std::printf("offset %s.%s %d\n", className, fields[i], field != nullptr ? static_cast<int>(GetManagedFieldOffset(field)) : -1);
    }
}

void StepTheScene(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    if (!HasBox())
    {
        std::printf("no 2D box in the first scene\n");
        return;
    }
    const TimeManager* time = TimeManagerInstance();
    std::printf("gravity %.9g, fixed step %.9g\n", GetPhysics2DWorld()->GetSolverWorld()->GetGravity().y,
                time != nullptr ? time->GetFixedDeltaTime() : 0.0f);
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    const char* const collisionFields[] = {"m_Collider",       "m_OtherCollider",    "m_Rigidbody", "m_OtherRigidbody",
                                           "m_ReusedContacts", "m_RelativeVelocity", "m_Enabled"};
    const char* const pointFields[] = {"m_Point",         "m_Normal",         "m_RelativeVelocity", "m_Separation",
                                       "m_NormalImpulse", "m_TangentImpulse", "m_Collider",         "m_OtherCollider",
                                       "m_Rigidbody",     "m_OtherRigidbody", "m_Enabled"};
    PrintOffsets(classes != nullptr ? classes->collision2D : nullptr, "Collision2D", collisionFields, std::size(collisionFields));
    PrintOffsets(classes != nullptr ? classes->contactPoint2D : nullptr, "ContactPoint2D", pointFields, std::size(pointFields));
    const char* const hitFields[] = {"m_Centroid", "m_Point", "m_Normal", "m_Distance", "m_Fraction", "m_Collider"};
    PrintOffsets(classes != nullptr ? classes->raycastHit2D : nullptr, "RaycastHit2D", hitFields, std::size(hitFields));
    const char* const filterFields[] = {"useTriggers", "useOutsideNormalAngle", "layerMask", "minDepth", "maxNormalAngle"};
    PrintOffsets(FindManagedClassInAssembly("MorixEngine.Physics2DModule.dll", "MorixEngine", "ContactFilter2D"), "ContactFilter2D",
                 filterFields, std::size(filterFields));
    const char* const distanceFields[] = {"m_PointA", "m_Normal", "m_Distance", "m_IsValid"};
    PrintOffsets(FindManagedClassInAssembly("MorixEngine.Physics2DModule.dll", "MorixEngine", "ColliderDistance2D"), "ColliderDistance2D",
                 distanceFields, std::size(distanceFields));
    PlayerLoopCallback& position = GetPlayerLoopTable().positions[kPlayerLoopPhysics2DFixedUpdate];
    s_FixedStep = position;
    if (s_FixedStep == nullptr)
    {
        std::printf("nothing at position 46\n");
        return;
    }
    position = &CountedFixedStep;
    for (int frame = 0; frame < kMostFrames && s_Steps < kCountedSteps; ++frame)
        PlayerLoop();
    position = s_FixedStep;
    std::printf("fixed steps counted: %d\n", s_Steps);
    std::fflush(stdout);
}

const PlayerStartupObserver kSceneObserver = {&StepTheScene};

using test::NumberAfter;

// The log line the watcher wrote for a message ("" when none).
std::string MessageLine(const std::string& logged, const std::string& message)
{
    const size_t at = logged.find("2D message " + message + " on Box2D: ");
    if (at == std::string::npos)
        return std::string();
    const size_t end = logged.find('\n', at);
    return logged.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The numbers after each occurrence of a prefix.
std::vector<double> NumbersAfterEach(const std::string& text, const std::string& prefix, int count)
{
    std::vector<double> numbers;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
    {
        const char* cursor = text.c_str() + at + prefix.size();
        for (int i = 0; i < count; ++i)
        {
            char* next = nullptr;
            numbers.push_back(std::strtod(cursor, &next));
            cursor = next;
        }
    }
    return numbers;
}

class Contacts2DPlayer : public test::LoggedPlayerRun
{
protected:
    Contacts2DPlayer() : LoggedPlayerRun("contacts2d") {}
};

TEST_F(Contacts2DPlayer, TheWatcherScriptHearsTheSixMessagesWithCollisionsSeenFromTheBox)
{
    const fs::path data = root / "Contacts2D_Data";
    const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                                                 MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player",
                                                                                 MORIX_PLAYER_EXECUTABLE, "--physics2d-contacts"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "contacts2d", (root / "Contacts2D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    // The loop ends after the frame that reaches the count; a slow frame catches up with more
    // than one step.
    EXPECT_GE(NumberAfter(run.output, "fixed steps counted: "), 100.0) << run.output;

    // The managed layouts the native side writes and reads: Collision2D after the 16-byte
    // object header, the value types (ContactPoint2D 56 bytes, RaycastHit2D 40, the filter 28,
    // the distance 32) counted by the runtime from their boxed form, header included.
    const struct
    {
        const char* field;
        int offset;
    } offsets[] = {{"Collision2D.m_Collider", 16},
                   {"Collision2D.m_OtherCollider", 20},
                   {"Collision2D.m_Rigidbody", 24},
                   {"Collision2D.m_OtherRigidbody", 28},
                   {"Collision2D.m_ReusedContacts", 32},
                   {"Collision2D.m_RelativeVelocity", 40},
                   {"Collision2D.m_Enabled", 48},
                   {"ContactPoint2D.m_Point", 16 + 0},
                   {"ContactPoint2D.m_Normal", 16 + 8},
                   {"ContactPoint2D.m_RelativeVelocity", 16 + 16},
                   {"ContactPoint2D.m_Separation", 16 + 24},
                   {"ContactPoint2D.m_NormalImpulse", 16 + 28},
                   {"ContactPoint2D.m_TangentImpulse", 16 + 32},
                   {"ContactPoint2D.m_Collider", 16 + 36},
                   {"ContactPoint2D.m_OtherCollider", 16 + 40},
                   {"ContactPoint2D.m_Rigidbody", 16 + 44},
                   {"ContactPoint2D.m_OtherRigidbody", 16 + 48},
                   {"ContactPoint2D.m_Enabled", 16 + 52},
                   {"RaycastHit2D.m_Centroid", 16 + 0},
                   {"RaycastHit2D.m_Point", 16 + 8},
                   {"RaycastHit2D.m_Normal", 16 + 16},
                   {"RaycastHit2D.m_Distance", 16 + 24},
                   {"RaycastHit2D.m_Fraction", 16 + 28},
                   {"RaycastHit2D.m_Collider", 16 + 32},
                   {"ContactFilter2D.useTriggers", 16 + 0},
                   {"ContactFilter2D.useOutsideNormalAngle", 16 + 5},
                   {"ContactFilter2D.layerMask", 16 + 8},
                   {"ContactFilter2D.minDepth", 16 + 12},
                   {"ContactFilter2D.maxNormalAngle", 16 + 24},
                   {"ColliderDistance2D.m_PointA", 16 + 0},
                   {"ColliderDistance2D.m_Normal", 16 + 16},
                   {"ColliderDistance2D.m_Distance", 16 + 24},
                   {"ColliderDistance2D.m_IsValid", 16 + 28}};
    for (const auto& row : offsets)
        EXPECT_EQ(NumberAfter(run.output, std::string("offset ") + row.field + " "), row.offset) << row.field << "\n" << run.output;

    // The free fall in single precision (semi-implicit Euler) from y 5. A step first evaluates
    // the solid contacts on the poses of the step before (a box's shapes carry a skin of 0.01
    // each, so two boxes touch within 0.02), then moves the box; sensors are tested again on the
    // poses the step reached (overlap within the same skins); the pass after the step sends the
    // messages. The zone spans heights 2 to 3, the ground's top is at 0, the box is 1 high.
    const double step = NumberAfter(run.output, ", fixed step ");
    const double gravity = NumberAfter(run.output, "gravity ");
    ASSERT_FALSE(std::isnan(step) || std::isnan(gravity)) << run.output;
    char model[1024];
    std::snprintf(model, sizeof(model),
                  "/usr/bin/python3 -c \"import numpy as np; f=np.float32; h=f(%.9g); g=f(%.9g); v=f(0); y=f(5); ys=[y]; vs=[v]\n"
                  "for _ in range(80):\n  v=f(v+h*g); y=f(y+h*v); ys.append(y); vs.append(v)\n"
                  "enter=next(j for j in range(1,80) if ys[j]-0.5-3.0 < 0.02)\n"
                  "leave=next(j for j in range(1,80) if ys[j]+0.5-2.0 < -0.02)\n"
                  "land=next(j for j in range(1,80) if ys[j-1]-0.5 < 0.02)\n"
                  "print('%%.9g %%.9g %%.9g' %% (ys[enter], ys[leave], -vs[land-1]))\" 2>&1",
                  step, gravity);
    const std::string expected = test::CommandOutput(model);
    double triggerEnterY = 0.0, triggerExitY = 0.0, impactVelocity = 0.0;
    ASSERT_EQ(std::sscanf(expected.c_str(), "%lf %lf %lf", &triggerEnterY, &triggerExitY, &impactVelocity), 3) << expected;

    // Triggers hand the script the other collider.
    const std::string triggerEnter = MessageLine(logged, "OnTriggerEnter2D");
    const std::string triggerStay = MessageLine(logged, "OnTriggerStay2D");
    const std::string triggerExit = MessageLine(logged, "OnTriggerExit2D");
    for (const std::string* line : {&triggerEnter, &triggerStay, &triggerExit})
        EXPECT_NE(line->find("other Zone2D at y "), std::string::npos) << logged;
    EXPECT_FLOAT_EQ(NumberAfter(triggerEnter, " at y "), triggerEnterY) << triggerEnter;
    EXPECT_FLOAT_EQ(NumberAfter(triggerExit, " at y "), triggerExitY) << triggerExit;
    EXPECT_LT(NumberAfter(triggerStay, " at y "), triggerEnterY) << triggerStay;
    EXPECT_GT(NumberAfter(triggerStay, " at y "), triggerExitY) << triggerStay;

    // Enter: the other side is the ground (no rigidbody); the relative velocity is the ground's
    // velocity minus the box's at the contact, the box's fall speed upwards.
    const std::string enter = MessageLine(logged, "OnCollisionEnter2D");
    ASSERT_NE(enter, "") << logged;
    EXPECT_NE(enter.find("collider Ground2D otherCollider Box2D rigidbody none otherRigidbody Box2D relativeVelocity "), std::string::npos)
        << enter;
    EXPECT_EQ(NumberAfter(enter, "relativeVelocity "), 0.0) << enter;
    EXPECT_NEAR(NumbersAfterEach(enter, " relativeVelocity ", 2).at(1), impactVelocity, 1e-4) << enter;
    EXPECT_NE(enter.find(" enabled 1 contacts 2 |"), std::string::npos) << enter;

    // Stay, at rest: two points at the box's lower corners, between the two surfaces (within the
    // skins), the normal from the ground toward the box, the ground and the box as collider and
    // other collider, nothing moving.
    const std::string stay = MessageLine(logged, "OnCollisionStay2D");
    ASSERT_NE(stay, "") << logged;
    EXPECT_NE(stay.find(" enabled 1 contacts 2 |"), std::string::npos) << stay;
    const std::vector<double> points = NumbersAfterEach(stay, "| point ", 2);
    const std::vector<double> normals = NumbersAfterEach(stay, " normal ", 2);
    const std::vector<double> separations = NumbersAfterEach(stay, " separation ", 1);
    ASSERT_EQ(points.size(), 4u) << stay;
    ASSERT_EQ(normals.size(), 4u) << stay;
    ASSERT_EQ(separations.size(), 2u) << stay;
    EXPECT_NEAR(std::min(points[0], points[2]), -0.5, 1e-3) << stay;
    EXPECT_NEAR(std::max(points[0], points[2]), 0.5, 1e-3) << stay;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(points[2 * i + 1], 0.0, 0.011) << stay;
        EXPECT_NEAR(normals[2 * i], 0.0, 1e-5) << stay;
        EXPECT_NEAR(normals[2 * i + 1], 1.0, 1e-5) << stay;
        EXPECT_LE(separations[i], 0.001) << stay;
        EXPECT_GE(separations[i], -0.011) << stay;
    }
    for (double velocity : NumbersAfterEach(stay, " relativeVelocity ", 2))
        EXPECT_NEAR(velocity, 0.0, 0.05) << stay;
    EXPECT_NE(stay.find("collider Ground2D otherCollider Box2D enabled 1"), std::string::npos) << stay;

    // The script's queries at rest: the ray down from the box's centre starts inside the box
    // (distance and fraction 0, the normal back up the ray), then meets the ground's top at 0,
    // the box's height below; the line under the ground meets nothing; the point under the
    // ground's top lies in the ground.
    const size_t queried = logged.find("2D query on Box2D: y ");
    ASSERT_NE(queried, std::string::npos) << logged;
    const std::string query = logged.substr(queried, logged.find('\n', queried) - queried);
    const double restY = NumberAfter(query, ": y ");
    EXPECT_NE(query.find(" first Box2D 0 all 2 | Box2D distance 0 fraction 0 normal 0 1 "), std::string::npos) << query;
    EXPECT_NEAR(NumberAfter(query, "| Ground2D distance "), restY, 1e-4) << query;
    EXPECT_NEAR(NumbersAfterEach(query, " fraction ", 1).at(1), restY / 10.0, 1e-5) << query;
    EXPECT_NE(query.find(" normal 0 1 point "), std::string::npos) << query;
    EXPECT_NEAR(NumbersAfterEach(query, " point ", 2).at(3), 0.0, 1e-5) << query;
    EXPECT_NE(query.find("| below none | overlap Ground2D"), std::string::npos) << query;

    // Exit after the script lifted the box: the pair no longer touches, so no points.
    const std::string exit = MessageLine(logged, "OnCollisionExit2D");
    ASSERT_NE(exit, "") << logged;
    EXPECT_NE(exit.find("collider Ground2D otherCollider Box2D rigidbody none otherRigidbody Box2D"), std::string::npos) << exit;
    EXPECT_NE(exit.find(" contacts 0"), std::string::npos) << exit;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Exception"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

int test::RunContacts2DScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kSceneObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
