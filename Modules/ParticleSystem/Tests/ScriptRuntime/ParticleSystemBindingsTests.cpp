// The particle module's internal calls as scripts reach them: C# of the module's test scripts
// (ParticleSystemScripts.cs) on the real runtime. The table against the module assembly's
// declarations, the direct properties' limits, particles read into and written from script
// records (the round trip against NumPy's packing of the 120-byte record), custom data with its
// messages, playback through a hierarchy, script emission, collision events and trigger
// particles, the renderer's settings and meshes, and a destroyed system.
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.ParticleSystemTests";
constexpr const char* kScripts = "ParticleSystemScripts";

class ParticleSystemBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override { RegisterParticleSystemScriptingCalls(); }

    ParticleSystem& AddSystem(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Make(name, parent);
        auto* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, &ParticleSystem::s_TypeRecord));
        EXPECT_NE(system, nullptr);
        system->Stop(kParticleStopEmittingAndClear);
        system->SetRandomSeed(7);
        return *system;
    }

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
    EXPECT_EQ(bound.size(), 97u + 74u + 14u + 64u + 24u);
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
