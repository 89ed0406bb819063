// The module value types' accessors as scripts reach them (ParticleModuleScripts.cs): a module
// value without a system, the main module's rows at and past their limits with the stored values
// read natively, the curve and gradient forms in and out, the emission bursts with their index
// checks, and play on awake over a chain of systems.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Tests/ScriptRuntime/ParticleScriptTest.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ParticleModuleBindingsTest : public test::ParticleScriptTest
{
protected:
    static std::string Call(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(Script("ParticleModuleScripts", method, std::move(arguments)));
    }
};

// The managed structures put their fields where the engine reads them (the engine's side holds
// the same offsets in static assertions).
TEST_F(ParticleModuleBindingsTest, TheManagedStructuresHaveTheEnginesLayout)
{
    EXPECT_EQ(Call("Layouts", {}), "4 8 16 24 28 | 8 16 24 40 | 8 40 44 | 96 104 116 120 129 36");
}

TEST_F(ParticleModuleBindingsTest, AModuleValueWithoutASystemReadsNeutralValuesAndRefusesWrites)
{
    const std::string refused =
        "System.NullReferenceException|Do not create your own module instances, get them from a ParticleSystem instance";
    // Plain getters answer false, 0 and null; the setter and the curve getter throw; a burst
    // write does nothing.
    EXPECT_EQ(Call("WithoutSystem", {}), "False 0 0 True\n" + refused + "\n" + refused + "\nreturned 0");
}

TEST_F(ParticleModuleBindingsTest, MainModuleRowsKeepTheirLimits)
{
    ParticleSystem& system = AddSystem("Main");
    // Duration 0 -> 0.0001, speed 500 -> 100, lifetime (-1, 2) then multiplier 0 -> both 0.0001,
    // size multiplier -3 -> 0, max particles -10 -> 0, enums clamped, randomize 2 -> 1, speed
    // 300000 -> 100000, start delay (-3, -1) -> (0, 0).
    EXPECT_EQ(Call("MainRows", {M(&system)}), "0.0001 100 TwoConstants:0:0.0001:0.0001 0 0 2 0 3 1 100000 TwoConstants:0:0:0 False True");
    const InitialModule& initial = system.GetModules().initial;
    EXPECT_EQ(initial.startLifetime.minScalar, 1e-4f);
    EXPECT_EQ(initial.startLifetime.minMaxState, kMinMaxCurveScalarRange);
    EXPECT_EQ(initial.maxNumParticles, 0);
    EXPECT_EQ(system.GetSettings().lengthInSec, 1e-4f);
    EXPECT_EQ(system.GetSettings().stopAction, 3);
    EXPECT_TRUE(system.GetState().settingsDirty);
}

// The number rows of the four modules at and past their limits: {module, property, written, read}.
TEST_F(ParticleModuleBindingsTest, NumberRowsAtAndPastTheirLimits)
{
    struct Row
    {
        const char* module;
        const char* property;
        float in;
        float read;
    };
    const Row rows[] = {
        {"main", "duration", -0.9999f, 0.0001f},
        {"main", "duration", 100000.0f, 100000.0f},
        {"main", "duration", 100001.0f, 100000.0f},
        {"main", "simulationSpeed", -1.0f, 0.0f},
        {"main", "simulationSpeed", 101.0f, 100.0f},
        {"main", "duration", std::numeric_limits<float>::quiet_NaN(), 0.0001f},
        {"main", "simulationSpeed", std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {"main", "randomizeRotationDirection", -1.0f, 0.0f},
        {"main", "randomizeRotationDirection", 2.0f, 1.0f},
        {"main", "startDelayMultiplier", -1.0f, 0.0f},
        {"main", "startLifetimeMultiplier", -1.0f, 0.0001f},
        {"main", "startSpeedMultiplier", -100001.0f, -100000.0f},
        {"main", "startSpeedMultiplier", 100001.0f, 100000.0f},
        {"main", "startSizeXMultiplier", 100001.0f, 100000.0f},
        {"main", "startSizeYMultiplier", -1.0f, 0.0f},
        {"main", "startSizeZMultiplier", -1.0f, 0.0f},
        {"main", "startRotationXMultiplier", -7.0f, -7.0f},
        {"main", "gravityModifierMultiplier", -100001.0f, -100000.0f},
        {"main", "maxParticles", -1.0f, 0.0f},
        {"main", "maxParticles", 5.0f, 5.0f},
        {"main", "simulationSpace", -1.0f, 0.0f},
        {"main", "simulationSpace", 3.0f, 2.0f},
        {"main", "scalingMode", 3.0f, 2.0f},
        {"main", "stopAction", 4.0f, 3.0f},
        {"main", "stopAction", -1.0f, 0.0f},
        {"emission", "rateOverTimeMultiplier", -1.0f, 0.0f},
        {"emission", "rateOverDistanceMultiplier", -1.0f, 0.0f},
        {"emission", "burstCount", 9.0f, 8.0f},
        {"emission", "burstCount", -1.0f, 0.0f},
        {"shape", "shapeType", -1.0f, 0.0f},
        {"shape", "shapeType", 18.0f, 17.0f},
        {"shape", "randomDirectionAmount", 2.0f, 1.0f},
        {"shape", "sphericalDirectionAmount", -1.0f, 0.0f},
        {"shape", "randomPositionAmount", -1.0f, 0.0f},
        {"shape", "radius", 0.009f, 0.01f},
        {"shape", "radiusMode", 4.0f, 3.0f},
        {"shape", "radiusSpread", -1.0f, 0.0f},
        {"shape", "radiusSpeedMultiplier", -5.0f, -5.0f},
        {"shape", "radiusThickness", 2.0f, 1.0f},
        {"shape", "angle", 91.0f, 90.0f},
        {"shape", "length", -1.0f, 0.0f},
        {"shape", "meshShapeType", 3.0f, 2.0f},
        {"shape", "meshMaterialIndex", -1.0f, 0.0f},
        {"shape", "normalOffset", -5.0f, -5.0f},
        {"shape", "arc", -1.0f, 0.0f},
        {"shape", "arc", 361.0f, 360.0f},
        {"shape", "arcMode", -1.0f, 0.0f},
        {"shape", "arcSpread", 2.0f, 1.0f},
        {"shape", "arcSpeedMultiplier", 3.0f, 3.0f},
        {"shape", "donutRadius", 0.0f, 0.01f},
        {"lights", "ratio", -1.0f, 0.0f},
        {"lights", "ratio", 2.0f, 1.0f},
        {"lights", "maxLights", -1.0f, 0.0f},
        {"lights", "rangeMultiplier", -1.0f, 0.0f},
        {"lights", "intensityMultiplier", -1.0f, 0.0f},
    };
    ParticleSystem& system = AddSystem("Rows");
    for (const Row& row : rows)
    {
        float in = row.in;
        MonoObject* read = Script("ParticleModuleScripts", "Row", {M(&system), S(row.module), S(row.property), &in});
        EXPECT_EQ(test::Unboxed<float>(read), row.read) << row.module << "." << row.property << " " << row.in;
    }
    EXPECT_EQ(system.GetModules().shape.type, 17);
    EXPECT_EQ(system.GetModules().lights.maxLights, 0);
    EXPECT_EQ(system.GetSettings().moveWithTransform, 2);
}

// The rows at their limits and just past them, {module, property, written, read back, the
// stored setting, its value}: the stored side read natively, apart from the managed read.
TEST_F(ParticleModuleBindingsTest, RowsAtTheirEdgesStoreTheLimitsNatively)
{
    using Stored = float (*)(const ParticleSystem&);
#define MORIX_STORED(expression) [](const ParticleSystem& s) { return static_cast<float>(expression); }
    struct Row
    {
        const char* module;
        const char* property;
        float in;
        float read;
        Stored native;
        float stored;
    };
    const Row rows[] = {
        {"main", "duration", -1.0f, 0.0001f, MORIX_STORED(s.GetSettings().lengthInSec), 0.0001f},
        {"main", "duration", 0.0001f, 0.0001f, MORIX_STORED(s.GetSettings().lengthInSec), 0.0001f},
        {"main", "simulationSpeed", 0.0f, 0.0f, MORIX_STORED(s.GetSettings().simulationSpeed), 0.0f},
        {"main", "simulationSpeed", 100.0f, 100.0f, MORIX_STORED(s.GetSettings().simulationSpeed), 100.0f},
        {"main", "maxParticles", 0.0f, 0.0f, MORIX_STORED(s.GetModules().initial.maxNumParticles), 0.0f},
        {"main", "maxParticles", -1.0f, 0.0f, MORIX_STORED(s.GetModules().initial.maxNumParticles), 0.0f},
        {"main", "startLifetimeMultiplier", 0.0001f, 0.0001f, MORIX_STORED(s.GetModules().initial.startLifetime.scalar), 0.0001f},
        {"main", "startSpeedMultiplier", 100000.0f, 100000.0f, MORIX_STORED(s.GetModules().initial.startSpeed.scalar), 100000.0f},
        {"main", "startSpeedMultiplier", -100000.0f, -100000.0f, MORIX_STORED(s.GetModules().initial.startSpeed.scalar), -100000.0f},
        {"main", "startSizeXMultiplier", 0.0f, 0.0f, MORIX_STORED(s.GetModules().initial.startSize.scalar), 0.0f},
        {"main", "startSizeXMultiplier", -1.0f, 0.0f, MORIX_STORED(s.GetModules().initial.startSize.scalar), 0.0f},
        {"main", "gravityModifierMultiplier", 100001.0f, 100000.0f, MORIX_STORED(s.GetModules().initial.gravityModifier.scalar), 100000.0f},
        {"main", "randomizeRotationDirection", 1.0f, 1.0f, MORIX_STORED(s.GetModules().initial.randomizeRotationDirection), 1.0f},
        {"main", "randomizeRotationDirection", 1.5f, 1.0f, MORIX_STORED(s.GetModules().initial.randomizeRotationDirection), 1.0f},
        {"emission", "burstCount", 8.0f, 8.0f, MORIX_STORED(s.GetModules().emission.GetBurstCount()), 8.0f},
        {"emission", "burstCount", 9.0f, 8.0f, MORIX_STORED(s.GetModules().emission.GetBurstCount()), 8.0f},
        {"emission", "burstCount", 0.0f, 0.0f, MORIX_STORED(s.GetModules().emission.GetBurstCount()), 0.0f},
        {"emission", "rateOverTimeMultiplier", -0.5f, 0.0f, MORIX_STORED(s.GetModules().emission.rateOverTime.scalar), 0.0f},
        {"shape", "arc", 360.0f, 360.0f, MORIX_STORED(s.GetModules().shape.arc.value), 360.0f},
        {"shape", "arc", 361.0f, 360.0f, MORIX_STORED(s.GetModules().shape.arc.value), 360.0f},
        {"shape", "arc", 0.0f, 0.0f, MORIX_STORED(s.GetModules().shape.arc.value), 0.0f},
        {"shape", "angle", 90.0f, 90.0f, MORIX_STORED(s.GetModules().shape.angle), 90.0f},
        {"shape", "angle", 90.5f, 90.0f, MORIX_STORED(s.GetModules().shape.angle), 90.0f},
        {"shape", "angle", -0.5f, 0.0f, MORIX_STORED(s.GetModules().shape.angle), 0.0f},
        {"shape", "radius", 0.01f, 0.01f, MORIX_STORED(s.GetModules().shape.radius.value), 0.01f},
        {"shape", "radius", 0.0f, 0.01f, MORIX_STORED(s.GetModules().shape.radius.value), 0.01f},
        {"shape", "radiusThickness", 1.5f, 1.0f, MORIX_STORED(s.GetModules().shape.radiusThickness), 1.0f},
        {"shape", "radiusThickness", -0.5f, 0.0f, MORIX_STORED(s.GetModules().shape.radiusThickness), 0.0f},
        {"shape", "donutRadius", 0.005f, 0.01f, MORIX_STORED(s.GetModules().shape.donutRadius), 0.01f},
        {"shape", "shapeType", 17.0f, 17.0f, MORIX_STORED(s.GetModules().shape.type), 17.0f},
        {"shape", "shapeType", 0.0f, 0.0f, MORIX_STORED(s.GetModules().shape.type), 0.0f},
        {"shape", "meshShapeType", 3.0f, 2.0f, MORIX_STORED(s.GetModules().shape.placementMode), 2.0f},
        {"lights", "ratio", 1.5f, 1.0f, MORIX_STORED(s.GetModules().lights.ratio), 1.0f},
        {"lights", "ratio", -0.5f, 0.0f, MORIX_STORED(s.GetModules().lights.ratio), 0.0f},
        {"lights", "ratio", 1.0f, 1.0f, MORIX_STORED(s.GetModules().lights.ratio), 1.0f},
        {"lights", "maxLights", -1.0f, 0.0f, MORIX_STORED(s.GetModules().lights.maxLights), 0.0f},
    };
#undef MORIX_STORED
    ParticleSystem& system = AddSystem("Edges");
    for (const Row& row : rows)
    {
        float in = row.in;
        MonoObject* read = Script("ParticleModuleScripts", "Row", {M(&system), S(row.module), S(row.property), &in});
        EXPECT_EQ(test::Unboxed<float>(read), row.read) << row.module << "." << row.property << " " << row.in;
        EXPECT_EQ(row.native(system), row.stored) << row.module << "." << row.property << " " << row.in;
    }
}

TEST_F(ParticleModuleBindingsTest, CurvesAndGradientsConvertAsTheirModesSay)
{
    ParticleSystem& system = AddSystem("Values");
    // A curve mode without a curve stores the key (0, 1); two constants round trip; a constant
    // reads its lower constant as 0 and keeps the stored minimum; a gradient without a gradient is
    // the default white one; two reads give two curves with the same keys.
    EXPECT_EQ(Call("Conversions", {M(&system)}),
              "Curve:3:0:0:max1@0=1 TwoConstants:0:2:5 Constant:0:0:7 Gradient:2:1,1,1:1 False True False");
    const InitialModule& initial = system.GetModules().initial;
    ASSERT_NE(initial.startSpeed.maxCurve, nullptr);
    EXPECT_EQ(initial.startSpeed.maxCurve->curve.GetKeyCount(), 1);
    EXPECT_EQ(initial.startRotationX.minScalar, 2.0f);
    EXPECT_EQ(initial.startRotationX.scalar, 7.0f);
    EXPECT_EQ(initial.startSize.minMaxState, kMinMaxCurveScaledCurve);
    EXPECT_TRUE(initial.startSize.IsPolynomialReady());
}

TEST_F(ParticleModuleBindingsTest, BurstsKeepTheirLimitsAndRefuseIndicesOutsideTheSlots)
{
    ParticleSystem& system = AddSystem("Bursts");
    EXPECT_EQ(Call("Bursts", {M(&system)}), "System.IndexOutOfRangeException|index (0) is out of bounds (0--1)\n"
                                            "8 0 0/Constant:0:0:0/1/0.0001 0.5/TwoConstants:0:3:6/0/2 0.5/TwoConstants:0:3:6/0/2\n"
                                            "System.IndexOutOfRangeException|index (8) is out of bounds (0-7)\n"
                                            "System.IndexOutOfRangeException|index (-1) is out of bounds (0-1)\n"
                                            "0");
    const EmissionModule& emission = system.GetModules().emission;
    EXPECT_EQ(emission.bursts[0].cycleCount, 1);
    EXPECT_EQ(emission.bursts[1].cycleCount, 0);
    EXPECT_EQ(emission.bursts[0].repeatInterval, 1e-4f);
}

// A burst fires its cycle count of times: once for the short constructors (and a default
// value), without end only when asked for with 0. The counts against the closed form: one
// cycle of 4 at time 0 gives 4 from the first step on; the endless one (every 0.01 s, fired
// once per 0.02 s window however many shots fall in it) 4 more each step.
TEST_F(ParticleModuleBindingsTest, ShortBurstConstructorsFireOnceAndAnEndlessBurstIsAskedFor)
{
    for (const bool endless : {false, true})
    {
        ParticleSystem& system = AddSystem(endless ? "Endless" : "Once");
        std::string expected = "1 1 1 3 0 1\n" + std::string(endless ? "0:" : "1:");
        for (int step = 1; step <= 10; ++step)
            expected += " " + std::to_string(endless ? 4 * step : 4);
        bool asked = endless;
        EXPECT_EQ(Call("BurstCycles", {M(&system), &asked}), expected);
        EXPECT_EQ(system.GetModules().emission.bursts[0].cycleCount, endless ? 0 : 1) << "the cycle count stored natively";
    }
}

TEST_F(ParticleModuleBindingsTest, ShapeAndLightsRowsKeepTheirLimits)
{
    ParticleSystem& system = AddSystem("Shaped");
    Mesh* mesh = static_cast<Mesh*>(
        ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // Shape 25 -> 17, arc 400 -> 360, angle -10 -> 0, radius 0 -> 0.01, modes and spreads clamped,
    // scale components raised to 0, thickness to 0..1, position and normal offset as given; the
    // lights' ratio 2 -> 1, max lights -3 -> 0, curve scalars raised to 0; a value without a
    // system reads zeros.
    EXPECT_EQ(Call("ShapeAndLightsRows", {M(&system), M(mesh)}),
              "Donut 360 0 0.01 BurstSpread 1 (0,2,0) (1,0,0.5) (-4,5,6) -2 0 True 1 0 0 0:3 False True 0 (0,0,0)");
    EXPECT_EQ(system.GetModules().shape.m_Mesh.GetInstanceID(), mesh->GetInstanceID());
    EXPECT_EQ(system.GetModules().lights.intensityCurve.minScalar, 0.0f);
    Object::Delete(mesh);
}

// The resolved mesh stays while a script sets the same mesh again; another mesh makes the next
// emission resolve it.
TEST_F(ParticleModuleBindingsTest, AnotherMeshSourceMakesTheNextEmissionResolveTheMesh)
{
    ParticleSystem& system = AddSystem("MeshShape");
    // One triangle each: a mesh without elements does not resolve.
    auto triangle = [] {
        Mesh* mesh = static_cast<Mesh*>(
            ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        const Vector3f positions[] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
        const uint32_t indices[] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, false, 0);
        mesh->RecalculateBounds();
        return mesh;
    };
    Mesh* first = triangle();
    Mesh* second = triangle();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshAsset;
    shape.m_Mesh = first;
    shape.AttachToSystem(system);
    ASSERT_EQ(shape.cachedMesh, first);
    Call("SetShapeMesh", {M(&system), M(first)});
    EXPECT_EQ(shape.cachedMesh, first);
    Call("SetShapeMesh", {M(&system), M(second)});
    EXPECT_EQ(shape.cachedMesh, nullptr);
    shape.BeginMeshEmission(Matrix4x4f::identity);
    EXPECT_EQ(shape.cachedMesh, second);
    shape.EndMeshEmission();
    Call("SetShapeMesh", {M(&system), nullptr});
    EXPECT_EQ(shape.cachedMesh, nullptr);
    EXPECT_EQ(shape.m_Mesh.GetInstanceID(), 0);
    // Without a source the module lets go of the meshes before they are deleted.
    shape.ResolveMeshSource();
    Object::Delete(first);
    Object::Delete(second);
}

// Setters called while the frame's update jobs run wait for them: the frame ends with the
// values written (run it under ThreadSanitizer to see no race).
TEST_F(ParticleModuleBindingsTest, SettersDuringTheFramesJobsTakeEffectAfterThem)
{
    test::ParticleTestScene scene(4);
    ParticleSystem& system = scene.AddSystem("Busy", 5);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 5000.0f);
    system.GetModules().initial.maxNumParticles = 20000;
    system.Play(false);
    scene.Frame(0.05);
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.time.Advance(0.05);
        GetParticleSystemManager().ScheduleFrameUpdate();
        float speed = 1.0f + static_cast<float>(frame);
        int32_t cap = 300 + 50 * frame;
        Call("Retune", {M(&system), &speed, &cap});
        GetParticleSystemManager().FinishFrameUpdate();
        EXPECT_EQ(system.GetModules().initial.startSpeed.scalar, speed);
        EXPECT_EQ(system.GetModules().initial.maxNumParticles, cap);
        EXPECT_EQ(system.GetModules().emission.rateOverTime.scalar, speed * 100.0f);
        EXPECT_TRUE(system.GetState().settingsDirty);
    }
}

TEST_F(ParticleModuleBindingsTest, PlayOnAwakeReachesTheWholeChainOfSystems)
{
    ParticleSystem& parent = AddSystem("Parent");
    ParticleSystem& child = AddSystem("Child", &parent.GetGameObject());
    ParticleSystem& grandchild = AddSystem("Grandchild", &child.GetGameObject());
    bool off = false;
    Call("PlayOnAwake", {M(&child), &off});
    EXPECT_FALSE(parent.GetSettings().playOnAwake);
    EXPECT_FALSE(child.GetSettings().playOnAwake);
    EXPECT_FALSE(grandchild.GetSettings().playOnAwake);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
