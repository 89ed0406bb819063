// The 3D physics in the player's own run, in a process of its own: the sample game's variant
// whose first scene holds a static ground, a trigger zone and a falling box with an
// interpolating Rigidbody and the game's SamplePhysicsWatcher script. Before the main loop the
// "physics3d" scenario runs frames until the scene has taken 120 fixed steps, printing the box's
// height after 20 of them (free fall, against NumPy's semi-implicit Euler in single precision),
// after 60 (resting on the ground) and, at a frame between two steps, the rendered height with
// the two step heights around it; the test checks those and that the watcher told the game's log
// each of the six collision and trigger messages. With the variant's jointed bodies the
// "joints3d" scenario runs 200 fixed steps and prints where the hinge, spring and character
// joints hold their bodies. With the variant's car the "vehicles3d" scenario prints what the
// loaded wheels built, where the car rests after 100 fixed steps and how far its rear wheels'
// torque drives it in 100 more; before the first scene it prints whether the vehicle library
// and system run, and "vehicles3d-kept" keeps a collider from before the first scene and prints
// where the suspension holds the wheels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Joints/HingeJoint.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Modules/Vehicles/WheelCollider.h"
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
constexpr int kFallSteps = 20;
// The box lands in step 48, some 11 cm deep (a step moves it 19 cm), and the solver pushes it
// out by a fifth of the depth a step: twelve steps on it is still 8 mm deep, twenty-four steps on
// under a millimetre, the last steps before its script puts it back up after 25 steps of contact.
constexpr int kLandedSteps = 60;
constexpr int kRestedSteps = 72;
constexpr int kCountedSteps = 120;
constexpr int kMostFrames = 400000;

PlayerLoopCallback s_FixedStep = nullptr;
int s_Steps = 0;
Rigidbody* s_Box = nullptr;
float s_StepHeights[2] = {0.0f, 0.0f};
bool s_PrintedBlend = false;

Rigidbody* FindBody(const char* name)
{
    dynamic_array<InstanceID> bodies(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Rigidbody::GetStaticTypeRecord(), bodies, true);
    for (InstanceID id : bodies)
    {
        Rigidbody* body = PPtr<Rigidbody>::FromInstanceID(id).Get();
        if (body != nullptr && body->GetGameObjectPtr() != nullptr && std::string(body->GetGameObject().GetName()) == name)
            return body;
    }
    return nullptr;
}

Rigidbody* FindBox()
{
    dynamic_array<InstanceID> bodies(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(Rigidbody::GetStaticTypeRecord(), bodies, true);
    for (InstanceID id : bodies)
    {
        Rigidbody* body = PPtr<Rigidbody>::FromInstanceID(id).Get();
        if (body != nullptr && body->GetGameObjectPtr() != nullptr && std::string(body->GetGameObject().GetName()) == "PhysicsBox")
            return body;
    }
    return nullptr;
}

// Position 45 as the module filled it, counting the steps the manager took (the first one, at
// time 0, shows in the step length).
void CountedFixedStep()
{
    const PhysicsManager* manager = GetPhysicsManager();
    const double lastTime = manager != nullptr ? manager->GetLastStepTime() : 0.0;
    const float lastLength = manager != nullptr ? manager->GetLastStepLength() : 0.0f;
    s_FixedStep();
    if (manager == nullptr || s_Box == nullptr || s_Box->GetActor() == nullptr ||
        (manager->GetLastStepTime() == lastTime && manager->GetLastStepLength() == lastLength))
        return;
    ++s_Steps;
    s_StepHeights[0] = s_StepHeights[1];
    s_StepHeights[1] = s_Box->GetActor()->getGlobalPose().p.y;
    if (s_Steps == kFallSteps)
        std::printf("box y after %d fixed steps: %.9g\n", kFallSteps, s_StepHeights[1]);
    if (s_Steps == kLandedSteps || s_Steps == kRestedSteps)
        std::printf("box y after %d fixed steps: %.9g\n", s_Steps, s_StepHeights[1]);
}

void StepTheBox(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    s_Box = FindBox();
    if (s_Box == nullptr || s_Box->GetActor() == nullptr)
    {
        std::printf("no physics box in the first scene\n");
        return;
    }
    const TimeManager* time = TimeManagerInstance();
    std::printf("box starts at y %.9g, fixed step %.9g\n", s_Box->GetGameObject().QueryTransform()->GetPosition().y,
                time != nullptr ? time->GetFixedDeltaTime() : 0.0f);
    PlayerLoopCallback& position = GetPlayerLoopTable().positions[kPlayerLoopPhysicsFixedUpdate];
    s_FixedStep = position;
    if (s_FixedStep == nullptr)
    {
        std::printf("nothing at position 45\n");
        return;
    }
    position = &CountedFixedStep;
    for (int frame = 0; frame < kMostFrames && s_Steps < kCountedSteps; ++frame)
    {
        const int before = s_Steps;
        PlayerLoop();
        // A frame without a step in the fall: the rendered pose lies between the last two.
        if (!s_PrintedBlend && s_Steps == before && s_Steps > 5 && s_Steps < kFallSteps)
        {
            const float rendered = s_Box->GetGameObject().QueryTransform()->GetPosition().y;
            if (rendered != s_StepHeights[1])
            {
                std::printf("rendered y %.9g between steps %.9g and %.9g\n", rendered, s_StepHeights[0], s_StepHeights[1]);
                s_PrintedBlend = true;
            }
        }
    }
    position = s_FixedStep;
    std::printf("fixed steps counted: %d\n", s_Steps);
    std::fflush(stdout);
}

const PlayerStartupObserver kBoxObserver = {&StepTheBox};

constexpr int kJointSteps = 200;
int s_JointSteps = 0;

void CountedJointStep()
{
    const PhysicsManager* manager = GetPhysicsManager();
    const double lastTime = manager != nullptr ? manager->GetLastStepTime() : 0.0;
    const float lastLength = manager != nullptr ? manager->GetLastStepLength() : 0.0f;
    s_FixedStep();
    if (manager != nullptr && (manager->GetLastStepTime() != lastTime || manager->GetLastStepLength() != lastLength))
        ++s_JointSteps;
}

void StepTheJoints(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    Rigidbody* hinged = FindBody("PhysicsHinge");
    Rigidbody* bob = FindBody("PhysicsBob");
    Rigidbody* limb = FindBody("PhysicsLimb");
    HingeJoint* hinge = hinged != nullptr ? hinged->GetGameObject().QueryComponent<HingeJoint>() : nullptr;
    if (hinge == nullptr || bob == nullptr || limb == nullptr)
    {
        std::printf("no jointed bodies in the first scene\n");
        return;
    }
    std::printf("hinge joint built: %d\n", hinge->GetPhysicsJoint() != nullptr ? 1 : 0);
    // The hinge's body has no gravity; kept awake it settles on its spring's target.
    hinged->SetSleepThreshold(0.0f);
    PlayerLoopCallback& position = GetPlayerLoopTable().positions[kPlayerLoopPhysicsFixedUpdate];
    s_FixedStep = position;
    if (s_FixedStep == nullptr)
    {
        std::printf("nothing at position 45\n");
        return;
    }
    position = &CountedJointStep;
    for (int frame = 0; frame < kMostFrames && s_JointSteps < kJointSteps; ++frame)
        PlayerLoop();
    position = s_FixedStep;
    const Vector3f b = bob->GetGameObject().QueryTransform()->GetPosition();
    const Vector3f l = limb->GetGameObject().QueryTransform()->GetPosition();
    std::printf("joints after %d fixed steps: hinge angle %.9g, bob y %.9g, limb x %.9g, limb y %.9g\n", s_JointSteps, hinge->GetAngle(),
                b.y, l.x, l.y);
    std::fflush(stdout);
}

const PlayerStartupObserver kJointsObserver = {&StepTheJoints};

// Frames until the joints' counter has moved on by the steps.
void RunCountedSteps(int steps)
{
    const int until = s_JointSteps + steps;
    for (int frame = 0; frame < kMostFrames && s_JointSteps < until; ++frame)
        PlayerLoop();
}

void DriveTheCar(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    Rigidbody* car = FindBody("PhysicsCar");
    if (car == nullptr)
    {
        std::printf("no car in the first scene\n");
        return;
    }
    dynamic_array<WheelCollider*> wheels(kMemTempAlloc);
    for (Transform* child : car->GetGameObject().QueryTransform()->GetChildrenInternal())
        if (WheelCollider* wheel = child->GetGameObject().QueryComponent<WheelCollider>())
            wheels.push_back(wheel);
    const auto* vehicle = static_cast<const physx::PxVehicleNoDrive*>(car->GetVehicle());
    std::printf("car wheels %d, vehicle wheels %d, vehicles interface %d\n", static_cast<int>(wheels.size()),
                vehicle != nullptr ? static_cast<int>(vehicle->getNbWheels()) : 0, GetVehiclesInterface() != nullptr ? 1 : 0);
    PlayerLoopCallback& position = GetPlayerLoopTable().positions[kPlayerLoopPhysicsFixedUpdate];
    s_FixedStep = position;
    if (s_FixedStep == nullptr)
    {
        std::printf("nothing at position 45\n");
        return;
    }
    position = &CountedJointStep;
    RunCountedSteps(100);
    int grounded = 0;
    for (WheelCollider* wheel : wheels)
        grounded += wheel->IsGrounded() ? 1 : 0;
    const Vector3f rest = car->GetGameObject().QueryTransform()->GetPosition();
    std::printf("car rests at y %.9g with grounded wheels %d after %d fixed steps\n", rest.y, grounded, s_JointSteps);
    // Where the suspension holds each wheel (its centre's travel below its anchor) and what its
    // spring pushes with on the ground.
    float lowest = 1e9f, highest = -1e9f, force = 0.0f, sprung = 0.0f, contact = -1e9f;
    for (WheelCollider* wheel : wheels)
    {
        Vector3f centre;
        Quaternionf rotation;
        wheel->GetWorldPose(centre, rotation);
        const float anchor = wheel->GetGameObject().QueryTransform()->GetPosition().y;
        lowest = std::min(lowest, anchor - centre.y);
        highest = std::max(highest, anchor - centre.y);
        sprung += wheel->GetSprungMass();
        WheelHit hit;
        if (wheel->GetGroundHit(hit))
        {
            force += hit.force;
            contact = std::max(contact, std::fabs(hit.point.y));
        }
    }
    std::printf("suspension force %.9g for mass %.9g, sprung mass %.9g, contact height %.9g\n", force, car->GetMass(), sprung, contact);
    if (!wheels.empty())
        std::printf(
            "wheel travel least %.9g, travel most %.9g below the anchors, anchor depth %.9g, wheel radius %.9g, suspension distance "
            "%.9g, target %.9g\n",
            lowest, highest, rest.y - wheels[0]->GetGameObject().QueryTransform()->GetPosition().y, wheels[0]->GetRadius(),
            wheels[0]->GetSuspensionDistance(), wheels[0]->GetSuspensionSpring().targetPosition);
    for (WheelCollider* wheel : wheels)
        if (wheel->GetGameObject().QueryTransform()->GetLocalPosition().z < 0.0f)
            wheel->SetMotorTorque(600.0f);
    RunCountedSteps(100);
    position = s_FixedStep;
    const Vector3f driven = car->GetGameObject().QueryTransform()->GetPosition();
    std::printf("car driven by %.9g along z, %.9g along x\n", driven.z - rest.z, driven.x - rest.x);
    std::fflush(stdout);
}

// Before the first scene loads (step 34) the modules have initialised: the scenario prints
// whether the vehicle library and the scene's vehicle system run. With a kept collider a root
// with a box far from the car is made and kept across loads, so the physics scene is not empty
// when the first scene replaces the start-up one and is not made afresh (as when a game keeps
// physics objects of its own from before its first scene).
bool s_KeepCollider = false;

void WatchTheVehicles(int step)
{
    if (step == 34)
    {
        std::printf("before the first scene: vehicle library %d, vehicle system %d\n", physx::PxIsVehicleSDKInitialized() ? 1 : 0,
                    GetVehicleBatchQuery() != nullptr ? 1 : 0);
        if (s_KeepCollider)
        {
            GameObject* kept = CreateGameObject("PhysicsKept", "Transform", nullptr);
            kept->QueryTransform()->SetPosition(Vector3f(500.0f, 0.0f, 500.0f));
            AddComponent(*kept, BoxCollider::GetStaticTypeRecord());
            std::printf("kept collider %d\n", GetSceneManager().DontDestroyOnLoad(kept) ? 1 : 0);
        }
        std::fflush(stdout);
    }
    DriveTheCar(step);
}

const PlayerStartupObserver kCarObserver = {&WatchTheVehicles};

using test::NumberAfter;

class PhysicsPlayer : public test::LoggedPlayerRun
{
protected:
    PhysicsPlayer() : LoggedPlayerRun("physics3d") {}
};

TEST_F(PhysicsPlayer, TheSampleGamesBoxFallsRestsInterpolatesAndItsScriptHearsTheSixMessages)
{
    const fs::path data = root / "Physics3D_Data";
    const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                                                 MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player",
                                                                                 MORIX_PLAYER_EXECUTABLE, "--physics-bodies"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "physics3d", (root / "Physics3D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "box starts at y "), 5.0) << run.output;
    // The loop ends after the frame that reaches the count; a slow frame catches up with more
    // than one step.
    EXPECT_GE(NumberAfter(run.output, "fixed steps counted: "), 120.0) << run.output;
    const double step = NumberAfter(run.output, ", fixed step ");
    const double fallen = NumberAfter(run.output, "box y after 20 fixed steps: ");
    ASSERT_FALSE(std::isnan(fallen)) << run.output;

    // Semi-implicit Euler in single precision: the velocity takes the step's gravity, the position
    // the step's velocity.
    char model[512];
    std::snprintf(model, sizeof(model),
                  "/usr/bin/python3 -c \"import numpy as np; f=np.float32; h=f(%.9g); g=f(-9.81); v=f(0); y=f(5)\n"
                  "for _ in range(20):\n  v=f(v+h*g); y=f(y+h*v)\nprint('%%.9g' %% y)\" 2>&1",
                  step);
    const double expected = std::strtod(test::CommandOutput(model).c_str(), nullptr);
    EXPECT_NEAR(fallen, expected, 1e-4) << run.output;
    // Resting on the ground within a millimetre of touching it (a box 1 cm off fails).
    EXPECT_NEAR(NumberAfter(run.output, "box y after 72 fixed steps: "), 0.5, 1e-3) << "resting on the ground: " << run.output;

    const double rendered = NumberAfter(run.output, "rendered y ");
    const double previous = NumberAfter(run.output, " between steps ");
    const double current = NumberAfter(run.output, " and ");
    ASSERT_FALSE(std::isnan(rendered)) << run.output;
    EXPECT_LE(rendered, previous) << run.output;
    EXPECT_GE(rendered, current) << run.output;

    for (const char* message :
         {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit", "OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"})
        EXPECT_NE(logged.find(std::string("physics message ") + message + " on PhysicsBox"), std::string::npos) << message << "\n"
                                                                                                                << logged;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
// The same scene with the ground as a mesh collider over the box's top face (shared form, scaled
// (20, 1, 20) by its object): the box still comes to rest on it, with its collision messages.
TEST_F(PhysicsPlayer, TheBoxRestsOnAMeshColliderGround)
{
    const fs::path data = root / "Physics3D_Data";
    const test::ChildResult built = test::RunProgram(
        MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template", MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data",
                                    "--player", MORIX_PLAYER_EXECUTABLE, "--physics-bodies", "--physics-mesh-ground"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "physics3d", (root / "Physics3D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    // Twelve steps after the impact a triangle mesh (no thickness) still holds the box a few
    // centimetres deep; a box that fell through would be far below.
    EXPECT_NEAR(NumberAfter(run.output, "box y after 60 fixed steps: "), 0.5, 0.06) << "resting on the mesh ground: " << run.output;
    EXPECT_NE(logged.find("physics message OnCollisionEnter on PhysicsBox"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
// The line the probe logged for one answer ("physics probe <what>: <values>"): its values.
std::string ProbeLine(const std::string& logged, const std::string& what)
{
    const std::string prefix = "physics probe " + what + ": ";
    const size_t at = logged.find(prefix);
    if (at == std::string::npos)
        return "(not logged)";
    const size_t start = at + prefix.size();
    return logged.substr(start, logged.find('\n', start) - start);
}

// The numbers after each of the words, in the probe's line.
std::vector<double> ProbeNumbers(const std::string& line, std::initializer_list<const char*> words)
{
    std::vector<double> numbers;
    for (const char* word : words)
        numbers.push_back(NumberAfter(line, word));
    return numbers;
}

// The variant's probe script casts, overlaps and reads the physics scene from C# on its first
// frame. The answers against the scene's closed forms: beside the box at (1.5, 10, 1.5) a ray down
// meets the zone's top (y = 3) after 7 and the ground's (y = 0) after 10; a sphere or capsule of
// radius 0.25 arrives 0.25 earlier, a box of half height 0.5 0.5 earlier. Overlaps around that
// column hold the ground and the zone. The probe's own sphere of radius 2 at (100, 0, 0) is nearest
// (105, 0, 0) at (102, 0, 0), and placed at (100, 5, 0) at (100 + 2 / sqrt 2, 5 - 2 / sqrt 2, 0);
// a unit box 2.25 from it goes 0.25 deep. The pushed body (2 kg, an impulse of 4 along x, no
// gravity) moves at 2 per second, 9 steps by its tenth fixed update; the controller lands with its
// capsule's bottom a skin width above the ground.
TEST_F(PhysicsPlayer, TheSampleGamesProbeScriptReadsTheSceneThroughTheScriptingSurface)
{
    const fs::path data = root / "Physics3D_Data";
    const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template",
                                                                                 MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data", "--player",
                                                                                 MORIX_PLAYER_EXECUTABLE, "--physics-bodies"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "physics3d", (root / "Physics3D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;

    // Answers that are exact: names, counts, untouched elements ("-"), flags and exception texts.
    const struct
    {
        const char* what;
        const char* expected;
    } exact[] = {
        {"ray", "PhysicsZone distance 7 point 1.5,3,1.5 normal 0,1,0"},
        {"ray past triggers", "PhysicsGround distance 10 point 1.5,0,1.5 normal 0,1,0"},
        {"ray up", "miss none"},
        {"ray short", "false"},
        {"zero ray", "false all 0"},
        {"ray all", "2 PhysicsZone@7 PhysicsGround@10"},
        {"ray into four", "2 PhysicsZone@7 PhysicsGround@10 - -"},
        {"line to 5", "false to -5 PhysicsZone distance 7 point 1.5,3,1.5 normal 0,1,0"},
        {"overlap sphere", "1 PhysicsZone past triggers 0"},
        {"overlap sphere into three", "2 PhysicsGround PhysicsZone -"},
        {"overlap sphere into one", "1 true"},
        {"overlap box", "2 PhysicsGround PhysicsZone"},
        {"overlap box into three", "2 PhysicsGround PhysicsZone -"},
        {"overlap capsule", "2 PhysicsGround PhysicsZone"},
        {"overlap capsule into three", "2 PhysicsGround PhysicsZone -"},
        {"wrong array", "ArgumentException [The results array must be an array of Collider.]"},
        {"checks", "true false false true"},
        {"gravity", "0,-9.81,0"},
        {"layers 30 31 ignored", "true then false"},
        {"retired", "0 0 0"},
        {"auto simulation", "true auto sync true iterations 6 hit triggers true"},
        {"regions",
         "ArgumentException [Physics.RebuildBroadphaseRegions requires the subdivisions to be greater than zero and less than 17.] "
         "ArgumentException [Physics.RebuildBroadphaseRegions requires the subdivisions to be greater than zero and less than 17.]"},
        {"sphere collider", "radius 2 extents 2,2,2 closest 102,0,0 on bounds 100,2,0 body none"},
        {"collider ray", "ProbeSphere distance 8 point 100,2,0 normal 0,1,0"},
        {"arguments", "ArgumentNullException [Value cannot be null. Parameter name: colliderA] | NullReferenceException []"},
        {"body", "mass 2 gravity false centre 120,10,0 on bounds 120.5,10,0"},
        {"material", "[ProbeIce] bounciness 0.75 friction 0.05 combine 2 instance [ProbeIce (Instance)] once shared is instance true"},
        {"hinge", "axis 0,0,1 spring 10 45 limits -30 60 use spring true connected ProbeBody then none"},
        {"joints", "spring 50 2 1.5 configurable 0 1 3 100 character 40 fixed true constant 0,1,0"},
    };
    for (const auto& row : exact)
        EXPECT_EQ(ProbeLine(logged, row.what), row.expected) << row.what;
    // The single-element array holds one of the two hits.
    const std::string intoOne = ProbeLine(logged, "ray into one");
    EXPECT_TRUE(intoOne == "1 PhysicsZone@7" || intoOne == "1 PhysicsGround@10") << intoOne;

    // Swept shapes: the distances of the closed forms, to the engine's sweep tolerance.
    const struct
    {
        const char* what;
        std::initializer_list<const char*> words;
        std::vector<double> expected;
    } swept[] = {
        {"sphere", {"PhysicsGround distance "}, {9.75}},
        {"sphere all", {"2 PhysicsZone@", " PhysicsGround@"}, {6.75, 9.75}},
        {"box", {"PhysicsGround distance "}, {9.5}},
        {"box all", {"2 PhysicsZone@", " PhysicsGround@"}, {6.5, 9.5}},
        {"box into four", {"2 PhysicsZone@", " PhysicsGround@"}, {6.5, 9.5}},
        {"capsule", {"PhysicsGround distance "}, {9.75}},
        {"capsule all", {"2 PhysicsZone@", " PhysicsGround@"}, {6.75, 9.75}},
        {"capsule into one", {"1 PhysicsGround@"}, {9.75}},
        {"sweep", {"ProbeWall distance ", " all ", " normal "}, {9.0, 1.0, -1.0}},
        {"penetration", {"true direction ", " depth "}, {-1.0, 0.25}},
    };
    for (const auto& row : swept)
    {
        const std::string line = ProbeLine(logged, row.what);
        const std::vector<double> numbers = ProbeNumbers(line, row.words);
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_NEAR(numbers[i], row.expected[i], 1e-4) << row.what << ": " << line;
    }
    EXPECT_NE(ProbeLine(logged, "sweep").find(" zero false"), std::string::npos) << "a zero sweep answers false";

    // The ray straight down onto the box meets its top, half a unit above its centre.
    const std::string overBox = ProbeLine(logged, "ray over the box");
    EXPECT_EQ(overBox.rfind("PhysicsBox distance ", 0), 0u) << overBox;
    EXPECT_NEAR(NumberAfter(overBox, "distance "), 10.0 - (NumberAfter(overBox, "box y ") + 0.5), 1e-4) << overBox;

    const std::string placed = ProbeLine(logged, "placed closest");
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(placed.c_str(), "%lf,%lf,%lf", &x, &y, &z), 3) << placed;
    EXPECT_NEAR(x, 100.0 + std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(y, 5.0 - std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(z, 0.0, 1e-4);

    const std::string pushed = ProbeLine(logged, "pushed");
    const double step = NumberAfter(pushed, " after 10 steps of ");
    EXPECT_NEAR(NumberAfter(pushed, "x "), 120.0 + 2.0 * 9.0 * step, 1e-4) << pushed;
    EXPECT_EQ(pushed.substr(pushed.find(" velocity ")), " velocity 2,0,0 after 10 steps of " + pushed.substr(pushed.rfind(' ') + 1));

    const std::string controller = ProbeLine(logged, "controller");
    EXPECT_EQ(controller.rfind("flags 4 grounded true y ", 0), 0u) << controller;
    const double bottom = NumberAfter(controller, " y ") - NumberAfter(controller, " height ") / 2.0;
    const double skin = NumberAfter(controller, " skin ");
    EXPECT_GE(bottom, skin - 1e-3) << controller;
    EXPECT_LE(bottom, skin + 5e-3) << controller;
}

// The variant's jointed bodies in the player's run: the hinge's spring turns its body to 30
// degrees; the bob hangs below its spring joint's maximum by m g / k (and the tolerance); the limb
// rests on its 40 degree swing limit, pivot + (cos 40, -sin 40).
TEST_F(PhysicsPlayer, TheSampleGamesJointsHoldTheirBodies)
{
    const fs::path data = root / "Joints3D_Data";
    const test::ChildResult built = test::RunProgram(
        MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template", MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data",
                                    "--player", MORIX_PLAYER_EXECUTABLE, "--physics-bodies", "--physics-joints"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "joints3d", (root / "Joints3D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "hinge joint built: "), 1.0) << run.output;
    EXPECT_GE(NumberAfter(run.output, "joints after "), 200.0) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, "hinge angle "), 30.0, 0.5) << run.output;
    // Between the maximum plus the stretch m g / k and that plus the tolerance 0.025.
    const double bobY = NumberAfter(run.output, "bob y ");
    EXPECT_LE(bobY, 5.0 - 1.0 - 9.81 / 100.0 + 0.005) << run.output;
    EXPECT_GE(bobY, 5.0 - 1.0 - 9.81 / 100.0 - 0.025 - 0.005) << run.output;
    const double radians = 40.0 * M_PI / 180.0;
    EXPECT_NEAR(NumberAfter(run.output, "limb x "), 10.0 + std::cos(radians), 0.02) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, "limb y "), 5.0 - std::sin(radians), 0.02) << run.output;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}

// The variant's car in the player's run: the module list registered the vehicles, the loaded
// wheels made one vehicle of four, the car rests on its springs (root 0.8 above the ground) and
// its rear wheels drive it forward.
TEST_F(PhysicsPlayer, TheSampleGamesCarRestsOnItsWheelsAndDrives)
{
    const fs::path data = root / "Vehicles3D_Data";
    const test::ChildResult built = test::RunProgram(
        MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template", MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data",
                                    "--player", MORIX_PLAYER_EXECUTABLE, "--physics-bodies", "--vehicles"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run = test::RunEntryScenario(
        "vehicles3d", (root / "Vehicles3D").string(), {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
        {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "car wheels "), 4.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "vehicle wheels "), 4.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "vehicles interface "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "vehicle library "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "vehicle system "), 1.0) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, "car rests at y "), 0.8, 5e-3) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "with grounded wheels "), 4.0) << run.output;
    EXPECT_GT(NumberAfter(run.output, "car driven by "), 1.0) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, " along z, "), 0.0, 0.05) << run.output;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}

// The player makes the vehicles interface after physics started: the vehicle library and the
// system run before the first scene all the same, and with a collider kept from before the
// first scene (so that scene's load does not make the physics scene afresh) the car still
// settles on its springs: each wheel on the ground, its suspension compressed from full travel
// to the target, the springs together pushing with the car's weight, the root at radius + anchor
// depth + travel.
TEST_F(PhysicsPlayer, TheVehiclesStartBeforeTheFirstSceneAndTheCarSettlesBesideAKeptCollider)
{
    const fs::path data = root / "Vehicles3D_Data";
    const test::ChildResult built = test::RunProgram(
        MORIX_SAMPLE_GAME_BUILDER, {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template", MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data",
                                    "--player", MORIX_PLAYER_EXECUTABLE, "--physics-bodies", "--vehicles"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    fs::create_directories(home / ".config");
    const test::ChildResult run =
        test::RunEntryScenario("vehicles3d-kept", (root / "Vehicles3D").string(),
                               {"-batchmode", "-nographics", "-logfile", log.string(), "-quit-after-frames", "1"},
                               {{"HOME", home.string()}, {"XDG_CONFIG_HOME", (home / ".config").string()}, {"SDL_AUDIODRIVER", "dummy"}});
    const std::string logged = Logged();
    EXPECT_EQ(run.exitCode, 0) << run.output << logged;
    EXPECT_EQ(NumberAfter(run.output, "vehicle library "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "vehicle system "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "kept collider "), 1.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "vehicle wheels "), 4.0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "with grounded wheels "), 4.0) << run.output;
    const double radius = NumberAfter(run.output, "wheel radius ");
    const double anchor = NumberAfter(run.output, "anchor depth ");
    const double distance = NumberAfter(run.output, "suspension distance ");
    const double target = NumberAfter(run.output, "target ");
    ASSERT_GT(distance, 0.0) << run.output;
    // At rest the spring holds the sprung mass at its target: the travel below the anchor is the
    // full travel less the target's compression.
    const double travel = distance * (1.0 - target);
    EXPECT_NEAR(NumberAfter(run.output, "wheel travel least "), travel, 5e-3) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, "travel most "), travel, 5e-3) << run.output;
    EXPECT_LT(NumberAfter(run.output, "travel most "), distance - 0.05) << "the suspension is compressed: " << run.output;
    // The ground's top is at 0: the wheels touch it, their springs together carry the car's
    // weight, and the root rests at radius + anchor depth + travel.
    EXPECT_NEAR(NumberAfter(run.output, "contact height "), 0.0, 5e-3) << run.output;
    const double mass = NumberAfter(run.output, " for mass ");
    EXPECT_NEAR(NumberAfter(run.output, "sprung mass "), mass, 1e-2 * mass) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, "suspension force "), mass * 9.81, 5e-3 * mass * 9.81) << run.output;
    EXPECT_NEAR(NumberAfter(run.output, "car rests at y "), radius + anchor + travel, 5e-3) << run.output;
    EXPECT_GT(NumberAfter(run.output, "car driven by "), 1.0) << run.output;
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
}
} // namespace MORIX_TEST_LOCAL

int test::RunVehicles3DKeptScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    s_KeepCollider = true;
    SetPlayerStartupObserver(&kCarObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}

int test::RunVehicles3DScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kCarObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}

int test::RunJoints3DScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kJointsObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}

int test::RunPhysics3DScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kBoxObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}
} // namespace morix
