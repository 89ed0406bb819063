#pragma once
// Particle systems on real game objects, a time manager on a clock the test moves, and frames
// of the particle update as the player runs them (positions 72 and 82): for the tests of the
// frame update, playback and bounds. Particles are seeded by hand (the emission comes later),
// as a script writes them: the system's settings count as changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix::test
{
// A time manager in its slot while it lives, on a clock that moves only when told. A frame may
// be as long as 30 s.
class ParticleTestTime
{
public:
    ParticleTestTime()
    {
        m_Previous = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kAwakeModeDefault);
        TimeManagerClock clock;
        clock.now = [](void* seconds) { return *static_cast<double*>(seconds); };
        clock.userData = &m_Seconds;
        m_Time->SetClock(clock);
        m_Time->SetMaximumDeltaTime(30.0f);
        m_Time->ResetTime(true);
        // The first update only starts the clock.
        m_Time->Update();
    }
    ~ParticleTestTime()
    {
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Previous);
        Object::Delete(m_Time);
    }
    ParticleTestTime(const ParticleTestTime&) = delete;
    ParticleTestTime& operator=(const ParticleTestTime&) = delete;

    // The clock moves on and the frame time follows (at least 1e-5 s a frame, times the scale).
    void Advance(double seconds)
    {
        m_Seconds += seconds;
        m_Time->Update();
    }
    TimeManager& Get() { return *m_Time; }

private:
    TimeManager* m_Time = nullptr;
    Object* m_Previous = nullptr;
    double m_Seconds = 100.0;
};

// One particle as a test writes it.
struct SeedParticle
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f moduleVelocity{0.0f, 0.0f, 0.0f};
    float agePercent = 0.0f;
    float lifetime = 5.0f;
    float rotation = 0.0f;
    float angularVelocity = 0.0f;
    float speedModifier = 1.0f;
    float startSize = 1.0f;
    uint32_t seed = 0;
};

// The store holds exactly these particles (angular velocity and speed modifier where the store
// has those arrays); the system counts as changed by a script.
inline void SeedParticles(ParticleSystem& system, const std::vector<SeedParticle>& particles)
{
    ParticleStore& store = system.GetParticles();
    store.Reserve(particles.size());
    store.Resize(particles.size());
    for (size_t i = 0; i < particles.size(); ++i)
    {
        const SeedParticle& p = particles[i];
        store.Floats(kParticlePositionX)[i] = p.position.x;
        store.Floats(kParticlePositionY)[i] = p.position.y;
        store.Floats(kParticlePositionZ)[i] = p.position.z;
        store.Floats(kParticleVelocityX)[i] = p.velocity.x;
        store.Floats(kParticleVelocityY)[i] = p.velocity.y;
        store.Floats(kParticleVelocityZ)[i] = p.velocity.z;
        store.Floats(kParticleModuleVelocityX)[i] = p.moduleVelocity.x;
        store.Floats(kParticleModuleVelocityY)[i] = p.moduleVelocity.y;
        store.Floats(kParticleModuleVelocityZ)[i] = p.moduleVelocity.z;
        store.Floats(kParticleAgePercent)[i] = p.agePercent;
        store.Floats(kParticleInvStartLifetime)[i] = 1.0f / p.lifetime;
        store.Floats(kParticleRotationZ)[i] = p.rotation;
        store.Floats(kParticleStartSizeX)[i] = p.startSize;
        store.Words(kParticleRandomSeed)[i] = p.seed;
        store.Words(kParticleColor)[i] = 0xFFFFFFFFu;
        if (float* angular = store.Floats(kParticleAngularVelocityZ))
            angular[i] = p.angularVelocity;
        if (float* speed = store.Floats(kParticleSpeedModifier))
            speed[i] = p.speedModifier;
    }
    system.GetState().settingsDirty = true;
}

// Systems made and destroyed with the scene, and the job workers their updates run on; every
// system made here is stopped, seeded with a fixed seed, not yet playing, and seen by a camera
// (its renderer is visible, so it does not cull).
class ParticleTestScene
{
public:
    explicit ParticleTestScene(int32_t workers = 4) : m_Workers(workers) {}
    ~ParticleTestScene()
    {
        for (size_t i = m_Roots.size(); i-- > 0;)
            DestroyObjectImmediate(m_Roots[i]);
    }
    ParticleTestScene(const ParticleTestScene&) = delete;
    ParticleTestScene& operator=(const ParticleTestScene&) = delete;

    ParticleSystem& AddSystem(const char* name, uint32_t seed, ParticleSystem* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "ParticleSystem", nullptr);
        EXPECT_NE(gameObject, nullptr);
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->GetGameObject().QueryTransform(), kSetParentKeepLocalPose);
        else
            m_Roots.push_back(gameObject);
        ParticleSystem& system = *gameObject->QueryComponent<ParticleSystem>();
        system.Stop(kParticleStopEmittingAndClear);
        system.SetRandomSeed(seed);
        if (ParticleSystemRenderer* renderer = system.GetParticleRenderer())
            renderer->GetRenderData().SetVisible(true);
        return system;
    }
    // The system's game object with its components and children destroyed now.
    void Destroy(ParticleSystem& system)
    {
        GameObject* gameObject = &system.GetGameObject();
        for (size_t i = 0; i < m_Roots.size(); ++i)
            if (m_Roots[i] == gameObject)
                m_Roots.erase(m_Roots.begin() + static_cast<std::ptrdiff_t>(i));
        DestroyObjectImmediate(gameObject);
    }

    // One frame as the player runs the particle positions: the clock, position 72, position 82.
    void Frame(double seconds)
    {
        time.Advance(seconds);
        GetParticleSystemManager().ScheduleFrameUpdate();
        GetParticleSystemManager().FinishFrameUpdate();
    }

private:
    ScopedJobWorkers m_Workers;

public:
    ParticleTestTime time;

private:
    std::vector<GameObject*> m_Roots;
};

// child becomes a sub-emitter of parent, of the given kind.
inline void AddSubEmitter(ParticleSystem& parent, ParticleSystem& child, ParticleSubEmitterType type = kParticleSubEmitterBirth,
                          int32_t properties = 0)
{
    SubModule& sub = parent.GetModules().sub;
    sub.enabled = true;
    sub.subEmitters.push_back(SubEmitterData{child.GetInstanceID(), type, properties});
}
} // namespace morix::test
