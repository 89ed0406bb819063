// The particle systems' animation binder: its table (every path found by its CRC-32, no two
// entries with one hash, the order Python's zlib gives), the write rows with the settings'
// limits, unknown paths, object references, targets destroyed after binding and writes from
// another thread; clips of the real animation module driving a playing system; and a write
// while the system's job runs, which waits for the job.
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the particle property binder from path strings to module fields. Bind hashes a path into
// a GenericBinding and then binds it to one system. Write and Read go through the BoundProperty
// that results, and the tests compare it with the fields read directly from the system's modules.
// The path table and the binder are shared by all tests, while the systems are made anew for each.
// The clip fixture reaches the same fields through an Animation component, and the last test times
// a write against the update job.
std::vector<const char*> RegisteredPaths()
{
    std::vector<const char*> paths;
    // Slots of the table can be null and are skipped. The paths come out in table order, not in
    // hash order, so the CRC test sorts its hashes itself.
    for (const ModulePropertyAccessor* accessor : kParticlePropertyAccessors)
        if (accessor != nullptr)
            for (int32_t i = 0; i < accessor->count; ++i)
                paths.push_back(accessor->properties[i].path);
    return paths;
}

ParticlePropertyBinding& Binding()
{
    ParticlePropertyBinding* binding = GetParticlePropertyBinding();
    EXPECT_NE(binding, nullptr) << "the animation module is up in the test program";
    return *binding;
}

// The bound property of a path on a system; binder null when the path does not bind.
BoundProperty Bind(ParticleSystem& system, const char* path, bool objectReference = false)
{
    GenericBinding binding;
    // The reference flag goes into the binding as well as the argument, so both GenerateBinding
    // and BindValue are told of it.
    binding.isPPtrCurve = objectReference ? 1 : 0;
    BoundProperty bound;
    if (!Binding().GenerateBinding(String(path), objectReference, binding))
        return bound;
    // On a refusal whatever BindValue left in bound is thrown away, so callers need to test only
    // the binder.
    if (Binding().BindValue(system, binding, bound) == nullptr)
        bound = BoundProperty();
    return bound;
}

void Write(ParticleSystem& system, const char* path, float value)
{
    const BoundProperty bound = Bind(system, path);
    // A fatal assertion returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_NE(bound.binder, nullptr) << path;
    bound.binder->SetFloatValue(bound, value);
}

float Read(ParticleSystem& system, const char* path)
{
    const BoundProperty bound = Bind(system, path);
    // ASSERT_NE needs a void function, so a failed bind is reported without returning, and the
    // sentinel below matches no value the tests expect.
    EXPECT_NE(bound.binder, nullptr) << path;
    return bound.binder != nullptr ? bound.binder->GetFloatValue(bound) : -12345.0f;
}

TEST(ParticlePropertyBinding, EveryPathIsFoundByItsCrcAndTheOrderIsZlibsSigned)
{
    const std::vector<const char*> paths = RegisteredPaths();
    ASSERT_FALSE(paths.empty());
    // One Python run hashes all the paths and prints one decimal a line in the order of paths,
    // which the reading loop relies on. The paths stand in single quotes unescaped, so a path
    // holding a quote or a backslash would break the script.
    std::string script = "import zlib\nfor p in [";
    for (const char* path : paths)
        script += "'" + std::string(path) + "',";
    script += "]: print(zlib.crc32(p.encode()))\n";
    const test::PythonModelRun python = test::RunPythonModel({"-c", script});
    ASSERT_TRUE(python.ran);
    std::istringstream lines(python.output);
    std::vector<int32_t> expected;
    std::set<uint32_t> distinct;
    for (const char* path : paths)
    {
        // Python prints the CRC unsigned, up to 4294967295, so it is read into a wider type before
        // being narrowed to 32 bits.
        unsigned long long crc = 0;
        ASSERT_TRUE(lines >> crc);
        EXPECT_EQ(ParticlePropertyBinding::HashPath(path), static_cast<uint32_t>(crc)) << path;
        const AnimatablePropertyEntry* entry = Binding().Find(static_cast<uint32_t>(crc));
        ASSERT_NE(entry, nullptr) << path;
        EXPECT_STREQ(entry->accessor->properties[entry->propertyIndex].path, path);
        EXPECT_TRUE(distinct.insert(static_cast<uint32_t>(crc)).second) << "two entries share the hash of " << path;
        // The table is ordered by the hash as a signed number: 0xFFFFFFFF becomes -1 and sorts
        // before 0, so hashes from 0x80000000 up come first.
        expected.push_back(static_cast<int32_t>(static_cast<uint32_t>(crc)));
    }
    std::sort(expected.begin(), expected.end());
    const AnimatablePropertyList& entries = Binding().GetEntries();
    // Equal sizes show that the table has no entry beyond the listed paths, and keep the loop
    // below within both arrays.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].pathHash, expected[i]) << i;
}

TEST(ParticlePropertyBinding, TheLimitVelocityPathsAreTheTwelveInIndexOrder)
{
    const char* const expected[] = {
        "ClampVelocityModule.enabled",     "ClampVelocityModule.x.scalar",         "ClampVelocityModule.x.minScalar",
        "ClampVelocityModule.y.scalar",    "ClampVelocityModule.y.minScalar",      "ClampVelocityModule.z.scalar",
        "ClampVelocityModule.z.minScalar", "ClampVelocityModule.magnitude.scalar", "ClampVelocityModule.magnitude.minScalar",
        "ClampVelocityModule.dampen",      "ClampVelocityModule.drag.scalar",      "ClampVelocityModule.drag.minScalar"};
    const ModulePropertyAccessor& accessor = *kParticlePropertyAccessors[0];
    // Fatal, because the loop below indexes twelve properties.
    ASSERT_EQ(accessor.count, 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_STREQ(accessor.properties[i].path, expected[i]);
        const AnimatablePropertyEntry* entry = Binding().Find(ParticlePropertyBinding::HashPath(expected[i]));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->propertyIndex, i);
        EXPECT_EQ(entry->valueType, i == 0 ? &pseudo_types::kBool : &pseudo_types::kFloat);
    }
}

TEST(ParticlePropertyBinding, WritesApplyTheLimitsAndLeaveTheScriptFlag)
{
    test::ParticleTestScene scene(1);
    ParticleSystem& system = scene.AddSystem("Emitter", 7);
    // Cleared first, so that the check after the rows can tell whether a write through the binder
    // set it.
    system.GetState().settingsDirty = false;
    ClampVelocityModule& module = system.GetModules().clampVelocity;
    struct Row
    {
        const char* path;
        float value;
        float expected;
    };
    // The rows run in order on one system, so the last row of a path decides the field checked
    // afterwards: dampen 0.25, x.scalar 3. For enabled the distance from zero counts, not the
    // sign: -0.5 and 0.002 switch it on, 0.0005 does not.
    const Row rows[] = {
        {"ClampVelocityModule.dampen", 2.5f, 1.0f},          {"ClampVelocityModule.dampen", 0.25f, 0.25f},
        {"ClampVelocityModule.x.scalar", -1.0f, 0.0f},       {"ClampVelocityModule.x.scalar", 3.0f, 3.0f},
        {"ClampVelocityModule.z.minScalar", -2.0f, 0.0f},    {"ClampVelocityModule.drag.scalar", 200000.0f, 100000.0f},
        {"ClampVelocityModule.drag.minScalar", -1.0f, 0.0f}, {"ClampVelocityModule.enabled", 0.0005f, 0.0f},
        {"ClampVelocityModule.enabled", -0.5f, 1.0f},        {"ClampVelocityModule.enabled", 0.0f, 0.0f},
        {"ClampVelocityModule.enabled", 0.002f, 1.0f},
    };
    for (const Row& row : rows)
    {
        Write(system, row.path, row.value);
        EXPECT_EQ(Read(system, row.path), row.expected) << row.path << " " << row.value;
    }
    EXPECT_EQ(module.dampen, 0.25f);
    EXPECT_EQ(module.x.scalar, 3.0f);
    EXPECT_TRUE(module.enabled);
    EXPECT_FALSE(system.GetState().settingsDirty) << "only scripts' writes flag the settings";

    // A curve's scalar rebuilds its fast form.
    module.magnitude.Reset(kMinMaxCurveScaledCurve, 1.0f);
    ASSERT_TRUE(module.magnitude.IsPolynomialReady());
    // Taken while the scalar is still 1. A fast form left stale would give this same number after
    // the write instead of four times it.
    const float before = module.magnitude.maxCurve->fastCubic.Evaluate(1.0f);
    Write(system, "ClampVelocityModule.magnitude.scalar", 4.0f);
    EXPECT_TRUE(module.magnitude.IsPolynomialReady());
    EXPECT_FLOAT_EQ(module.magnitude.maxCurve->fastCubic.Evaluate(1.0f), before * 4.0f);
}

TEST(ParticlePropertyBinding, UnknownPathsObjectReferencesAndDestroyedTargetsDoNothing)
{
    test::ParticleTestScene scene(1);
    ParticleSystem& system = scene.AddSystem("Emitter", 7);
    GenericBinding binding;
    // A curve's name without its field is no listed path. The call fails but still leaves the hash
    // in attribute, which the forged binding below uses.
    EXPECT_FALSE(Binding().GenerateBinding(String("ClampVelocityModule.x"), false, binding));
    EXPECT_EQ(binding.attribute, ParticlePropertyBinding::HashPath("ClampVelocityModule.x"));
    BoundProperty stale;
    EXPECT_EQ(Binding().BindValue(system, binding, stale), nullptr);
    // A bound attribute whose hash no entry has reads 0 and writes nothing.
    BoundProperty bound = Bind(system, "ClampVelocityModule.dampen");
    ASSERT_NE(bound.binder, nullptr);
    BoundProperty unknown = bound;
    // The low 32 bits of value carry the path hash. Only those are replaced and the upper bits
    // stay as dampen's binding had them, so the hash is the one thing wrong. This takes 64-bit
    // pointers.
    unknown.value = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(bound.value) & ~uintptr_t(0xFFFFFFFFu)) | binding.attribute);
    EXPECT_EQ(Binding().GetFloatValue(unknown), 0.0f);
    Binding().SetFloatValue(unknown, 0.5f);
    EXPECT_EQ(system.GetModules().clampVelocity.dampen, 0.0f);

    // An object-reference curve on a particle path binds to nothing.
    EXPECT_EQ(Bind(system, "ClampVelocityModule.dampen", true).binder, nullptr);

    // A system destroyed between the binding and the write.
    ParticleSystem& doomed = scene.AddSystem("Doomed", 8);
    // The binding is held by value across the destruction, so the write and read below name a
    // target that is gone: the write is dropped and the read gives 0.
    const BoundProperty doomedDampen = Bind(doomed, "ClampVelocityModule.dampen");
    ASSERT_NE(doomedDampen.binder, nullptr);
    scene.Destroy(doomed);
    Binding().SetFloatValue(doomedDampen, 0.5f);
    EXPECT_EQ(Binding().GetFloatValue(doomedDampen), 0.0f);
}

TEST(ParticlePropertyBinding, AWriteFromAnotherThreadIsRefused)
{
    test::ParticleTestScene scene(1);
    ParticleSystem& system = scene.AddSystem("Emitter", 7);
    const BoundProperty bound = Bind(system, "ClampVelocityModule.dampen");
    ASSERT_NE(bound.binder, nullptr);
    test::LogCapture log;
    // The lambda holds bound by reference, and the join also orders the worker before the read of
    // dampen below.
    std::thread worker([&bound] { bound.binder->SetFloatValue(bound, 0.75f); });
    worker.join();
    EXPECT_EQ(system.GetModules().clampVelocity.dampen, 0.0f);
    EXPECT_TRUE(log.Contains("can only be animated from the main thread"));
    // The same binding works from the main thread, so the refusal lay in the calling thread and
    // did not spoil the binding.
    bound.binder->SetFloatValue(bound, 0.75f);
    EXPECT_EQ(system.GetModules().clampVelocity.dampen, 0.75f);
}

// Emitter (ParticleSystem, Animation): a legacy clip with float curves on the system.
class ParticleClipScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gameObject = CreateGameObject("AnimatedEmitter", "ParticleSystem", "Animation", nullptr);
        ASSERT_NE(gameObject, nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        animation = gameObject->QueryComponent<Animation>();
        ASSERT_NE(system, nullptr);
        ASSERT_NE(animation, nullptr);
        clip = test::ProduceForTest<AnimationClip>();
        clip->SetLegacy(true);
        clip->SetName("Limits");
        clip->SetWrapMode(kClipWrapOnce);
        animation->GetClipList().push_back(PPtr<AnimationClip>(clip));
    }
    void TearDown() override
    {
        // The game object goes first, and its components with it, since its Animation still lists
        // the clip. The clip is an object of its own and is deleted separately.
        DestroyObjectImmediate(gameObject);
        Object::Delete(clip);
    }
    // A linear curve from (0, from) to (1, to) on the system's attribute.
    void AddCurve(const char* attribute, float from, float to)
    {
        FloatCurve& curve = AppendClipCurve(clip->GetFloatCurves());
        curve.attribute = attribute;
        curve.classType = &ParticleSystem::s_TypeRecord;
        curve.curve.ResizeKeys(2);
        curve.curve.GetKey(0) = KeyframeTpl<float>(0.0f, from);
        curve.curve.GetKey(1) = KeyframeTpl<float>(1.0f, to);
        // The keys are one second apart, so the slope is simply the difference. From -1 to 3 it is
        // 4, and the curve passes 1 at half a second.
        curve.curve.GetKey(0).outSlope = curve.curve.GetKey(1).inSlope = to - from;
        // The keys were edited in place, so the curve's cache and the clip's range are invalidated
        // only after the last edit.
        curve.curve.InvalidateCache();
        clip->InvalidateRange();
    }

    GameObject* gameObject = nullptr;
    ParticleSystem* system = nullptr;
    Animation* animation = nullptr;
    AnimationClip* clip = nullptr;
};

TEST_F(ParticleClipScene, ClipCurvesDriveAPlayingSystemWithinTheLimits)
{
    test::ParticleTestTime time;
    AddCurve("ClampVelocityModule.dampen", 0.0f, 2.0f);
    AddCurve("ClampVelocityModule.x.scalar", -1.0f, 3.0f);
    // Not a path any module lists: the curve stays unbound.
    AddCurve("ClampVelocityModule.x", 5.0f, 5.0f);
    system->Play(false);
    ASSERT_TRUE(system->IsPlaying());
    ClampVelocityModule& module = system->GetModules().clampVelocity;
    ASSERT_TRUE(animation->Play(String("Limits"), kLegacyPlaySameLayer));
    // UpdateAnimation takes absolute time, so each sample is offset from the moment Play was
    // called.
    const double start = TimeManagerInstance()->GetCurrentTime();
    struct Sample
    {
        double time;
        float dampen;
        float x;
    };
    // Dampen's curve is 2t, capped at 1: at 0.75 it gives 1.5 and the field holds 1. The x curve
    // is -1 + 4t, floored at 0: it starts at -1, reaches 0 at 0.25 and 2 at 0.75.
    const Sample samples[] = {{0.0, 0.0f, 0.0f}, {0.25, 0.5f, 0.0f}, {0.5, 1.0f, 1.0f}, {0.75, 1.0f, 2.0f}, {1.0, 1.0f, 3.0f}};
    for (const Sample& sample : samples)
    {
        animation->UpdateAnimation(start + sample.time);
        EXPECT_NEAR(module.dampen, sample.dampen, 1e-5f) << sample.time;
        EXPECT_NEAR(module.x.scalar, sample.x, 1e-5f) << sample.time;
        EXPECT_EQ(module.y.scalar, 1.0f);
    }
    EXPECT_TRUE(system->IsPlaying());
}

// Shared between the test and the observer callback, hence the atomics. The initial -1 lies
// outside dampen's range, so it cannot be taken for a value the job read.
struct SleepingJob
{
    std::atomic<bool> ended{false};
    std::atomic<float> dampenSeen{-1.0f};
    ParticleSystem* system = nullptr;
};

// Called with finished false and later with true. The first call sleeps before it reads dampen, so
// a write that did not wait would land during the sleep and be seen as 0.5.
void SleepInTheJob(ParticleSystem& system, bool finished, void* userData)
{
    SleepingJob& job = *static_cast<SleepingJob*>(userData);
    if (&system != job.system)
        return;
    if (!finished)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        job.dampenSeen = system.GetModules().clampVelocity.dampen;
        return;
    }
    job.ended = true;
}

TEST(ParticlePropertyBinding, AWriteWhileTheJobRunsWaitsForIt)
{
    test::ParticleTestScene scene(2);
    ParticleSystem& system = scene.AddSystem("Emitter", 7);
    system.GetModules().clampVelocity.dampen = 0.25f;
    system.Play(false);
    const BoundProperty bound = Bind(system, "ClampVelocityModule.dampen");
    ASSERT_NE(bound.binder, nullptr);
    SleepingJob job;
    job.system = &system;
    ParticleSystemManager& manager = GetParticleSystemManager();
    // Set before the update is scheduled, so that the job meets it. The manager is given a pointer
    // to a local, which is why the observer is cleared before the test ends.
    manager.SetUpdateJobObserver(&SleepInTheJob, &job);
    scene.time.Advance(1.0 / 60.0);
    manager.ScheduleFrameUpdate();
    // Without a pending job the write would have nothing to wait for and the checks below would
    // prove nothing.
    ASSERT_TRUE(system.jobPending);
    bound.binder->SetFloatValue(bound, 0.5f);
    EXPECT_TRUE(job.ended) << "the write waited for the job";
    EXPECT_EQ(job.dampenSeen, 0.25f) << "the job read the value from before the write";
    EXPECT_EQ(system.GetModules().clampVelocity.dampen, 0.5f);
    manager.FinishFrameUpdate();
    manager.SetUpdateJobObserver(nullptr, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
