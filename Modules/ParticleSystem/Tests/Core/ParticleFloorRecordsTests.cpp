// The records through which the lower floors of the particle module reach the higher ones: the
// component's (what the modules ask of a system) and the renderer's (what the system asks of its
// renderer), as their classes install them, and the neutral answers without them.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemHooks.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Takes a record out for the test's scope and puts the installed one back.
template<class Record, void (*Set)(const Record*), const Record* (*Get)()>
class ScopedRecordRemoval
{
public:
    // The initialiser runs before the body, so Get() reads the installed record before
    // Set(nullptr) clears it. Read the other way round, the saved pointer would be null and the
    // destructor would have nothing to put back.
    ScopedRecordRemoval() : m_Installed(Get()) { Set(nullptr); }
    // Runs also when a fatal ASSERT returns early from the test, so later tests in the same
    // process find the record installed again.
    ~ScopedRecordRemoval() { Set(m_Installed); }
    // A copy would put the record back a second time, possibly while another scope still relies on
    // its absence.
    ScopedRecordRemoval(const ScopedRecordRemoval&) = delete;
    ScopedRecordRemoval& operator=(const ScopedRecordRemoval&) = delete;

private:
    // Borrowed, not owned: the scope only swaps the global pointer and never deletes the record.
    const Record* m_Installed;
};
using WithoutRendererRecord = ScopedRecordRemoval<ParticleRendererHooks, &SetParticleRendererHooks, &GetParticleRendererHooks>;
using WithoutSystemRecord = ScopedRecordRemoval<ParticleSystemHooks, &SetParticleSystemHooks, &GetParticleSystemHooks>;

// Checks the lookup from instance ID to system with IDs of the wrong type and with 0, then the
// accessors in the record against the system's own getters. The accessors are compared by address
// where they return references, so one that handed out a copy would fail.
TEST(ParticleFloorRecords, TheSystemsRecordResolvesOnlyParticleSystems)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("sparks", 3);
    ASSERT_NE(GetParticleSystemHooks(), nullptr) << "installed by the component's class";
    EXPECT_EQ(ResolveParticleSystem(system.GetInstanceID()), &system);
    EXPECT_EQ(ResolveParticleSystem(system.GetGameObject().QueryTransform()->GetInstanceID()), nullptr) << "a transform is no system";
    EXPECT_EQ(ResolveParticleSystem(system.GetParticleRenderer()->GetInstanceID()), nullptr) << "nor is its renderer";
    EXPECT_EQ(ResolveParticleSystem(0), nullptr);
    EXPECT_EQ(GetParticleSystemTypeRecord(), ParticleSystem::GetStaticTypeRecord());
    const ParticleSystemHooks& hooks = *GetParticleSystemHooks();
    EXPECT_EQ(&hooks.component(system), static_cast<Component*>(&system));
    EXPECT_EQ(hooks.instanceID(system), system.GetInstanceID());
    EXPECT_EQ(&hooks.settings(system), &system.GetSettings());
    EXPECT_EQ(&hooks.emission(system), &system.GetModules().emission);
    {
        // The inner braces set how long the record is gone; the check after them shows that the
        // same ID resolves again.
        const WithoutSystemRecord removed;
        EXPECT_EQ(ResolveParticleSystem(system.GetInstanceID()), nullptr);
        // Without the record the type falls back to the base Object record rather than to null.
        EXPECT_EQ(GetParticleSystemTypeRecord(), Object::GetStaticTypeRecord());
    }
    EXPECT_EQ(ResolveParticleSystem(system.GetInstanceID()), &system);
}

TEST(ParticleFloorRecords, WithoutTheSystemsRecordNoSubEmitterIsListed)
{
    test::ParticleTestScene scene;
    ParticleSystem& parent = scene.AddSystem("parent", 3);
    ParticleSystem& child = scene.AddSystem("child", 4);
    test::AddSubEmitter(parent, child, kParticleSubEmitterDeath);
    dynamic_array<ParticleSystem*> systems(kMemTempAlloc);
    int32_t birth = 0, collision = 0, death = 0;
    parent.ListSubEmitters(systems, nullptr, birth, collision, death);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0], &child);
    EXPECT_EQ(death, 1);
    {
        const WithoutSystemRecord removed;
        // The list and counters still hold the child and death = 1 from the call above, so the
        // checks below also prove that the call clears old results instead of adding to them.
        parent.ListSubEmitters(systems, nullptr, birth, collision, death);
        EXPECT_TRUE(systems.empty());
        EXPECT_EQ(birth + collision + death, 0);
        // The stored entry stays; alone and naming no system, it counts as none.
        EXPECT_EQ(parent.GetModules().sub.subEmitters.size(), 1u);
        EXPECT_EQ(parent.GetModules().sub.GetSubEmittersCount(), 0);
    }
    // The same entry resolves again once the record is back: its absence changed only the answer,
    // not the stored link.
    parent.ListSubEmitters(systems, nullptr, birth, collision, death);
    EXPECT_EQ(systems.size(), 1u);
    EXPECT_EQ(parent.GetModules().sub.GetSubEmittersCount(), 1);
}

TEST(ParticleFloorRecords, AnUpdateHandsItsModulesTheRenderersSettings)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("sparks", 3);
    ParticleSystemRenderer* renderer = system.GetParticleRenderer();
    ASSERT_NE(renderer, nullptr) << "found through the renderer's record";
    EXPECT_EQ(renderer, system.GetGameObject().QueryComponent<ParticleSystemRenderer>());
    // The implicit upcast gives the settings base of the renderer. Comparisons use this pointer
    // because a base subobject need not share the address of the whole object.
    const ParticleRendererSettings* settings = renderer;
    EXPECT_EQ(GetParticleRendererSettings(renderer), settings);
    EXPECT_EQ(GetParticleRendererSettings(nullptr), nullptr);
    // With the system alone the constructor looks up the renderer itself; the overload below takes
    // it as an argument, so null there means no settings although the system has a renderer.
    const ParticleSystemUpdateData found(system);
    EXPECT_EQ(found.renderer, renderer);
    EXPECT_EQ(found.rendererSettings, settings);
    EXPECT_EQ(found.settings, &system.GetSettings());
    EXPECT_EQ(found.state, &system.GetState());
    EXPECT_EQ(found.modules, &system.GetModules());
    EXPECT_NE(found.triggerSubEmitter, nullptr);
    const ParticleSystemUpdateData without(system, nullptr);
    EXPECT_EQ(without.rendererSettings, nullptr);

    // The renderer's box of the particles and its content go through the record too.
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 2.0f));
    SetParticleRendererBounds(*renderer, box);
    EXPECT_EQ(renderer->GetParticleBounds().m_Center, box.m_Center);
    EXPECT_EQ(renderer->GetParticleBounds().m_Extent, box.m_Extent);
    SetParticleRendererHasContent(*renderer, true);
    EXPECT_TRUE(renderer->IsInScene());
    EXPECT_TRUE(IsParticleRendererInScene(*renderer));
    // Compares with the renderer's own answer, whichever it is, as visibility is not set up here.
    EXPECT_EQ(IsParticleRendererVisibleInScene(*renderer), renderer->IsVisibleInScene());
    SetParticleRendererHasContent(*renderer, false);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_FALSE(IsParticleRendererInScene(*renderer));
}

TEST(ParticleFloorRecords, WithoutTheRenderersRecordASystemHasNoRenderer)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("sparks", 3);
    ParticleSystemRenderer* renderer = system.GetParticleRenderer();
    ASSERT_NE(renderer, nullptr);
    // A stretched renderer pulls the bounds back along the velocity; without the record the
    // bounds are those of billboards.
    renderer->SetRenderMode(kParticleSystemRenderStretched);
    renderer->SetVelocityScale(2.0f);
    ParticleSystemParticle particle{};
    particle.position = Vector3f(0.0f, 0.0f, 0.0f);
    particle.velocity = Vector3f(10.0f, 0.0f, 0.0f);
    // Zero size at the origin leaves the velocity stretch as the main source of the box's reach
    // along x.
    particle.startSize = Vector3f(0.0f, 0.0f, 0.0f);
    particle.startLifetime = 5.0f;
    particle.remainingLifetime = 5.0f;
    particle.color = ColorRGBA32(255, 255, 255, 255);
    system.SetParticles(&particle, 1);
    ASSERT_EQ(system.GetParticleCount(), 1u);
    // The bounds of the particles, not of the settings.
    system.GetState().settingsDirty = true;
    system.UpdateBounds();
    // Kept as a plain float, since the next UpdateBounds overwrites the state's bounds.
    const float stretchedMinX = system.GetState().bounds[0];
    {
        const WithoutRendererRecord removed;
        EXPECT_EQ(system.GetParticleRenderer(), nullptr);
        // The renderer itself is alive and not null; the null answer comes from the missing record
        // alone.
        EXPECT_EQ(GetParticleRendererSettings(renderer), nullptr);
        EXPECT_FALSE(IsParticleRendererInScene(*renderer));
        // Set again so that the second update, like the first, takes its bounds from the
        // particles; otherwise the two minima would not be comparable.
        system.GetState().settingsDirty = true;
        system.UpdateBounds();
        const float billboardMinX = system.GetState().bounds[0];
        // Velocity 10 times the velocity scale 2 reaches 20 behind the particle.
        EXPECT_LT(stretchedMinX, billboardMinX - 19.0f);
        // A reset adds no renderer it cannot name.
        GameObject* bare = CreateGameObject("bare", "Transform", nullptr);
        ASSERT_NE(bare, nullptr);
        // Must happen while the record is out, as adding the component is what triggers the reset.
        // The cast is valid because the type record passed in is that of ParticleSystem.
        ParticleSystem* added = static_cast<ParticleSystem*>(AddComponent(*bare, ParticleSystem::GetStaticTypeRecord()));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(bare->QueryComponent<ParticleSystemRenderer>(), nullptr);
        // Created directly rather than through the test scene, so the test destroys it itself.
        DestroyObjectImmediate(bare);
    }
    // The same renderer as before: the component stayed on its object, and only the way to it was
    // cut.
    EXPECT_EQ(system.GetParticleRenderer(), renderer);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
