// The sub-emitter lists a system builds for an update: births, collisions, then deaths (other
// types among them), each kind ordered by the child, an entry listed twice once with the first
// entry's inherited values, a child counted by its own active flag alone, unresolved and
// disabled entries left out.
#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Listed
{
    dynamic_array<ParticleSystem*> systems{kMemTempAlloc};
    dynamic_array<int32_t> properties{kMemTempAlloc};
    int32_t births = -1;
    int32_t collisions = -1;
    int32_t deaths = -1;

    explicit Listed(const ParticleSystem& system) { system.ListSubEmitters(systems, &properties, births, collisions, deaths); }
};

TEST(SubEmitterLists, KindsOrderDuplicatesAndOtherTypes)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& a = scene.AddSystem("a", 2);
    ParticleSystem& b = scene.AddSystem("b", 3);
    ParticleSystem* const low = a.GetInstanceID() < b.GetInstanceID() ? &a : &b;
    ParticleSystem* const high = low == &a ? &b : &a;
    test::AddSubEmitter(parent, *high, kParticleSubEmitterDeath, 1);
    test::AddSubEmitter(parent, *high, kParticleSubEmitterBirth, 2);
    test::AddSubEmitter(parent, *low, kParticleSubEmitterBirth, 4);
    // The same birth entry again: listed once, with the first entry's values.
    test::AddSubEmitter(parent, *high, kParticleSubEmitterBirth, 8);
    test::AddSubEmitter(parent, *low, kParticleSubEmitterCollision, 0);
    // A type outside the three counts among the deaths.
    test::AddSubEmitter(parent, *low, static_cast<ParticleSubEmitterType>(7), 0);
    parent.GetModules().sub.subEmitters.push_back(SubEmitterData{0, kParticleSubEmitterBirth, 0});

    const Listed listed(parent);
    EXPECT_EQ(listed.births, 2);
    EXPECT_EQ(listed.collisions, 1);
    EXPECT_EQ(listed.deaths, 2);
    ASSERT_EQ(listed.systems.size(), 5u);
    const ParticleSystem* order[5] = {low, high, low, low, high};
    const int32_t values[5] = {4, 2, 0, 0, 1};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(listed.systems[i], order[i]) << i;
        EXPECT_EQ(listed.properties[i], values[i]) << i;
    }
}

TEST(SubEmitterLists, TheChildsOwnActiveFlagCountsAndADisabledModuleListsNothing)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 1);
    ParticleSystem& holder = scene.AddSystem("holder", 2);
    ParticleSystem& child = scene.AddSystem("child", 3, &holder);
    ParticleSystem& off = scene.AddSystem("off", 4);
    test::AddSubEmitter(parent, child);
    test::AddSubEmitter(parent, off);
    // The child's parent is inactive, the child itself is not: it is listed.
    holder.GetGameObject().SetActive(false);
    off.GetGameObject().SetActive(false);
    {
        const Listed listed(parent);
        ASSERT_EQ(listed.systems.size(), 1u);
        EXPECT_EQ(listed.systems[0], &child);
    }
    parent.GetModules().sub.enabled = false;
    const Listed listed(parent);
    EXPECT_TRUE(listed.systems.empty());
    EXPECT_EQ(listed.births + listed.collisions + listed.deaths, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
