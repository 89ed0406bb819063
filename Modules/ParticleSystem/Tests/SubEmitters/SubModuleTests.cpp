// The sub-emitters module: the list rules (the lone empty entry, the type getters and setters),
// the stored form with its upgrades, the birth pass against the NumPy model of the birth windows
// (Tests/Fixtures/emission_reference.py births), and children spawning for births, collisions
// and deaths through the frame's jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/SubEmitters/SubModule.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SubModule, ALoneEmptyEntryCountsAsNoneAndIsReplaced)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& a = scene.AddSystem("a", 2);
    SubModule& sub = parent.GetModules().sub;
    // An ID that resolves to nothing is as empty as 0.
    for (InstanceID missing : {InstanceID(0), InstanceID(987654321)})
    {
        sub.subEmitters.clear();
        sub.subEmitters.push_back(SubEmitterData{missing, kParticleSubEmitterBirth, kParticleInheritSize});
        EXPECT_EQ(sub.GetSubEmittersCount(), 0) << missing;
        // Its size bit still counts: the entry is there, resolved or not.
        EXPECT_TRUE(sub.AnyInheritsSize());
        sub.AddSubEmitter(&a, kParticleSubEmitterDeath, kParticleInheritColor);
        ASSERT_EQ(sub.subEmitters.size(), 1u);
        EXPECT_EQ(sub.subEmitters[0].emitter, a.GetInstanceID());
        EXPECT_EQ(sub.subEmitters[0].type, kParticleSubEmitterDeath);
        EXPECT_FALSE(sub.AnyInheritsSize());
    }
    // Two entries count as two, even with no child; a null child appends an empty entry.
    sub.AddSubEmitter(nullptr, kParticleSubEmitterBirth, 0);
    EXPECT_EQ(sub.GetSubEmittersCount(), 2);
    EXPECT_EQ(sub.subEmitters[1].emitter, 0);
}

TEST(SubModule, TheTypeGettersAndSettersCountEntriesWithAChild)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& a = scene.AddSystem("a", 2);
    ParticleSystem& b = scene.AddSystem("b", 3);
    ParticleSystem& c = scene.AddSystem("c", 4);
    SubModule& sub = parent.GetModules().sub;
    sub.subEmitters.push_back(SubEmitterData{a.GetInstanceID(), kParticleSubEmitterBirth, 0});
    sub.subEmitters.push_back(SubEmitterData{0, kParticleSubEmitterCollision, 0});
    sub.subEmitters.push_back(SubEmitterData{b.GetInstanceID(), kParticleSubEmitterCollision, 0});
    // The collision getter's index 0 skips the entry with no child.
    EXPECT_EQ(sub.GetSubEmitterOfType(kParticleSubEmitterCollision, 0), b.GetInstanceID());
    EXPECT_EQ(sub.GetSubEmitterOfType(kParticleSubEmitterCollision, 1), 0);
    EXPECT_EQ(sub.GetSubEmitterOfType(kParticleSubEmitterDeath, 0), 0);
    EXPECT_EQ(sub.GetSubEmitterOfType(kParticleSubEmitterBirth, -1), 0);
    // The death setter with index 1 and one death entry appends {c, death, 0}.
    sub.subEmitters.push_back(SubEmitterData{a.GetInstanceID(), kParticleSubEmitterDeath, 5});
    sub.SetSubEmitterOfType(kParticleSubEmitterDeath, 1, c.GetInstanceID());
    ASSERT_EQ(sub.subEmitters.size(), 5u);
    EXPECT_EQ(sub.subEmitters[4].emitter, c.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[4].type, kParticleSubEmitterDeath);
    EXPECT_EQ(sub.subEmitters[4].properties, 0);
    // Index 0 rewrites the first death entry in place.
    sub.SetSubEmitterOfType(kParticleSubEmitterDeath, 0, b.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[3].emitter, b.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[3].properties, 5);
    EXPECT_EQ(sub.subEmitters.size(), 5u);
}

TEST(SubModule, AnEntryNamingTheSystemItselfStaysButIsNotListed)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& a = scene.AddSystem("a", 2);
    test::AddSubEmitter(parent, parent, kParticleSubEmitterDeath);
    test::AddSubEmitter(parent, a, kParticleSubEmitterDeath);
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    int32_t births = -1, collisions = -1, deaths = -1;
    parent.ListSubEmitters(systems, nullptr, births, collisions, deaths);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0], &a);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(parent.GetModules().sub.GetSubEmittersCount(), 2);
}

TEST(SubModule, TheStoredFormReadsAndWritesTheBytesByHand)
{
    test::ParticleTestScene scene;
    ParticleSystem& child = scene.AddSystem("child", 2);
    test::HandWrittenBytes bytes;
    // enabled; two elements {reference, type, properties}; a type outside 0..2 is kept.
    bytes.UInt8(1).Align().Int32(2);
    bytes.Reference(child.GetInstanceID(), 0).Int32(2).Int32(15);
    bytes.Reference(0, 0).Int32(7).Int32(1);
    bytes.Align();
    test::ModuleTestSystem fixture;
    SubModule& sub = fixture.Modules().sub;
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), sub));
    EXPECT_TRUE(sub.enabled);
    ASSERT_EQ(sub.subEmitters.size(), 2u);
    EXPECT_EQ(sub.subEmitters[0].emitter, child.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[0].type, 2);
    EXPECT_EQ(sub.subEmitters[0].properties, 15);
    EXPECT_EQ(sub.subEmitters[1].emitter, 0);
    EXPECT_EQ(sub.subEmitters[1].type, 7);
    const dynamic_array<uint8_t> written = test::WriteValueBytes(sub);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());

    // A damaged count far past the bytes there are reads no more elements than fit.
    test::HandWrittenBytes damaged;
    damaged.UInt8(1).Align().Int32(0x7FFFFFFF).Reference(0, 0).Int32(0).Int32(0);
    test::ModuleTestSystem other;
    test::ReadValueBytes(damaged.ToArray(), other.Modules().sub);
    EXPECT_LE(other.Modules().sub.subEmitters.size(), 1u);
}

// The first stored form: two single children per kind.
struct SubModuleVersion1
{
    InstanceID birth = 0;
    InstanceID death1 = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        bool on = true;
        transfer.Transfer(on, "enabled");
        transfer.Align();
        const InstanceID ids[6] = {birth, 0, 0, 0, 0, death1};
        const char* const names[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision", "subEmitterCollision1", "subEmitterDeath",
                                      "subEmitterDeath1"};
        for (int i = 0; i < 6; ++i)
        {
            PPtr<ParticleSystem> child = PPtr<ParticleSystem>::FromInstanceID(ids[i]);
            transfer.Transfer(child, names[i]);
        }
    }
};

// The current module layout with elements of version 1.
struct OldSubEmitterElement
{
    static constexpr const char* kTypeName = "SubEmitterData";
    InstanceID emitter = 0;
    int32_t type = 0;
    int32_t properties = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        PPtr<ParticleSystem> child = PPtr<ParticleSystem>::FromInstanceID(emitter);
        transfer.Transfer(child, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
};
struct SubModuleOldElements
{
    std::vector<OldSubEmitterElement> elements;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        bool on = true;
        transfer.Transfer(on, "enabled");
        transfer.Align();
        transfer.Transfer(elements, "subEmitters");
        transfer.Align();
    }
};

template<class Layout>
void ReadOlderSubModule(Layout& layout, SubModule& sub)
{
    const test::StoredLayoutImage<Layout> image(layout, "SubModule");
    ASSERT_TRUE(test::ReadValueWithTree(image.tree, image.bytes, sub));
}

TEST(SubModule, ItsStoredChildIsDescribedAsAParticleSystemReference)
{
    test::ModuleTestSystem fixture;
    SubModule& sub = fixture.Modules().sub;
    sub.subEmitters.clear();
    sub.subEmitters.push_back(SubEmitterData{0, kParticleSubEmitterBirth, 0});
    TypeTree tree;
    test::DescribeValue(sub, tree);
    const TypeTreeCursor emitter = tree.Root().FindByPath("subEmitters").ArrayData().FindByPath("emitter");
    ASSERT_TRUE(emitter);
    // The peer: an element whose child is a PPtr<ParticleSystem> of its own.
    OldSubEmitterElement element;
    TypeTree peer;
    test::DescribeValue(element, peer);
    const TypeTreeCursor expected = peer.Root().FindByPath("emitter");
    ASSERT_TRUE(expected);
    EXPECT_STREQ(emitter.TypeName(), "PPtr<ParticleSystem>");
    EXPECT_STREQ(emitter.TypeName(), expected.TypeName());
    EXPECT_TRUE(TypeTreeEqual(emitter, expected));
}

TEST(SubModule, OlderVersionsUpgrade)
{
    test::ParticleTestScene scene;
    ParticleSystem& a = scene.AddSystem("a", 2);
    ParticleSystem& b = scene.AddSystem("b", 3);
    test::ModuleTestSystem fixture;
    SubModule& sub = fixture.Modules().sub;
    // Version 1 with "subEmitterBirth" and "subEmitterDeath1": a birth entry, then a death entry.
    SubModuleVersion1 first;
    first.birth = a.GetInstanceID();
    first.death1 = b.GetInstanceID();
    ReadOlderSubModule(first, sub);
    EXPECT_TRUE(sub.enabled);
    ASSERT_EQ(sub.subEmitters.size(), 2u);
    EXPECT_EQ(sub.subEmitters[0].emitter, a.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[0].type, kParticleSubEmitterBirth);
    EXPECT_EQ(sub.subEmitters[1].emitter, b.GetInstanceID());
    EXPECT_EQ(sub.subEmitters[1].type, kParticleSubEmitterDeath);
    EXPECT_EQ(sub.subEmitters[1].properties, 0);
    // Version 1 with no child: one empty birth entry.
    SubModuleVersion1 none;
    ReadOlderSubModule(none, sub);
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.subEmitters[0].emitter, 0);
    EXPECT_EQ(sub.subEmitters[0].type, kParticleSubEmitterBirth);
    EXPECT_EQ(sub.GetSubEmittersCount(), 0);
    // Elements of version 1 lose the lifetime bit only.
    SubModuleOldElements old;
    old.elements.push_back(OldSubEmitterElement{a.GetInstanceID(), 1, 15});
    ReadOlderSubModule(old, sub);
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.subEmitters[0].properties, 7);
    EXPECT_EQ(sub.subEmitters[0].type, 1);
    // The current form keeps every bit through the tolerant read.
    sub.subEmitters[0].properties = 15;
    TypeTree tree;
    test::DescribeValue(sub, tree);
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(sub);
    sub.subEmitters.clear();
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, sub));
    ASSERT_EQ(sub.subEmitters.size(), 1u);
    EXPECT_EQ(sub.subEmitters[0].properties, 15);
}

TEST(SubModule, TheBirthPassFollowsTheModelsWindowsAndCounts)
{
    // Three looping children: the first two keep each parent's accumulator in the store, the
    // third starts from the fraction of rate x tNow every time.
    const float rates[3] = {7.5f, 30.0f, 12.0f};
    const float delays[3] = {2.0f, 0.5f, 0.25f};
    // Parents of 4 s (a delay of 2 starts them at half life), 2 s, 1 s, 5 s, 0.5 s (shorter than
    // the first child's delay: never for it) and 3.3 s.
    const float inverse[6] = {0.25f, 0.5f, 1.0f, 0.2f, 2.0f, 0.3f};
    const float startAges[6] = {0.0f, 30.0f, 55.0f, 90.0f, 10.0f, 45.0f};
    constexpr size_t kParents = 6;
    constexpr int kSteps = 160;
    test::ModuleTestSystem parent;
    test::ModuleTestSystem children[3];
    ParticleSubEmitterEntry entries[3];
    for (int k = 0; k < 3; ++k)
    {
        ParticleSystem& child = children[k].System();
        children[k].Settings().moveWithTransform = kParticleSimulationWorld;
        children[k].Settings().startDelay.Reset(kMinMaxCurveScalar, delays[k]);
        children[k].Modules().shape.enabled = false;
        children[k].Modules().initial.maxNumParticles = 100000;
        children[k].Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        children[k].Modules().emission.rateOverTime.Reset(kMinMaxCurveScalar, rates[k]);
        entries[k] = ParticleSubEmitterEntry{0, &child};
    }
    parent.Settings().moveWithTransform = kParticleSimulationWorld;
    parent.Resize(kParents);
    ParticleStore& store = parent.Store();
    store.SetEmitAccumulatorCount(2);
    for (size_t i = 0; i < kParents; ++i)
    {
        store.Floats(kParticleInvStartLifetime)[i] = inverse[i];
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 7919 + 3);
    }
    std::mt19937 random(11);
    std::vector<float> ages(startAges, startAges + kParents);
    std::string input = "3 6 " + std::to_string(kSteps) + "\n";
    for (float rate : rates)
        input += test::FloatText(rate) + " ";
    input += "\n";
    for (float delay : delays)
        input += test::FloatText(delay) + " ";
    input += "\n";
    for (float l : inverse)
        input += test::FloatText(l) + " ";
    input += "\n";
    std::vector<float> steps;
    std::vector<std::vector<float>> stepAges;
    for (int s = 0; s < kSteps; ++s)
    {
        const float dt = std::uniform_real_distribution<float>(0.005f, 0.06f)(random);
        steps.push_back(dt);
        input += test::FloatText(dt);
        for (size_t i = 0; i < kParents; ++i)
        {
            ages[i] = ages[i] + dt * 100.0f * inverse[i];
            if (ages[i] > 100.0f)
                ages[i] -= 100.0f;
            input += " " + test::FloatText(ages[i]);
        }
        input += "\n";
        stepAges.push_back(ages);
    }
    const std::vector<std::vector<double>> expected = test::RunModuleModel("emission_reference.py", "births", input);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kSteps));
    ParticleSystemUpdateData data(parent.System(), nullptr);
    data.birthCount = 3;
    data.birthEmitters = entries;
    size_t totals[3] = {0, 0, 0};
    size_t emittedByFirst = 0;
    for (int s = 0; s < kSteps; ++s)
    {
        SCOPED_TRACE(s);
        for (size_t i = 0; i < kParents; ++i)
            store.Floats(kParticleAgePercent)[i] = stepAges[static_cast<size_t>(s)][i];
        parent.Modules().sub.Update(data, store, 0, kParents, ParticleStepLengths::Splat(steps[static_cast<size_t>(s)]));
        const std::vector<double>& row = expected[static_cast<size_t>(s)];
        ASSERT_EQ(row.size(), 3u + 2u * kParents);
        for (int k = 0; k < 3; ++k)
        {
            totals[k] += static_cast<size_t>(row[static_cast<size_t>(k)]);
            EXPECT_EQ(children[k].Store().GetCount(), totals[k]) << k;
        }
        emittedByFirst += static_cast<size_t>(row[0]);
        for (size_t i = 0; i < kParents; ++i)
        {
            EXPECT_NEAR(store.Floats(kParticleEmitAccumulator0)[i], row[3 + 2 * i], 1e-6) << i;
            EXPECT_NEAR(store.Floats(kParticleEmitAccumulator1)[i], row[4 + 2 * i], 1e-6) << i;
        }
    }
    // Every child emitted, and the children sit at their parents (all at the origin).
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(totals[k], 0u) << k;
    EXPECT_GT(emittedByFirst, 0u);
}

// A parent of one particle from one burst, still in world space, and its children.
struct ChainScene
{
    test::ParticleTestScene scene{4};
    ParticleSystem& parent = scene.AddSystem("parent", 5);

    ChainScene(float parentLifetime)
    {
        ConfigureStill(parent, parentLifetime);
        parent.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        parent.GetModules().emission.SetBurstCount(1);
        parent.GetModules().emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        parent.GetSettings().looping = false;
        parent.GetSettings().lengthInSec = 10.0f;
    }
    static void ConfigureStill(ParticleSystem& system, float lifetime)
    {
        system.GetSettings().moveWithTransform = kParticleSimulationWorld;
        system.GetModules().shape.enabled = false;
        system.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        system.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, lifetime);
        system.GetModules().initial.maxNumParticles = 100000;
    }
    ParticleSystem& AddChild(const char* name, float lifetime, float rate, int32_t burst)
    {
        ParticleSystem& child = scene.AddSystem(name, 7);
        ConfigureStill(child, lifetime);
        child.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, rate);
        child.GetModules().emission.SetBurstCount(burst > 0 ? 1 : 0);
        child.GetModules().emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, static_cast<float>(burst));
        return child;
    }
    void Run(float seconds)
    {
        parent.Play(false);
        for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f)
            scene.Frame(1.0 / 30.0);
    }
};

TEST(SubModule, ABirthChildStartsAfterItsDelayAndStopsWithTheParent)
{
    // A delay of 2 s on a parent of 4 s: nothing in the first half of its life, then 10 a second.
    ChainScene chain(4.0f);
    ParticleSystem& child = chain.AddChild("child", 100.0f, 10.0f, 0);
    child.GetSettings().startDelay.Reset(kMinMaxCurveScalar, 2.0f);
    test::AddSubEmitter(chain.parent, child, kParticleSubEmitterBirth);
    chain.parent.Play(false);
    for (int frame = 0; frame < 50; ++frame)
        chain.scene.Frame(1.0 / 30.0);
    EXPECT_EQ(child.GetParticleCount(), 0u);
    for (int frame = 0; frame < 160; ++frame)
        chain.scene.Frame(1.0 / 30.0);
    // 2 s of emission at 10 a second, the last fraction possibly still in the accumulator.
    EXPECT_GE(child.GetParticleCount(), 19u);
    EXPECT_LE(child.GetParticleCount(), 20u);
}

TEST(SubModule, DuplicatesEmitOnceAndBirthAndDeathBothApply)
{
    // The same child as a birth entry once, twice, and once more as a death entry.
    struct Listing
    {
        int births;
        bool death;
    };
    const Listing listings[3] = {{1, false}, {2, false}, {1, true}};
    size_t counts[3] = {};
    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        ChainScene chain(1.0f);
        ParticleSystem& born = chain.AddChild("born", 100.0f, 20.0f, 3);
        for (int i = 0; i < listings[row].births; ++i)
            test::AddSubEmitter(chain.parent, born, kParticleSubEmitterBirth);
        if (listings[row].death)
            test::AddSubEmitter(chain.parent, born, kParticleSubEmitterDeath);
        chain.Run(2.0f);
        EXPECT_EQ(chain.parent.GetParticleCount(), 0u);
        counts[row] = born.GetParticleCount();
    }
    // 20 a second over the parent's second of life (the child's own first burst among them).
    EXPECT_GE(counts[0], 20u);
    EXPECT_LE(counts[0], 23u);
    EXPECT_EQ(counts[1], counts[0]);
    // The death adds the child's first burst of three.
    EXPECT_EQ(counts[2], counts[0] + 3);
}

TEST(SubModule, AThreeLevelChainSpawnsThroughTheJobs)
{
    // parent -> birth -> (death of each child particle) -> grandchild with a burst of 2.
    ChainScene chain(2.0f);
    ParticleSystem& child = chain.AddChild("child", 0.25f, 10.0f, 0);
    ParticleSystem& grandchild = chain.AddChild("grandchild", 100.0f, 0.0f, 2);
    test::AddSubEmitter(chain.parent, child, kParticleSubEmitterBirth, kParticleInheritColor);
    test::AddSubEmitter(child, grandchild, kParticleSubEmitterDeath);
    chain.Run(3.0f);
    // About twenty children lived and died; each death gave two grandchildren.
    EXPECT_EQ(child.GetParticleCount(), 0u);
    EXPECT_EQ(grandchild.GetParticleCount() % 2, 0u);
    EXPECT_GE(grandchild.GetParticleCount(), 38u);
    EXPECT_LE(grandchild.GetParticleCount(), 40u);
}

TEST(SubModule, CollisionsFireTheCollisionChildWhereTheParticleBounced)
{
    test::ParticleTestScene scene(2);
    ParticleSystem& system = scene.AddSystem("Sparks", 5u);
    ParticleSystem& child = scene.AddSystem("Splash", 6u);
    ChainScene::ConfigureStill(child, 100.0f);
    child.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    child.GetModules().emission.SetBurstCount(1);
    child.GetModules().emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 5.0f);
    test::AddSubEmitter(system, child, kParticleSubEmitterCollision);
    GameObject* floor = CreateGameObject("Floor", "Transform", nullptr);
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.planes[0] = PPtr<Transform>::FromInstanceID(floor->QueryTransform()->GetInstanceID());
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetModules().emission.enabled = false;
    system.GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    system.Play(false);
    std::vector<test::SeedParticle> particles(3);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        particles[i].position = Vector3f(static_cast<float>(i), -0.05f, 0.0f);
        particles[i].velocity = Vector3f(0.0f, -1.0f, 0.0f);
        particles[i].agePercent = 10.0f;
        particles[i].lifetime = 100.0f;
        particles[i].seed = static_cast<uint32_t>(i + 1);
    }
    test::SeedParticles(system, particles);
    scene.Frame(1.0 / 60.0);
    // Three hits, five each, where the parent particle stood after its bounce.
    ASSERT_EQ(child.GetParticleCount(), 15u);
    const ParticleStore& parents = system.GetParticles();
    ASSERT_EQ(parents.GetCount(), 3u);
    const ParticleStore& spawned = child.GetParticles();
    for (size_t p = 0; p < spawned.GetCount(); ++p)
    {
        const float x = spawned.Floats(kParticlePositionX)[p];
        size_t at = 0;
        while (at + 1 < parents.GetCount() && std::fabs(parents.Floats(kParticlePositionX)[at] - x) > 1e-4f)
            ++at;
        EXPECT_NEAR(parents.Floats(kParticlePositionX)[at], x, 1e-4f) << p;
        EXPECT_NEAR(parents.Floats(kParticlePositionY)[at], spawned.Floats(kParticlePositionY)[p], 1e-4f) << p;
        EXPECT_GT(spawned.Floats(kParticlePositionY)[p], 0.5f) << p;
    }
    DestroyObjectImmediate(floor);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
