// Playback: play, stop, pause, clear and fast-forward, alone and through a transform's
// hierarchy; the queries; the seek that lets prewarm and Simulate jump ahead; the procedural
// test, culling and catch-up; play on awake of a chain of systems.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Values/ParticleRandom.h"

namespace morix
{
namespace
{
// Without a TimeManager the default step is used, so Seek still has a step to replay with.
float FixedTimestep()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedDeltaTime;
}

float MaximumLifetime(const ParticleSystem& system) { return system.GetModules().initial.startLifetime.GetValueRange().max; }

ParticleSystem* SystemOf(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
}

// May be null, unlike GetParticleSystemManager, which makes a manager when none exists. Callers
// here use it for the active list and skip that step on null.
ParticleSystemManager* Manager() { return GetParticleSystemManagerPtr(); }

// Makes room for the particles expected to be alive at once: the longest lifetime times the
// highest combined rate, plus the burst peak. A lifetime of 5 with rates of 10 and 2 gives 60
// before bursts.
void ReserveForPlay(ParticleSystem& system)
{
    const ParticleSystemModules& m = system.GetModules();
    const float lifetime = m.initial.startLifetime.GetValueRange().max;
    const float rates = m.emission.rateOverTime.GetValueRange().max + m.emission.rateOverDistance.GetValueRange().max;
    // The product is formed in double, so two large floats do not overflow to infinity before the
    // range test below.
    const double expected = std::ceil(static_cast<double>(lifetime) * static_cast<double>(rates));
    // A nonsensical estimate (negative, NaN, beyond any count) reserves by the cap alone.
    const uint64_t estimate = expected >= 0.0 && expected < 1e18 ? static_cast<uint64_t>(expected) : UINT64_MAX / 2;
    system.GetParticles().Reserve(ComputePlayReserve(estimate + m.emission.EstimateBurstPeak(lifetime), m.initial.maxNumParticles));
}

// The box a system's renderer gets: its bounds in world space, marked changed.
void GiveRendererBounds(ParticleSystem& system)
{
    if (ParticleSystemRenderer* renderer = system.GetParticleRenderer())
        SetParticleRendererBounds(*renderer, system.GetWorldBounds());
}

// The operations the hierarchy walk applies: to each sub-emitter listed, to a system not yet
// visited, and to a system already visited.
struct HierarchyAction
{
    // A null operation skips its step. The arguments pointer is handed on untouched and must stay
    // valid until the walk returns.
    void (*subEmitter)(ParticleSystem& system, const void* arguments);
    void (*own)(ParticleSystem& system, const void* arguments);
    void (*visited)(ParticleSystem& system, const void* arguments);
    const void* arguments;
};

// Depth first, a system before its transform's children. What goes into the visited list is the
// sub-emitters a system names, not the systems walked: a sub-emitter met after its parent takes
// the visited operation, while one met before it still takes its own operation first.
void WalkHierarchy(Transform& transform, bool withChildren, dynamic_array<ParticleSystem*>& visited, const HierarchyAction& action)
{
    if (ParticleSystem* system = SystemOf(transform))
    {
        // Nothing of a system is touched while its update job runs.
        system->SyncJobs(true);
        if (system->GetModules().sub.enabled)
        {
            dynamic_array<ParticleSystem*> children(kMemTempAlloc);
            int32_t birth, collision, death;
            system->ListSubEmitters(children, nullptr, birth, collision, death);
            for (ParticleSystem* child : children)
                visited.push_back(child);
            if (action.subEmitter != nullptr)
                for (ParticleSystem* child : children)
                {
                    child->SyncJobs(true);
                    action.subEmitter(*child, action.arguments);
                }
        }
        // Tested after this system's sub-emitters were listed, so a system that names itself
        // counts as visited here.
        const bool seen = std::find(visited.begin(), visited.end(), system) != visited.end();
        if (!seen && action.own != nullptr)
            action.own(*system, action.arguments);
        else if (seen && action.visited != nullptr)
            action.visited(*system, action.arguments);
    }
    if (!withChildren)
        return;
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        WalkHierarchy(*transform.GetChild(i), true, visited, action);
}

void WalkHierarchy(Transform& transform, bool withChildren, const HierarchyAction& action)
{
    dynamic_array<ParticleSystem*> visited(kMemTempAlloc);
    // One list serves the whole walk, so a sub-emitter named in one branch is recognised in
    // another.
    visited.reserve(32);
    WalkHierarchy(transform, withChildren, visited, action);
}

struct SimulateArguments
{
    float seconds;
    bool restart;
    bool fixedTimeStep;
};

// Stops at the first sign of life. A paused system counts as alive even with no particles, since
// the test is for anything but stopped; sub-emitters are looked at one level deep from the system
// that lists them.
bool IsAliveInHierarchy(Transform& transform, bool withChildren)
{
    if (ParticleSystem* system = SystemOf(transform))
    {
        system->SyncJobs(true);
        const ParticleSystemState& state = system->GetState();
        if (state.playState != kParticleStopped || system->GetParticleCount() > 0)
            return true;
        if (system->GetModules().sub.enabled)
        {
            dynamic_array<ParticleSystem*> children(kMemTempAlloc);
            int32_t birth, collision, death;
            system->ListSubEmitters(children, nullptr, birth, collision, death);
            for (ParticleSystem* child : children)
            {
                if (child->GetState().playState != kParticleStopped || child->GetParticleCount() > 0)
                    return true;
            }
        }
    }
    if (!withChildren)
        return false;
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        if (IsAliveInHierarchy(*transform.GetChild(i), true))
            return true;
    return false;
}
} // namespace

// Leaves the given transform's own system alone; SetPlayOnAwake sets that one before calling.
void ApplyPlayOnAwakeToDescendants(Transform& transform, bool value)
{
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
    {
        Transform& child = *transform.GetChild(i);
        ParticleSystem* system = SystemOf(child);
        // A child without a system ends its branch.
        if (system == nullptr)
            continue;
        system->GetSettings().playOnAwake = value;
        ApplyPlayOnAwakeToDescendants(child, value);
    }
}

// Decides whether the state can be worked out from the clock instead of stepped. One feature that
// rules this out is enough for false, so a new module that depends on earlier steps has to be
// tested here. Play stores the answer on a restart, and later readers also require that
// settingsDirty is false.
bool ParticleSystem::ComputeSupportsProcedural() const
{
    const ParticleSystemModules& m = *m_Modules;
    if (m_Settings->moveWithTransform != kParticleSimulationLocal || m.emission.rateOverDistance.scalar != 0.0f)
        return false;
    if (m.externalForces.enabled || m.clampVelocity.enabled || m.rotationBySpeed.enabled || m.collision.enabled || m.trigger.enabled ||
        m.sub.enabled || m.noise.enabled)
        return false;
    // Trails in another mode do not rule it out.
    if (m.trail.enabled && m.trail.mode == kParticleTrailPerParticle)
        return false;
    // Gravity has to be a single constant; a curve or a random range fails the test even if its
    // values happen to be equal.
    if (m.initial.enabled && m.initial.gravityModifier.GetState() != kMinMaxCurveScalar)
        return false;
    if (m.shape.enabled && !m.shape.HasScatteredPlacement())
        return false;
    if (m.rotation.enabled && !m.rotation.IsProcedural())
        return false;
    if (m.velocity.enabled && !m.velocity.IsProcedural())
        return false;
    if (m.force.enabled && !m.force.IsProcedural())
        return false;
    return true;
}

// Starts or resumes the system; without a game object that is active in the hierarchy it does
// nothing. needRestart picks the path: Stop sets it, so the next Play draws a seed and resets the
// clock, while Pause clears it, so the next Play carries on with the same time, seed and emission
// state.
void ParticleSystem::Play(bool withPrewarm)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ParticleSystemState& state = *m_State;
    ParticleSystemManager* manager = Manager();
    ReserveForPlay(*this);
    // A sub-emitter is marked as playing and listed, but gets no start delay, prewarm or clock
    // reset here. If it is already playing it keeps its seed.
    if (state.isSubEmitter)
    {
        if (state.playState == kParticlePlaying)
            return;
        state.playState = kParticlePlaying;
        state.needRestart = true;
        if (manager != nullptr)
            manager->AddActiveIfAbsent(*this);
        if (m_Settings->autoRandomSeed)
            m_Settings->randomSeed = GetParticleSystemManager().GetSeedRandom().Get();
        return;
    }
    if (state.needRestart)
    {
        // The seed is drawn before anything that depends on it: the start delay, the prewarm and
        // the emission and module streams below.
        if (m_Settings->autoRandomSeed)
            m_Settings->randomSeed = GetParticleSystemManager().GetSeedRandom().Get();
        state.playState = kParticlePlaying;
        state.startDelayDrawn = false;
        if (!m_Settings->prewarm)
        {
            // A generator of its own, seeded with the system's seed, so that a fixed seed gives
            // the same delay on each restart.
            XorshiftRandom random(m_Settings->randomSeed);
            state.delayRemaining = m_Settings->startDelay.Evaluate(0.0f, DrawParticleRandom01(random));
            state.startDelayDrawn = true;
        }
        else if (withPrewarm && m_Settings->looping)
            Simulate(0.0f, true, true);
        // These resets come after the prewarm on purpose: Simulate has moved the clock and the
        // emission state, and the loop has to begin at time 0 with the particles it left behind.
        state.time = 0.0f;
        state.loopCount = 0;
        state.settingsDirty = false;
        state.keep3DRotation = false;
        state.keep3DSize = false;
        state.supportsProcedural = ComputeSupportsProcedural();
        state.simulateRemaining = 0.0f;
        state.emission.interval = 0.0f;
        state.emission.accumulator = 0.0f;
        state.emission.random.SetSeed(m_Settings->randomSeed);
        ResetRandomStreams();
    }
    // Set again because a prewarm through Simulate ends paused and off the active list; the call
    // at the end of this method lists the system again.
    state.playState = kParticlePlaying;
    state.stopEmitting = false;
    state.firstUpdate = true;
    if (Transform* transform = gameObject->QueryTransform())
        UpdateEmitterTransform(*transform);
    SetTransformInterest(true);
    // needRestart is still set after a restart without prewarm, but cleared after a successful
    // one, so a resumed or prewarmed system skips this.
    if (state.needRestart && state.supportsProcedural && !state.settingsDirty)
        UpdateBounds();
    if (state.culled && state.supportsProcedural && !state.settingsDirty)
        GiveRendererBounds(*this);
    if (manager != nullptr)
        manager->AddActiveIfAbsent(*this);
}

void ParticleSystem::ClearParticles()
{
    m_Particles->Clear();
    m_Particles->ClearTriggerInsideBits();
    m_State->emissionBatches.clear();
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
}

// With emission already ended and the particles gone nothing more can appear, so the system
// becomes stopped. Clearing one that still emits leaves its play state as it was.
void ParticleSystem::FinishClear(const ParticleSystemRenderer* renderer)
{
    if (m_State->stopEmitting)
    {
        m_State->playState = kParticleStopped;
        m_Modules->lights.ReleaseUnusedLights();
    }
    UpdateBounds(renderer);
}

void ParticleSystem::Stop(ParticleStopBehavior behavior) { Stop(behavior, GetParticleRenderer(), GetParticleTimeNow()); }

// Emission ends at once in both behaviours. If particles or emission batches remain,
// kParticleStopEmitting returns with the play state unchanged; an empty system falls through and
// is stopped immediately.
void ParticleSystem::Stop(ParticleStopBehavior behavior, const ParticleSystemRenderer* renderer, double now)
{
    ParticleSystemState& state = *m_State;
    state.needRestart = true;
    state.stopEmitting = true;
    state.stopTime = now;
    // The particles die on their own; the frame's end retires the system when they are gone.
    if (behavior == kParticleStopEmitting && (GetParticleCount() > 0 || !state.emissionBatches.empty()))
        return;
    ClearParticles();
    FinishClear(renderer);
}

void ParticleSystem::Clear()
{
    ClearParticles();
    FinishClear(GetParticleRenderer());
}

// Leaving the active list keeps the frame update from advancing the system. With needRestart
// cleared, the next Play resumes instead of starting over.
void ParticleSystem::Pause()
{
    m_State->playState = kParticlePaused;
    m_State->needRestart = false;
    if (ParticleSystemManager* manager = Manager())
        manager->RemoveActive(*this);
}

// Without restart it steps on from the current state. With restart it clears the system, plays it
// without prewarm, lets Seek choose a late starting point and simulates from there, so a long jump
// need not be stepped from the beginning. Unless the seek fails, the system ends paused and
// unlisted, and a later Play continues from the new time.
void ParticleSystem::Simulate(float seconds, bool restart, bool fixedTimeStep)
{
    ParticleSystemState& state = *m_State;
    const ParticleUpdateFlags fixed = fixedTimeStep ? kParticleUpdateFixedStep : kParticleUpdateNone;
    bool seekFailed = false;
    if (!restart)
    {
        state.playState = kParticlePlaying;
        SimulateNow(fixed, collisionBudget, seconds);
    }
    else
    {
        ResetRandomStreams();
        state.needRestart = true;
        state.stopEmitting = true;
        state.stopTime = GetParticleTimeNow();
        ClearParticles();
        FinishClear(GetParticleRenderer());
        Play(false);
        float target = seconds;
        bool simulateAfter = false;
        // A looping system is first brought to time 0, which with prewarm includes the history
        // before it, and then simulated for the full seconds.
        if (m_Settings->looping && seconds != 0.0f)
        {
            target = 0.0f;
            simulateAfter = true;
        }
        else if (state.time == 0.0f && state.delayRemaining > 0.0f)
        {
            // The start delay uses up the requested time first. With a delay of 2, 3 seconds leave
            // no delay and a target of 1, while 1 second leaves a delay of 1 and a target of 0.
            const float delay = state.delayRemaining;
            state.delayRemaining = std::max(0.0f, delay - seconds);
            target = std::max(0.0f, seconds - delay);
        }
        float amount = 0.0f;
        if (!Seek(target, amount))
        {
            // Stopped and cleared; the sub-emitters' boxes still follow.
            Stop(kParticleStopEmittingAndClear);
            seekFailed = true;
        }
        else
        {
            // Only this run may be procedural; the run that follows for looping systems is
            // stepped.
            SimulateNow(fixed | (state.supportsProcedural && !state.settingsDirty ? kParticleUpdateProcedural : kParticleUpdateNone),
                        collisionBudget, amount);
            if (simulateAfter)
                SimulateNow(fixed, collisionBudget, seconds);
        }
    }
    // After a failed seek the system has to stay stopped with needRestart set, so it is not paused
    // here.
    if (!seekFailed)
    {
        state.playState = kParticlePaused;
        state.needRestart = false;
        if (ParticleSystemManager* manager = Manager())
            manager->RemoveActive(*this);
    }
    if (m_Modules->sub.enabled)
    {
        dynamic_array<ParticleSystem*> children(kMemTempAlloc);
        int32_t birth, collision, death;
        ListSubEmitters(children, nullptr, birth, collision, death);
        for (ParticleSystem* child : children)
        {
            if (child == this)
                continue;
            child->UpdateBounds();
            GiveRendererBounds(*child);
        }
    }
}

// The latest time at which a particle down the sub-emitter chain can still live, measured with the
// longest lifetimes. From a start of 5, a child living 2 and its own child living 3 give reaches
// of 7 and 10, and 10 is returned. With no sub-emitters it is 0.
float ParticleSystem::SubEmitterChainSpan(float start, dynamic_array<const ParticleSystem*>& path) const
{
    float span = 0.0f;
    if (!m_Modules->sub.enabled)
        return span;
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    int32_t birth, collision, death;
    ListSubEmitters(children, nullptr, birth, collision, death);
    path.push_back(this);
    for (const ParticleSystem* child : children)
    {
        // Each system is followed once along a chain: a cycle ends.
        if (std::find(path.begin(), path.end(), child) != path.end())
            continue;
        const float reach = start + MaximumLifetime(*child);
        span = std::max({span, reach, child->SubEmitterChainSpan(reach, path)});
    }
    // Popped so that the path holds just the current chain; a system shared by two branches is
    // then measured in both.
    path.pop_back();
    return span;
}

// Prepares a jump to time t: sets the clock and the emission accumulator to an earlier point and
// returns in amount how much the caller must simulate from there. Particles older than the longest
// lifetime are dead by t, so nothing before that needs simulating. False means t lies past the end
// of a one-shot system, or the times are too large for float.
bool ParticleSystem::Seek(float t, float& amount)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemSettings& settings = *m_Settings;
    const float duration = settings.lengthInSec;
    const float lifetime = MaximumLifetime(*this);
    amount = 0.0f;
    if (!settings.looping && t > duration + lifetime)
        return false;
    float history = lifetime;
    if (m_Modules->sub.enabled)
    {
        dynamic_array<const ParticleSystem*> path(kMemTempAlloc);
        history = std::max(lifetime, SubEmitterChainSpan(lifetime, path));
    }
    const float fixedStep = FixedTimestep();
    // The part of t that is not a whole fixed step is added to the history, which keeps the
    // starting point a whole number of steps from t, give or take the history.
    const float phase = std::fmod(t, fixedStep);
    amount = history + phase;
    float start = t - history - phase;
    // Without prewarm nothing exists before time 0. For t 3 and a history of 5 the amount becomes
    // 3 and the start 0.
    if (!settings.prewarm)
    {
        amount = std::min(amount, t);
        start = std::max(0.0f, start);
    }
    // The floor of 0.001 keeps a simulation speed of 0 from dividing by zero. At speed 2, an
    // amount of 5 becomes 2.5.
    amount /= std::max(0.001f, settings.simulationSpeed);
    float span;
    float sign;
    if (start < 0.0f)
    {
        // A prewarm starts whole durations back, so the replayed emission lines up with the loop.
        span = -start;
        sign = -1.0f;
        // With a duration of 5 and a start of -7, two durations are added: the start becomes 3 and
        // the end 10, a loop boundary.
        start += std::ceil(span / duration) * duration;
    }
    else
    {
        span = start;
        sign = 1.0f;
    }
    state.time = std::fmod(start, duration);
    const float end = start + span;
    // When a step is too small to change the float, the loop below would not advance. Near
    // 1,000,000 neighbouring floats are 0.0625 apart, so adding 0.02 gives the same number.
    // Written as negated comparisons, the test also rejects NaN.
    if (!(start + fixedStep > start) || !(end + fixedStep > end))
    {
        MORIX_LOG_ERROR_OBJECT(
            GetInstanceID(),
            "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.");
        return false;
    }
    // The replay runs on a scratch state to find the fraction of a particle left over; the emitted
    // counts are discarded and no particles are made.
    EmissionState scratch;
    scratch.random.SetSeed(settings.randomSeed);
    const EmissionModule& emission = m_Modules->emission;
    // The margin keeps rounding in the summed steps from adding one more step at the end.
    for (float w = start; end > w + 0.0001f;)
    {
        const float next = w + fixedStep;
        if (emission.enabled)
        {
            uint64_t rateCount = 0;
            emission.EmitOverDistance(scratch, Vector3f(0.0f, 0.0f, 0.0f), std::fmod(next, duration), fixedStep, duration);
            emission.EmitOverTime(scratch, rateCount, std::fmod(w, duration), std::fmod(next, duration), duration);
        }
        w = next;
    }
    // A start after 0 keeps the replayed fraction, while a prewarm takes its complement: 0.4
    // becomes 0.4001 in the first case and 0.6001 in the second.
    state.emission.accumulator = sign > 0.0f ? scratch.accumulator + 0.0001f : 1.0f - scratch.accumulator + 0.0001f;
    return true;
}

bool ParticleSystem::IsPlaying() const { return m_State->playState == kParticlePlaying; }

bool ParticleSystem::IsEmitting() const { return !m_State->stopEmitting && m_State->playState == kParticlePlaying; }

bool ParticleSystem::IsStopped() const { return m_State->playState == kParticleStopped; }

bool ParticleSystem::IsPaused() const { return m_State->playState == kParticlePaused; }

bool ParticleSystem::IsAlive() const { return m_State->playState != kParticleStopped || GetParticleCount() > 0; }

void ParticleSystem::SetRandomSeed(uint32_t seed)
{
    // Left on, the next restart in Play would replace the given seed.
    m_Settings->autoRandomSeed = false;
    m_Settings->randomSeed = seed;
}

void ParticleSystem::SetPlayOnAwake(bool value)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (root == nullptr)
    {
        m_Settings->playOnAwake = value;
        return;
    }
    // Climbs while the parent has a system, so the value reaches the whole connected chain
    // whichever member it is set on. A parent without a system ends the climb.
    while (root->GetParent() != nullptr && SystemOf(*root->GetParent()) != nullptr)
        root = root->GetParent();
    if (ParticleSystem* system = SystemOf(*root))
        system->GetSettings().playOnAwake = value;
    ApplyPlayOnAwakeToDescendants(*root, value);
}

void ParticleSystem::Cull()
{
    ParticleSystemState& state = *m_State;
    ParticleSystemRenderer* renderer = GetParticleRenderer();
    // A system that has to be stepped, or whose settings changed since its restart, is not marked
    // as culled.
    if (renderer == nullptr || !IsParticleRendererInScene(*renderer) || state.culled || !state.supportsProcedural || state.settingsDirty ||
        !IsPlayModeActive())
        return;
    // The system stays in the frame update: its state is what its clock makes it, and only
    // the update keeps the clock, the end and the stop action.
    state.culled = true;
    state.cullTime = GetParticleTimeNow();
}

void ParticleSystem::ResumeFromCull()
{
    // Nothing to catch up: the system kept its update while it was off-screen.
    m_State->culled = false;
}

void ParticleSystem::PlayHierarchy(Transform& transform, bool withChildren)
{
    // A sub-emitter named earlier in the walk is not played here; its emitter transform is
    // refreshed and its interest in transform changes is set.
    const HierarchyAction action{nullptr, [](ParticleSystem& system, const void*) { system.Play(true); },
                                 [](ParticleSystem& system, const void*) {
                                     GameObject* gameObject = system.GetGameObjectPtr();
                                     if (Transform* own = gameObject != nullptr ? gameObject->QueryTransform() : nullptr)
                                         system.UpdateEmitterTransform(*own);
                                     system.SetTransformInterest(true);
                                 },
                                 nullptr};
    WalkHierarchy(transform, withChildren, action);
}

void ParticleSystem::StopHierarchy(Transform& transform, bool withChildren, ParticleStopBehavior behavior)
{
    // Sub-emitters are stopped through their parent only when clearing; otherwise the walk leaves
    // those already named alone. The unary plus turns the lambda into a function pointer, which
    // the conditional needs to pair it with nullptr.
    const HierarchyAction action{
        behavior == kParticleStopEmittingAndClear ? +[](ParticleSystem& system, const void*) { system.Stop(kParticleStopEmittingAndClear); }
                                                  : nullptr,
        [](ParticleSystem& system, const void* arguments) { system.Stop(*static_cast<const ParticleStopBehavior*>(arguments)); }, nullptr,
        &behavior};
    WalkHierarchy(transform, withChildren, action);
}

void ParticleSystem::PauseHierarchy(Transform& transform, bool withChildren)
{
    const HierarchyAction action{[](ParticleSystem& system, const void*) { system.Pause(); },
                                 [](ParticleSystem& system, const void*) { system.Pause(); }, nullptr, nullptr};
    WalkHierarchy(transform, withChildren, action);
}

void ParticleSystem::ClearHierarchy(Transform& transform, bool withChildren)
{
    const HierarchyAction action{[](ParticleSystem& system, const void*) { system.Clear(); },
                                 [](ParticleSystem& system, const void*) { system.Clear(); }, nullptr, nullptr};
    WalkHierarchy(transform, withChildren, action);
}

void ParticleSystem::SimulateHierarchy(Transform& transform, bool withChildren, float seconds, bool restart, bool fixedTimeStep)
{
    const SimulateArguments arguments{seconds, restart, fixedTimeStep};
    // On a restart the sub-emitters are reset with 0 seconds before their parent runs for the full
    // time; the other order would clear what the parent's run had spawned into them.
    const HierarchyAction action{restart ? +[](ParticleSystem& system, const void* given) {
        const SimulateArguments& a = *static_cast<const SimulateArguments*>(given);
        system.Simulate(0.0f, a.restart, a.fixedTimeStep);
    }
                                         : nullptr,
                                 [](ParticleSystem& system, const void* given) {
                                     const SimulateArguments& a = *static_cast<const SimulateArguments*>(given);
                                     system.Simulate(a.seconds, a.restart, a.fixedTimeStep);
                                 },
                                 nullptr, &arguments};
    WalkHierarchy(transform, withChildren, action);
}

bool ParticleSystem::IsAliveHierarchy(Transform& transform, bool withChildren) { return IsAliveInHierarchy(transform, withChildren); }
} // namespace morix
