// The main-thread end of a system's update (messages, the renderer's bounds and content,
// culling, transform interest), the end of the frame that retires finished systems with their
// stop actions, and the object hooks that bring a system into the frame update and take it out.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

namespace morix
{
MessageId kOnParticleSystemStoppedMessage("OnParticleSystemStopped", kMessageForScripts);
MessageId kOnParticleTriggerMessage("OnParticleTrigger", kMessageForScripts);

namespace
{
// While messages go to scripts no object may be destroyed at once.
class ScopedCallbackRestriction
{
public:
    // Adds the flag to the restrictions already in force; the destructor puts the former set back,
    // so scopes can nest.
    ScopedCallbackRestriction()
        : m_Previous(SetObjectCallbackRestrictions(GetObjectCallbackRestrictions() | kObjectCallbackRestrictDestroyImmediate))
    {
    }
    ~ScopedCallbackRestriction() { SetObjectCallbackRestrictions(m_Previous); }
    // A copy would restore the saved restrictions a second time, possibly after they had changed.
    ScopedCallbackRestriction(const ScopedCallbackRestriction&) = delete;
    ScopedCallbackRestriction& operator=(const ScopedCallbackRestriction&) = delete;

private:
    ObjectCallbackRestrictions m_Previous;
};

// The message carries a plain address, so the game object has to be alive when it is sent.
MessageData GameObjectArgument(GameObject& gameObject)
{
    MessageData data;
    data.parameterType = &GameObject::s_TypeRecord;
    data.value = reinterpret_cast<intptr_t>(&gameObject);
    return data;
}

void SendCollisionMessages(ParticleSystem& system)
{
    GameObject* own = system.GetGameObjectPtr();
    const dynamic_array<ParticleCollisionRecord>& events = system.GetParticles().CollisionEvents();
    InstanceID previous = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const InstanceID body = events[i].bodyInstanceID;
        // Drops adjacent repeats, not all duplicates: bodies A, A, B, A send to A, B, A. The i > 0
        // test keeps the first record from being compared with the initial 0.
        if (i > 0 && body == previous)
            continue;
        previous = body;
        // Looked up again by id for each record, because an earlier message may have destroyed the
        // body.
        Component* component = PPtr<Component>::FromInstanceID(body).Get();
        GameObject* other = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (other == nullptr || own == nullptr)
            continue;
        own->SendMessage(kOnParticleCollisionMessage, GameObjectArgument(*other));
        // The message may have destroyed either party; the pair is sent only while both live.
        if (system.GetGameObjectPtr() != nullptr)
            other->SendMessage(kOnParticleCollisionMessage, GameObjectArgument(*system.GetGameObjectPtr()));
        // Fetched anew after the scripts have run; once it is null the remaining records send
        // nothing.
        own = system.GetGameObjectPtr();
    }
}

void SendTriggerMessages(ParticleSystem& system)
{
    if (GameObject* own = system.GetGameObjectPtr())
        own->SendMessage(kOnParticleTriggerMessage);
    // The script may have changed particles through the trigger lists.
    ParticleStore& store = system.GetParticles();
    // Ages above the cap are lowered to it and the others stay as they are. The loop covers whole
    // groups of four, so 5 particles touch 8 slots, which must exist in the array.
    float* age = store.Floats(kParticleAgePercent);
    const size_t end = (store.GetCount() + 3) & ~size_t(3);
    for (size_t i = 0; i < end; ++i)
        age[i] = std::min(age[i], kParticleDeadAgeCap);
}

// The stop action of a system that finished this frame, on its game object when that still
// lives (a message sent this frame may have destroyed it).
void RunStopAction(ParticleSystem& system)
{
    // FinishFrameUpdate calls this after taking the system off the active list, so deactivating
    // the object here does not disturb an entry the loop still needs. Disable and destroy skip an
    // object already being destroyed; the callback asks only that it exists.
    const int32_t action = system.GetSettings().stopAction;
    GameObject* gameObject = system.GetGameObjectPtr();
    switch (action)
    {
        case kParticleStopActionNone: break;
        case kParticleStopActionDisable:
            if (gameObject != nullptr && !gameObject->IsBeingDestroyed())
                gameObject->SetActive(false);
            break;
        case kParticleStopActionDestroy:
            if (gameObject != nullptr && !gameObject->IsBeingDestroyed())
                DestroyObjectDelayed(gameObject, -100.0f);
            break;
        case kParticleStopActionCallback:
            if (gameObject != nullptr)
                gameObject->SendMessage(kOnParticleSystemStoppedMessage);
            break;
        default: MORIX_LOG_ERROR("Unexpected ParticleSystemStopAction"); break;
    }
}
} // namespace

// Runs on the main thread once the update job has ended. Scripts get their messages first, then
// the renderer receives the stored bounds. Scripts and culling can take the system out of the
// active list, so the manager checks its position afterwards.
void ParticleSystem::CompleteUpdate(ParticleUpdateFlags flags)
{
    (void)flags;
    ReportRefusedGrowth();
    {
        ScopedCallbackRestriction restriction;
        if (m_Modules->collision.enabled && m_Modules->collision.collisionMessages)
            SendCollisionMessages(*this);
        // The pushes the job queued on bodies, whatever the module's state now.
        m_Modules->collision.ApplyColliderForces();
        // The trigger lists must still be filled here, since scripts read them during the message;
        // they are emptied straight after, also when the module is disabled.
        if (m_Modules->trigger.enabled)
            SendTriggerMessages(*this);
        for (int list = 0; list < kParticleTriggerListCount; ++list)
            m_Particles->TriggerList(static_cast<ParticleTriggerList>(list)).resize_uninitialized(0);
    }
    if (ParticleSystemRenderer* renderer = GetParticleRenderer())
    {
        SetParticleRendererBounds(*renderer, GetWorldBounds());
        // The second test keeps an already culled system from being culled again.
        if (!IsParticleRendererVisibleInScene(*renderer) && !m_State->culled)
            Cull();
        SetParticleRendererHasContent(*renderer, true);
    }
    // One static callback serves all systems, so it is registered only if it is not there yet.
    if (m_Modules->lights.enabled && !GetEngineCallbacks().lightProbeProxyUpdate.Contains(&ParticleSystem::AddParticleLightsCallback))
        GetEngineCallbacks().lightProbeProxyUpdate.Register(&ParticleSystem::AddParticleLightsCallback);
    if (m_State->playState == kParticleStopped)
        SetTransformInterest(false);
}

// Waits for all pending jobs, then completes the systems one by one and retires those that have
// neither particles nor emission left. The list can shrink during the second pass, so it goes by
// index and reads the size anew each time.
void ParticleSystemManager::FinishFrameUpdate()
{
    const TimeManager* time = TimeManagerInstance();
    // Spawners' jobs write into their children (a child of two spawners, a cycle's back edge):
    // every update job ends before any system is completed and read.
    for (ParticleSystem* system : m_ActiveSystems)
        if (system->jobPending && system->updateJob.IsSet())
            system->updateJob.Wait();
    size_t i = 0;
    while (i < m_ActiveSystems.size())
    {
        ParticleSystem* system = m_ActiveSystems[i];
        if (system->jobPending)
        {
            // Cleared before the completion: a script may deactivate the system from a message,
            // and Deactivate would otherwise complete the same update again.
            system->jobPending = false;
            if (system->updateJob.IsSet())
                SyncJobGroup(system->updateJob);
            // A zero step, as in a paused game or without a time manager, still ends the job but
            // skips the completion, so no messages go out and the renderer's bounds stay as they
            // were.
            const float delta = time == nullptr                         ? 0.0f
                                : system->GetSettings().useUnscaledTime ? time->GetActiveTime().unscaledDeltaTime
                                                                        : time->GetDeltaTime();
            if (delta != 0.0f)
                system->CompleteUpdate(kParticleUpdateNone);
            // The completion may have changed the list (a culled system leaves it).
            if (i >= m_ActiveSystems.size() || m_ActiveSystems[i] != system)
                continue;
        }
        ParticleSystemState& state = system->GetState();
        // A system without particles stays as long as it may still emit.
        if (system->GetParticleCount() > 0 || !state.stopEmitting)
        {
            // The index moves on only for a system that stays. After a removal the same index is
            // tested again, so the system that may now stand there is not skipped.
            ++i;
            continue;
        }
        state.playState = kParticleStopped;
        system->GetModules().lights.ReleaseUnusedLights();
        RemoveActive(*system);
        if (ParticleSystemRenderer* renderer = system->GetParticleRenderer())
            SetParticleRendererHasContent(*renderer, false);
        // Comes last, when the state, list and renderer are already settled, because the action
        // may run scripts or disable the object. A sub-emitter does not run its own stop action,
        // and none runs outside play mode.
        if (system->GetSettings().stopAction != kParticleStopActionNone && !state.isSubEmitter && IsPlayModeActive())
            RunStopAction(*system);
    }
}

// Goes from each gathered particle renderer through its game object back to the system, so a
// system whose renderer is not in the list adds no lights.
void ParticleSystem::AddParticleLightsCallback(LightCullJobData* jobData, CullResults* results, VisibleLightList* lights, int32_t* counter,
                                               int32_t lightType)
{
    if (results == nullptr)
        return;
    const GatheredRendererList& renderers = results->rendererTypeLists[kRendererParticleSystem];
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        Renderer* renderer = Renderer::FromCore(renderers.renderers[i]);
        GameObject* gameObject = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
        ParticleSystem* system = gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
        // The callback is shared, so it also meets systems whose lights module is off.
        if (system != nullptr && system->GetModules().lights.enabled)
            system->GetModules().lights.AddVisibleLights(jobData, results, lights, counter, lightType);
    }
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    // The base class is still notified, but animated writes, default awakes and inactive objects
    // leave the simulation as it is: reseeding or restarting there would disturb a running system.
    if (awakeMode == kAwakeModeAnimatedWrite || awakeMode == kAwakeModeDefault || gameObject == nullptr ||
        !gameObject->IsActiveInHierarchy())
        return;
    ParticleSystemModules& m = *m_Modules;
    m.initial.SeedRandom(*m_Settings);
    m.shape.AttachToSystem(*this);
    m.collision.AwakeFromLoad();
    m.lights.AttachToSystem(*this);
    m.force.AwakeFromLoad();
    m.noise.ResetScroll();
    // Forgets the largest size of earlier particles, which would otherwise keep the bounds margin
    // wide.
    m_State->maxSize = 0.0f;
    m_State->settingsDirty = false;
    m_State->keep3DRotation = false;
    m_State->keep3DSize = false;
    // Play comes after the modules are seeded and attached, and before the test below, which looks
    // at the play state it may change.
    if (IsPlayModeActive() && m_Settings->playOnAwake)
        Play(true);
    // Also brings in a system that has particles or is not stopped without play on awake. An index
    // of -1 means it is not in the list, so it is not added twice.
    if ((GetParticleCount() > 0 || m_State->playState != kParticleStopped) && activeIndex == -1)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->AddActive(*this);
}

void ParticleSystem::Deactivate(DeactivateOperation reason)
{
    Component::Deactivate(reason);
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (jobPending)
    {
        // Cleared first, so that a message sent by the completion cannot lead back into this
        // branch.
        jobPending = false;
        SyncJobGroup(updateJob);
        // The same rule as at the end of the frame: a zero step is not completed.
        if (GetCurrentDeltaTime() != 0.0f)
        {
            CompleteUpdate(kParticleUpdateNone);
            if (manager != nullptr)
                manager->WaitForGeometryJobs();
        }
    }
    else if (manager != nullptr)
        manager->WaitForGeometryJobs();
    // Set after the pending update is completed, whose messages may still read the particles that
    // Clear removes.
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = GetParticleTimeNow();
    Clear();
    if (manager != nullptr)
        manager->RemoveActive(*this);
    SetTransformInterest(false);
}

void ParticleSystem::CleanupBeforeDestroy()
{
    Component::CleanupBeforeDestroy();
    // Ends the ties to the mesh and the lights while the modules still exist.
    m_Modules->shape.DetachFromMesh();
    m_Modules->lights.ReleaseLights();
}
} // namespace morix
