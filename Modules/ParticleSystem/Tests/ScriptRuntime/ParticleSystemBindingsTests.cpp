// The particle module's internal calls as scripts reach them: C# of the module's test scripts
// (ParticleSystemScripts.cs) on the real runtime. The table against the module assembly's
// declarations, the direct properties' limits, particles read into and written from script
// records (the round trip against NumPy's packing of the 120-byte record), custom data with its
// messages, playback through a hierarchy, script emission, collision events and trigger
// particles, the renderer's settings and meshes, and a destroyed system.
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Platform/PhysicalMemory.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ScriptRuntime/ParticleScriptTest.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.ParticleSystemTests";
constexpr const char* kScripts = "ParticleSystemScripts";

class ParticleSystemBindingsTest : public test::ParticleScriptTest
{
protected:
    static MonoObject* Run(const char* method, std::vector<void*> arguments)
    {
        return test::CallScriptMethod(test::kParticleSystemTestScriptsSlot, kNamespace, kScripts, method, std::move(arguments));
    }
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(Run(method, std::move(arguments)));
    }

    // Live particles of the given x positions, lifetime 2 and half spent.
    static void GiveParticles(ParticleSystem& system, std::initializer_list<float> xs)
    {
        std::vector<ParticleSystemParticle> records;
        for (float x : xs)
        {
            ParticleSystemParticle p{};
            p.position = Vector3f(x, 0.0f, 0.0f);
            p.startSize = Vector3f(1.0f, 1.0f, 1.0f);
            p.startLifetime = 2.0f;
            p.remainingLifetime = 1.0f;
            p.color = ColorRGBA32(255, 255, 255, 255);
            records.push_back(p);
        }
        system.SetParticles(records.data(), static_cast<int32_t>(records.size()));
    }
};

TEST(ParticleSystemBindings, TheTableNamesEveryCallOnceAndBindsWhatTheAssemblyDeclares)
{
    size_t count = 0;
    const char* const* names = GetParticleSystemBindingNames(count);
    const void* const* functions = GetParticleSystemBindingFunctions();
    ASSERT_EQ(count, 647u);
    EXPECT_EQ(names[count], nullptr) << "the name table ends with a null entry";
    EXPECT_STREQ(names[0], "MorixEngine.ParticleSystem/MainModule::SetEnabled");
    std::set<std::string> unique(names, names + count);
    EXPECT_EQ(unique.size(), count) << "no name is registered twice";

    std::vector<std::string> bound;
    std::vector<std::string> waiting;
    for (size_t i = 0; i < count; ++i)
        (functions[i] != nullptr ? bound : waiting).push_back(names[i]);
    // The module accessors come with their modules' value types; their rows wait until then.
    for (const std::string& name : waiting)
        EXPECT_EQ(name.rfind("MorixEngine.ParticleSystem/", 0), 0u) << name;
    // Every module has its value type: all rows are bound.
    EXPECT_EQ(bound.size(), 647u);
    std::string list;
    for (const std::string& name : waiting)
        list += name + "\n";
    testing::Test::RecordProperty("unboundRows", list);

    // Every extern of the module assembly is a bound row, and every bound row is declared.
    test::ScopedScriptingManager scripting;
    std::vector<std::string> declared;
    std::istringstream lines(
        test::ResultText(test::CallScriptMethod(test::kParticleSystemTestScriptsSlot, kNamespace, kScripts, "InternalCallNames", {})));
    for (std::string line; std::getline(lines, line);)
        declared.push_back(line);
    std::sort(declared.begin(), declared.end());
    std::sort(bound.begin(), bound.end());
    EXPECT_EQ(declared, bound);
}

TEST_F(ParticleSystemBindingsTest, DirectPropertiesKeepTheirLimits)
{
    ParticleSystem& system = AddSystem("Limits");
    // Spaces -3 and 7 store 0 and 2; speed 500 stores 100; max particles -10 stores 0; time and
    // start delay unclamped; the seed turns the automatic seed off; the 3D rotation's z is the
    // start rotation; start colour keeps its mode.
    EXPECT_EQ(Call("Properties", {M(&system)}), "0 2 0 100 0 -4 -2 1234 False 3 -7 0.25 0.3 0.5 (0.1,0.2,0.3) (0.5,0.25,1,0.75) False 5");
    EXPECT_EQ(system.GetSettings().moveWithTransform, 2);
    EXPECT_EQ(system.GetModules().initial.startColor.minMaxState, 0);
    EXPECT_TRUE(system.GetState().settingsDirty);
}

TEST_F(ParticleSystemBindingsTest, ANullOrDestroyedSystemThrowsBeforeAnyEffect)
{
    const std::string empty = "System.NullReferenceException|";
    // A null reference stops at the runtime's own test for instance calls; the static extension
    // call reaches the engine, which throws without a message.
    const std::string runtime = "System.NullReferenceException|Object reference not set to an instance of an object";
    EXPECT_EQ(Call("NullSystem", {nullptr}), runtime + " " + runtime + " " + runtime + " " + empty);
    ParticleSystem& system = AddSystem("Gone");
    MonoObject* managed = M(&system);
    DestroyObjectImmediate(&system.GetGameObject());
    EXPECT_EQ(Call("NullSystem", {managed}), empty + " " + empty + " " + empty + " " + empty);
}

TEST_F(ParticleSystemBindingsTest, GetParticlesFillsOnlyAsManyEntriesAsThereAreParticles)
{
    ParticleSystem& system = AddSystem("Three");
    GiveParticles(system, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Call("ReadIntoLargerArray", {M(&system)}), "3 1 2 3 -103 -104 -105 -106 -107 -108 -109");
}

// Records of NumPy's packing through SetParticles and GetParticles: with every optional group
// the values come back but the inherited velocity (the store keeps none) and the emission
// accumulators (made at the first read); without the 3D and spin values the store's defaults
// read back. Lifetimes go through the store's age and inverse in single precision.
TEST_F(ParticleSystemBindingsTest, RecordsRoundTripAsNumPyPacksThem)
{
    for (const char* kind : {"full", "plain"})
    {
        SCOPED_TRACE(kind);
        const std::vector<float> model = test::RunModelFloats("ParticleRecordReference.py", kind, "24 9");
        ASSERT_EQ(model.size(), 2u * 24u * 30u);
        ParticleSystem& system = AddSystem(kind);
        MonoArray* input = NewManagedArray(GetParticleScriptClasses().particle, sizeof(ParticleSystemParticle), 24);
        std::memcpy(ManagedArrayElementAddress(input, 0, sizeof(ParticleSystemParticle)), model.data(),
                    24 * sizeof(ParticleSystemParticle));
        int32_t size = -1;
        MonoArray* back = reinterpret_cast<MonoArray*>(Run("RoundTrip", {M(&system), input, &size}));
        ASSERT_EQ(ManagedArrayLength(back), 24);
        const auto* got = static_cast<const uint32_t*>(ManagedArrayElementAddress(back, 0, sizeof(ParticleSystemParticle)));
        const auto* wanted = reinterpret_cast<const uint32_t*>(model.data() + 24 * 30);
        for (size_t word = 0; word < 24u * 30u; ++word)
            EXPECT_EQ(got[word], wanted[word]) << "particle " << word / 30 << " word " << word % 30;
    }
}

TEST_F(ParticleSystemBindingsTest, SetParticlesTakesTheArrayLengthForASizeOutOfRange)
{
    ParticleSystem& system = AddSystem("Sizes");
    MonoArray* records = NewManagedArray(GetParticleScriptClasses().particle, sizeof(ParticleSystemParticle), 3);
    auto* elements = static_cast<ParticleSystemParticle*>(ManagedArrayElementAddress(records, 0, sizeof(ParticleSystemParticle)));
    for (int i = 0; i < 3; ++i)
    {
        elements[i].startLifetime = 1.0f;
        elements[i].remainingLifetime = 1.0f;
    }
    // A record without a usable start lifetime is dropped, not stored with an infinite inverse.
    elements[2].startLifetime = 0.0f;
    const struct
    {
        int32_t size;
        size_t held;
    } rows[] = {{-1, 2}, {100, 2}, {1, 1}, {0, 0}};
    for (const auto& row : rows)
    {
        int32_t size = row.size;
        MonoArray* back = reinterpret_cast<MonoArray*>(Run("RoundTrip", {M(&system), records, &size}));
        EXPECT_EQ(static_cast<size_t>(ManagedArrayLength(back)), row.held) << row.size;
        EXPECT_EQ(system.GetParticleCount(), row.held) << row.size;
    }
}

TEST_F(ParticleSystemBindingsTest, CustomDataChecksItsArgumentsAndFillsTheList)
{
    ParticleSystem& system = AddSystem("Custom");
    GiveParticles(system, {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Call("CustomData", {M(&system)}), "System.IndexOutOfRangeException|streamIndex (2) is out of range (0-1)\n"
                                                "System.IndexOutOfRangeException|streamIndex (-1) is out of range (0-1)\n"
                                                "System.NullReferenceException|customData is null\n"
                                                "3 3 0\n"
                                                "3 3 (0,0,0,0) (1,2,3,4) (2,4,6,8)");
}

TEST_F(ParticleSystemBindingsTest, CurrentSizeWithoutThreeDimensionalSizesIsTheXSizeThrice)
{
    ParticleSystem& system = AddSystem("Size");
    ASSERT_FALSE(system.GetParticles().has3DSize);
    EXPECT_EQ(Call("CurrentSize3D", {M(&system)}), "(2,2,2) 2");
}

TEST_F(ParticleSystemBindingsTest, ColliderOfInstanceIDZeroIsNull)
{
    int32_t zero = 0;
    GameObject* holder = Make("Holder");
    int32_t transformID = holder->QueryTransform()->GetInstanceID();
    EXPECT_EQ(Call("ColliderOfInstanceID", {&zero}), "null null");
    EXPECT_EQ(Call("ColliderOfInstanceID", {&transformID}), "null Transform");
}

TEST_F(ParticleSystemBindingsTest, PlaybackReachesTheChildSystems)
{
    ParticleSystem& parent = AddSystem("Parent");
    ParticleSystem& child = AddSystem("Child", &parent.GetGameObject());
    child.GetModules().initial.startLifetime.scalar = 10.0f;
    child.GetModules().initial.ClampAll();
    // Play both; pause only the parent; stop and clear both; simulate both half a second (they
    // stay paused, the child has emitted); clear the parent only, then both.
    EXPECT_EQ(Call("Playback", {M(&parent), M(&child)}), "True,True True,False True,True True,True,0.5,5 0,True 0 True");
}

TEST_F(ParticleSystemBindingsTest, ScriptEmissionAddsParticlesWithTheOverridesGiven)
{
    ParticleSystem& system = AddSystem("Emitter");
    int32_t three = 3;
    EXPECT_EQ(test::Unboxed<int32_t>(Run("Emit", {M(&system), &three})), 3);
    Vector3f at(4.0f, 5.0f, 6.0f);
    // Only the position is given: the store keeps rotation axes (a read made them), so the
    // unset axis is (0, 0, 1); the velocity is the emitter's z axis at the start speed.
    EXPECT_EQ(Call("EmitAt", {M(&system), &at}), "4 (4,5,6) (0,0,1) (0,0,5)");
    // Counts past the cap: both emission calls stop at it.
    int32_t cap = 40;
    int32_t many = 100000;
    EXPECT_EQ(test::Unboxed<int32_t>(Run("EmitPastTheCap", {M(&system), &cap, &many})), 40);
}

// A billion particles under a maximum of a billion is more than the machine (taken as 4 GB)
// holds: the emission is refused with one line naming the system and the count, and the dozen
// particles stay; nothing was taken for the maximum.
TEST_F(ParticleSystemBindingsTest, AnEmissionTheMachineCannotHoldIsRefusedWithOneLine)
{
    ParticleSystem& system = AddSystem("Billion");
    SetPhysicalMemoryOverrideMB(4096);
    test::LogCapture log;
    const std::string counts = Call("EmitABillion", {M(&system)});
    SetPhysicalMemoryOverrideMB(0);
    EXPECT_EQ(counts, "12 12");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_TRUE(log.Contains("Particle system \"Billion\" could not get the memory for 1000000000 particles; it keeps its 12"));
    EXPECT_LT(system.GetParticles().GetCapacity(), 1000u);
}

TEST_F(ParticleSystemBindingsTest, CollisionEventsOfOneBodyAreCopiedUnchanged)
{
    ParticleSystem& system = AddSystem("Colliding");
    GameObject* wall = Make("Wall");
    GameObject* floor = Make("Floor");
    const int32_t wallID = wall->QueryTransform()->GetInstanceID();
    const int32_t floorID = floor->QueryTransform()->GetInstanceID();
    dynamic_array<ParticleCollisionRecord>& events = system.GetParticles().CollisionEvents();
    const int32_t bodies[3] = {floorID, wallID, wallID};
    for (int i = 0; i < 3; ++i)
    {
        ParticleCollisionRecord record{};
        const float values[9] = {float(i), 1, 2, 0, 1, 0, -1, -2, float(-i)};
        std::memcpy(record.event, values, sizeof(values));
        std::memcpy(record.event + 36, &bodies[i], 4);
        record.bodyInstanceID = bodies[i];
        events.push_back(record);
    }
    const std::string w = std::to_string(wallID);
    // The list takes the event count before the game object is tested (null throws), then the
    // wall's two events; the array form copies as many as fit.
    EXPECT_EQ(Call("Collisions", {M(&system), M(wall)}),
              "3 System.NullReferenceException| 3 2 3 (1,1,2)(0,1,0)(-1,-2,-1):" + w + " (2,1,2)(0,1,0)(-1,-2,-2):" + w + " 1 (1,1,2)");
}

// A script reading collision events while the frame's plane-collision jobs run (scripts run
// in LateUpdate, and plane collision is not waited for at the frame's start) sees the step's
// whole list: the read waits for the system's job first.
TEST_F(ParticleSystemBindingsTest, CollisionEventsReadWhileThePlaneJobRunsAreTheFinishedStepsEvents)
{
    test::ParticleTestScene scene(4);
    GameObject* plane = Make("Plane");
    plane->QueryTransform()->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));
    ParticleSystem& system = scene.AddSystem("Raining", 11);
    system.GetGameObject().QueryTransform()->SetLocalEulerAngles(Vector3f(90.0f, 0.0f, 0.0f), kOrderZXY);
    ParticleSystemModules& modules = system.GetModules();
    modules.shape.enabled = false;
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 4000.0f);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 20.0f);
    modules.initial.maxNumParticles = 20000;
    modules.initial.ClampAll();
    modules.collision.enabled = true;
    modules.collision.collisionMessages = true;
    modules.collision.planes[0] = PPtr<Transform>::FromInstanceID(plane->QueryTransform()->GetInstanceID());
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.Play(false);
    for (int frame = 0; frame < 3; ++frame)
        scene.Frame(0.05);
    int collided = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        scene.time.Advance(0.05);
        GetParticleSystemManager().ScheduleFrameUpdate();
        const std::string read = Call("LateCollisions", {M(&system), M(plane)});
        GetParticleSystemManager().FinishFrameUpdate();
        const std::string events = std::to_string(system.GetParticles().CollisionEvents().size());
        EXPECT_EQ(read, events + " " + events) << frame;
        collided += events != "0" ? 1 : 0;
    }
    EXPECT_GT(collided, 0);
}

// Particles a script set, stepped 120 frames with a script reading them back after each frame,
// against the NumPy model of the step loop (positions, ages through the record's lifetimes, and
// rotations under a rotation module of rate 0).
TEST_F(ParticleSystemBindingsTest, ScriptReadsFollowTheNumPyStepModelOver120Frames)
{
    test::ParticleTestScene scene(4);
    scene.time.Get().SetMaximumParticleDeltaTime(0.03f);
    ParticleSystem& system = scene.AddSystem("Stepped", 3);
    system.GetModules().emission.enabled = false;
    system.GetModules().rotation.enabled = true;
    system.GetModules().rotation.curve.Reset(kMinMaxCurveScalar, 0.0f);
    system.Play(false);
    // Records of a fixed seed: positions, velocities, spins, lifetimes from 0.5 s to 4 s (some die
    // within the run), each part spent.
    constexpr int kCount = 40;
    MonoArray* records = NewManagedArray(GetParticleScriptClasses().particle, sizeof(ParticleSystemParticle), kCount);
    auto* elements = static_cast<ParticleSystemParticle*>(ManagedArrayElementAddress(records, 0, sizeof(ParticleSystemParticle)));
    uint32_t state = 12345u;
    const auto unit = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (int i = 0; i < kCount; ++i)
    {
        ParticleSystemParticle& p = elements[i];
        p.position.x = unit() * 5.0f;
        p.position.y = unit() * 5.0f;
        p.position.z = unit() * 5.0f;
        p.velocity.x = unit() * 3.0f;
        p.velocity.y = unit() * 3.0f;
        p.velocity.z = unit() * 3.0f;
        p.rotation.z = unit() * 3.0f;
        p.angularVelocity.z = unit() * 6.0f;
        p.startSize = Vector3f(1.0f, 1.0f, 1.0f);
        p.startLifetime = 2.25f + 1.75f * unit();
        p.remainingLifetime = p.startLifetime * (0.5f + 0.45f * unit());
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
    int32_t all = -1;
    Run("RoundTrip", {M(&system), records, &all});
    ASSERT_EQ(system.GetParticleCount(), static_cast<size_t>(kCount));
    // The model starts from the store's own ages and inverse lifetimes.
    const ParticleStore& store = system.GetParticles();
    std::string start;
    char text[32];
    for (int i = 0; i < kCount; ++i)
    {
        for (ParticleArrayId id : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY,
                                   kParticleVelocityZ, kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ,
                                   kParticleAgePercent, kParticleInvStartLifetime, kParticleRotationZ, kParticleAngularVelocityZ})
        {
            std::snprintf(text, sizeof(text), "%.9g ", static_cast<double>(store.Floats(id)[i]));
            start += text;
        }
        start += "1\n";
    }
    // The frames, each read by the script after it; the model replays the deltas the manager took.
    constexpr int kFrames = 120;
    std::vector<float> deltas;
    std::vector<std::vector<ParticleSystemParticle>> reads;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        scene.Frame(1.0 / 60.0);
        deltas.push_back(GetParticleSystemManager().GetDeltaTime());
        MonoArray* read = reinterpret_cast<MonoArray*>(Run("ReadAll", {M(&system)}));
        const auto* got = static_cast<const ParticleSystemParticle*>(ManagedArrayElementAddress(read, 0, sizeof(ParticleSystemParticle)));
        reads.emplace_back(got, got + ManagedArrayLength(read));
    }
    test::TempFolder folder;
    const std::string input = folder.Join("step-in.txt");
    const std::string output = folder.Join("step-out.txt");
    {
        std::ofstream out(input);
        out << "5 1 1 0 0.03 0 1 1 0\n" << kCount << "\n" << start << kFrames << "\n";
        for (const float dt : deltas)
        {
            std::snprintf(text, sizeof(text), "%.9g\n", static_cast<double>(dt));
            out << text;
        }
    }
    const test::PythonModelRun model =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/particle_reference.py", "step", input, output}, {.outputFile = output});
    ASSERT_TRUE(model.ran);
    std::ifstream in(output);
    const auto near = [](float actual, float expected) {
        return std::fabs(actual - expected) <= 1e-4f * std::max(1.0f, std::fabs(expected));
    };
    size_t frame = 0;
    for (std::string line; std::getline(in, line) && frame < reads.size(); ++frame)
    {
        std::istringstream words(line);
        std::vector<float> values;
        for (std::string word; words >> word;)
            values.push_back(std::strtof(word.c_str(), nullptr));
        ASSERT_GE(values.size(), 7u);
        const std::vector<ParticleSystemParticle>& got = reads[frame];
        ASSERT_EQ(got.size(), static_cast<size_t>(values[6])) << "frame " << frame;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const float* wanted = values.data() + 7 + 5 * i;
            const ParticleSystemParticle& p = got[i];
            const float age = (p.startLifetime - p.remainingLifetime) / p.startLifetime * 100.0f;
            ASSERT_TRUE(near(p.position.x, wanted[0]) && near(p.position.y, wanted[1]) && near(p.position.z, wanted[2]) &&
                        near(age, wanted[3]) && near(p.rotation.z, wanted[4]))
                << "frame " << frame << " particle " << i << ": (" << p.position.x << "," << p.position.y << "," << p.position.z << ") age "
                << age << " rotation " << p.rotation.z << " against " << wanted[0] << " " << wanted[1] << " " << wanted[2] << " "
                << wanted[3] << " " << wanted[4];
        }
    }
    EXPECT_EQ(frame, reads.size());
    EXPECT_LT(reads.back().size(), static_cast<size_t>(kCount)) << "some particles die within the run";
}

TEST_F(ParticleSystemBindingsTest, TriggerParticlesAreReadAndWrittenThroughTheirList)
{
    ParticleSystem& system = AddSystem("Triggered");
    GiveParticles(system, {10.0f, 11.0f, 12.0f, 13.0f});
    dynamic_array<int32_t>& inside = system.GetParticles().TriggerList(kParticleTriggerInside);
    inside.push_back(3);
    inside.push_back(1);
    test::LogCapture log;
    // Written from list entry 1 on: entry 1 of the script's list goes to slot 1, entry 2 runs
    // past the list and stops with the error.
    EXPECT_EQ(Call("Triggers", {M(&system)}), "2 2 2 13 11 0");
    EXPECT_EQ(system.GetParticles().Floats(kParticlePositionX)[1], 50.0f);
    EXPECT_EQ(system.GetParticles().Floats(kParticlePositionX)[3], 13.0f);
    EXPECT_TRUE(log.Contains("Assigning trigger particles to the wrong event type!"));
}

TEST_F(ParticleSystemBindingsTest, RendererSettingsMeshesStreamsAndTrailMaterial)
{
    ParticleSystem& system = AddSystem("Drawn");
    ParticleSystemRenderer* renderer = system.GetParticleRenderer();
    if (renderer == nullptr)
        renderer = static_cast<ParticleSystemRenderer*>(AddComponent(system.GetGameObject(), &ParticleSystemRenderer::s_TypeRecord));
    ASSERT_NE(renderer, nullptr);
    MonoArray* meshes = NewManagedArray(GetManagedClassForTypeIndex(Mesh::GetStaticTypeRecord()->typeIndex), 8, 6);
    std::vector<Mesh*> made;
    for (int i = 0; i < 6; ++i)
    {
        Mesh* mesh = static_cast<Mesh*>(
            ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        made.push_back(mesh);
        SetManagedArrayObjectElement(meshes, i, M(mesh));
    }
    Material* material = static_cast<Material*>(
        ProduceObject(Material::GetStaticTypeRecord(), Material::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // Six meshes keep four; one clears slots 2 to 4; the streams list gains the position's
    // place (read back last); the trail material grows the list to two slots.
    EXPECT_EQ(Call("Renderer", {M(renderer), meshes, M(material)}),
              "4 4 True True True 1 True 0 Mesh Velocity -3 (1,2,3) VisibleInsideMask 3 Color,UV,Position True True 2");
    EXPECT_EQ(renderer->GetMeshID(1), 0);
    EXPECT_EQ(renderer->m_RenderMode, kParticleSystemRenderMesh);
    for (Mesh* mesh : made)
        Object::Delete(mesh);
    Object::Delete(material);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
