// ParticleSystem's part of the frame update: the class hooks that register the manager, the
// frame positions and the callbacks, the job synchronisation, the sub-emitter walks that group
// systems into job chains, and the passes the update calls on the system.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Modules/ParticleSystem/Core/ParticlePropertyBinding.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Geometry/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemHooks.h"

namespace morix
{
namespace
{
// Position, rotation and scale changes of the emitters' transforms.
constexpr TransformChangeKind kEmitterTransformChanges = kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale;

// Runs in the particle update slot of the player loop. The manager is looked up on each call and
// never created here, so a slot that fires without one does nothing.
void ScheduleFrameUpdateSlot()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->ScheduleFrameUpdate();
}

// The second half of the pair. Jobs started by ScheduleFrameUpdateSlot may run on worker threads
// in the time between the two slots.
void FinishFrameUpdateSlot()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->FinishFrameUpdate();
}

// The mesh messages come on the main thread while the system's job may be placing particles
// from the shape's tables: the job is waited for before they change.
void HandleMeshModified(Object* receiver, int, const MessageData&)
{
    // The cast relies on InitializeClass registering this handler for the ParticleSystem type
    // record.
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    // False leaves the geometry jobs out of the wait; the update jobs are the ones that read the
    // shape's tables.
    system.SyncJobs(false);
    system.GetModules().shape.BuildMeshElements();
}

void HandleMeshDeleted(Object* receiver, int, const MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.ForgetMesh();
}

// The systems below a transform whose children changed follow its system's play-on-awake value.
void OnEmitterChildrenChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Any link of this lookup may be missing: the hierarchy of the handle, the transform in
        // its slot, the game object or the particle system on it. A handle that fails at one of
        // them is skipped and the rest are still served.
        Transform* transform = handles[i].hierarchy != nullptr ? handles[i].hierarchy->transforms[handles[i].index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (ParticleSystem* system = gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr)
            ApplyPlayOnAwakeToDescendants(*transform, system->GetSettings().playOnAwake);
    }
}

bool IsOnPath(const dynamic_array<ParticleSystem*>& path, const ParticleSystem* system)
{
    return std::find(path.begin(), path.end(), system) != path.end();
}

// Marks the systems that parent spawns into, then goes on below those that are not in the
// manager's active list. For unlisted systems A and B that name each other, the walk from A flags
// B, descends with A and B on the path, flags A and stops there, because A is already on the path.
void FlagChildren(ParticleSystem& parent, dynamic_array<ParticleSystem*>& path)
{
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    int32_t birth, collision, death;
    parent.ListSubEmitters(children, nullptr, birth, collision, death);
    if (children.empty())
        return;
    path.push_back(&parent);
    for (ParticleSystem* child : children)
    {
        ParticleSystemState& state = child->GetState();
        // isSubEmitter keeps the child out of the roots in ScheduleFrameUpdate, so it is scheduled
        // within a spawner's chain, and makes SyncJobs wait for all pending jobs. With
        // stopEmitting set the child does not emit by itself.
        state.stopEmitting = true;
        state.settingsDirty = true;
        state.isSubEmitter = true;
        // Listed systems are reached by the manager's own walk; a system already on the path
        // closes a cycle.
        if (child->activeIndex == -1 && !IsOnPath(path, child))
            FlagChildren(*child, path);
    }
    // The path holds the ancestors of the current system and not every system visited, so a child
    // shared by two branches is reached through both.
    path.pop_back();
}

// What the modules ask of the systems they name or belong to (ParticleSystemHooks.h).
ParticleSystem* ResolveSystem(InstanceID instanceID) { return PPtr<ParticleSystem>::FromInstanceID(instanceID).Get(); }
const TypeRecord* SystemTypeRecord() { return ParticleSystem::GetStaticTypeRecord(); }
Component& SystemComponent(ParticleSystem& system) { return system; }
InstanceID SystemInstanceID(const ParticleSystem& system) { return system.GetInstanceID(); }
const ParticleSystemSettings& SystemSettings(const ParticleSystem& system) { return system.GetSettings(); }
const EmissionModule& SystemEmission(const ParticleSystem& system) { return system.GetModules().emission; }

// The table has static storage, so the pointer handed out in InitializeClass stays valid, and
// CleanupClass can compare against its address to see whether these hooks are still the installed
// ones.
constexpr ParticleSystemHooks kSystemHooks{.resolve = &ResolveSystem,
                                           .typeRecord = &SystemTypeRecord,
                                           .component = &SystemComponent,
                                           .instanceID = &SystemInstanceID,
                                           .settings = &SystemSettings,
                                           .emission = &SystemEmission};
} // namespace

// Sets the class up in dependency order: the manager has to exist before the change systems are
// stored in it and before any frame callback can find it. CleanupClass undoes the registrations
// that reach into the manager or call back into this class.
void ParticleSystem::InitializeClass()
{
    SetParticleSystemHooks(&kSystemHooks);
    RegisterFieldRename("ParticleSystem", "speed", "simulationSpeed");
    // Creation comes first because GetParticleSystemManager would otherwise make a manager with
    // seed 0. If one already exists, this call changes nothing and the time seed is not used.
    CreateParticleSystemManager(static_cast<uint32_t>(std::time(nullptr)));
    ParticleSystemManager& manager = GetParticleSystemManager();
    GetEngineCallbacks().renderEvents[kRendererParticleSystem].Register(&ParticleSystem::PrepareGeometryCallback);
    RegisterParticlePropertyBinding();
    ShapeModule::InitializeMeshSourceNames();
    // -1 stands for no registration. RefreshEmitterTransforms asks the dispatch for changes only
    // when the stored index is zero or more.
    int32_t transformSystem = -1;
    int32_t hierarchySystem = -1;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        transformSystem = dispatch->RegisterSystem(kEmitterTransformChanges);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchySystem = dispatch->RegisterSystem(kHierarchyChangeChildrenChanged, &OnEmitterChildrenChanged);
    manager.SetTransformChangeSystems(transformSystem, hierarchySystem);
    MessageHandlerTable& table = GetMessageHandlerTable();
    // Both mesh handlers are keyed to the ParticleSystem type, which is what makes their casts of
    // the receiver valid.
    table.RegisterHandler(&ParticleSystem::s_TypeRecord, kOnDidModifyMeshDeleteMessage, &HandleMeshDeleted, &Mesh::s_TypeRecord);
    table.RegisterHandler(&ParticleSystem::s_TypeRecord, kOnDidModifyMeshMessage, &HandleMeshModified, nullptr);
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
    {
        frame->SetFrameCallback(kPlayerLoopParticleSystemsUpdate, &ScheduleFrameUpdateSlot);
        frame->SetFrameCallback(kPlayerLoopParticleSystemsEndUpdate, &FinishFrameUpdateSlot);
    }
    // The check keeps a repeated initialisation from adding the callback twice, which would run
    // the whole update twice per integrated scene.
    if (!GetEngineCallbacks().sceneIntegrated.Contains(&ParticleSystem::UpdateAllNowCallback))
        GetEngineCallbacks().sceneIntegrated.Register(&ParticleSystem::UpdateAllNowCallback);
}

// Takes the class down while its systems may still exist. Jobs are waited for first, then the
// callbacks go, and the manager is destroyed last, because the steps before it still read its
// active list and its change system indices.
void ParticleSystem::CleanupClass()
{
    // Hooks that someone else has installed in the meantime are left in place.
    if (GetParticleSystemHooks() == &kSystemHooks)
        SetParticleSystemHooks(nullptr);
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager == nullptr)
        return;
    // No update job may outlive the list it came from.
    for (ParticleSystem* system : manager->GetActiveSystems())
    {
        // Clearing the flag drops the main-thread completion: the job is waited for below, but
        // CompletePendingJob will find nothing to do for it.
        system->jobPending = false;
        SyncJobGroup(system->updateJob);
    }
    manager->ClearGeometryJobs();
    GetEngineCallbacks().renderEvents[kRendererParticleSystem].Unregister(&ParticleSystem::PrepareGeometryCallback);
    GetEngineCallbacks().lightProbeProxyUpdate.Unregister(&ParticleSystem::AddParticleLightsCallback);
    GetEngineCallbacks().sceneIntegrated.Unregister(&ParticleSystem::UpdateAllNowCallback);
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr)
    {
        // A slot is emptied only if it still holds this file's function, so a callback set later
        // by other code survives.
        if (frame->GetFrameCallback(kPlayerLoopParticleSystemsUpdate) == &ScheduleFrameUpdateSlot)
            frame->SetFrameCallback(kPlayerLoopParticleSystemsUpdate, nullptr);
        if (frame->GetFrameCallback(kPlayerLoopParticleSystemsEndUpdate) == &FinishFrameUpdateSlot)
            frame->SetFrameCallback(kPlayerLoopParticleSystemsEndUpdate, nullptr);
    }
    // Both indices are read out here because the manager that stores them is destroyed below.
    int32_t transformSystem = manager->GetTransformChangeSystem();
    int32_t hierarchySystem = manager->GetHierarchyChangeSystem();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(transformSystem);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        dispatch->UnregisterSystem(hierarchySystem);
    DestroyParticleSystemManager();
    DestroyParticlePropertyBinding();
}

// Runs both halves of the frame update back to back, for a newly integrated scene that cannot wait
// for the frame slots.
void ParticleSystem::UpdateAllNowCallback()
{
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
    {
        manager->ScheduleFrameUpdate();
        manager->FinishFrameUpdate();
    }
}

void ParticleSystem::PrepareGeometryCallback(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData,
                                             void* secondaryData)
{
    // Emitter transforms are refreshed before the renderer hook runs, so the geometry is prepared
    // from where the emitters are now.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->RefreshEmitterTransforms();
    if (const ParticleRendererHooks* hooks = GetParticleRendererHooks(); hooks != nullptr && hooks->prepareGeometry != nullptr)
        hooks->prepareGeometry(renderers, count, cullData, secondaryData);
}

// The delta this system runs on: unscaled time if its settings ask for it, scaled time otherwise.
// Without a time manager it is 0, which CompletePendingJob and SyncJobs treat as a frame without
// time.
float ParticleSystem::GetCurrentDeltaTime() const
{
    const TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return 0.0f;
    return m_Settings->useUnscaledTime ? time->GetActiveTime().unscaledDeltaTime : time->GetDeltaTime();
}

// Main-thread end of an update job: waits for the job and then applies its results through
// CompleteUpdate. Returns whether a job was pending, even when the completion was skipped for a
// zero delta.
bool ParticleSystem::CompletePendingJob()
{
    if (!jobPending)
        return false;
    // Cleared before the completion runs, so a call that comes back here from within
    // CompleteUpdate returns at once and does not complete the same job twice.
    jobPending = false;
    if (updateJob.IsSet())
        SyncJobGroup(updateJob);
    // A frame without time has nothing to apply, so the pending state ends with the wait alone.
    if (GetCurrentDeltaTime() != 0.0f)
        CompleteUpdate(kParticleUpdateNone);
    return true;
}

// Call this before touching the system's particles or modules from outside the jobs. It completes
// the system's own job, then the other pending jobs if the system is a sub-emitter, and last, on
// request, waits for the geometry jobs that read the particle store.
void ParticleSystem::SyncJobs(bool waitForGeometry)
{
    const bool completed = CompletePendingJob();
    // A sub-emitter child is written by its spawners' jobs too, not only by its own: a child of
    // two spawners, or one a cycle's back edge spawns into, may still be spawned into once its
    // own job is done. Touched from outside the jobs, it waits for every pending job.
    if (GetState().isSubEmitter)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->CompleteAllJobs();
    // A pending job on a frame without time: neither the completion nor the geometry wait.
    if (completed && GetCurrentDeltaTime() == 0.0f)
        return;
    if (waitForGeometry)
        if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
            manager->WaitForGeometryJobs();
}

// Fills systems, and properties if given, with the sub-emitters of this system and reports how
// many belong to each kind. The two arrays run parallel: entry i of one goes with entry i of the
// other.
void ParticleSystem::ListSubEmitters(dynamic_array<ParticleSystem*>& systems, dynamic_array<int32_t>* properties, int32_t& birthCount,
                                     int32_t& collisionCount, int32_t& deathCount) const
{
    const SubModule& sub = m_Modules->sub;
    // CountEmitters gives the upper bound and a disabled module gives 0. The entries are
    // uninitialised until BuildSubEmitterLists writes them.
    systems.resize_uninitialized(sub.enabled ? sub.CountEmitters() : 0);
    if (properties != nullptr)
        properties->resize_uninitialized(systems.size());
    const size_t count = systems.empty() ? 0
                                         : sub.BuildSubEmitterLists(systems.data(), properties != nullptr ? properties->data() : nullptr,
                                                                     birthCount, collisionCount, deathCount, this);
    // The list builder was not called in this case, so the counts are set here; callers pass them
    // in uninitialised.
    if (systems.empty())
        birthCount = collisionCount = deathCount = 0;
    // Cuts off the slots that were not filled. With 4 emitters counted and 3 listed, both arrays
    // end at 3 entries and no uninitialised pointer is left for the callers to follow.
    systems.resize_uninitialized(count);
    if (properties != nullptr)
        properties->resize_uninitialized(count);
}

// The manager clears isSubEmitter on all active systems before it calls this on any of them;
// clearing and flagging in one loop would wipe flags set by an earlier system.
void ParticleSystem::FlagSubEmitterChildren()
{
    dynamic_array<ParticleSystem*> path(kMemTempAlloc);
    FlagChildren(*this, path);
}

// Appends the systems spawned below this one to chain, depth first, each with the job it has to
// run after. Say R spawns B and A, and A spawns B. B is first listed at depth 0 behind R, then A
// at depth 0, then B again at depth 1 behind A, and the first entry of B is blanked. The order
// becomes R, A, B.
void ParticleSystem::CollectSubEmitterChain(dynamic_array<SubEmitterChainEntry>& chain, int32_t depth, dynamic_array<ParticleSystem*>& path)
{
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    int32_t birth, collision, death;
    ListSubEmitters(children, nullptr, birth, collision, death);
    if (children.empty())
        return;
    path.push_back(this);
    for (ParticleSystem* child : children)
    {
        // A system on the walk above closes a cycle: it is not followed again.
        if (IsOnPath(path, child))
            continue;
        SubEmitterChainEntry* earlier = nullptr;
        for (SubEmitterChainEntry& entry : chain)
        {
            if (entry.system == child)
            {
                earlier = &entry;
                break;
            }
        }
        // The deeper position wins, so a child runs after every system along its deepest path;
        // one already listed as deep or deeper (two kinds of one parent) gets no second job.
        if (earlier != nullptr)
        {
            if (earlier->depth >= depth)
                continue;
            // The entry is blanked and not erased, so the other entries keep their order;
            // ScheduleChain skips it. The pointer into chain is not used after this, since the
            // push_back below may move the array.
            earlier->system = nullptr;
        }
        // The address of this system's job handle is stored, not its value: the handle is filled
        // only when ScheduleChain reaches this system, which it does before it reaches the child.
        chain.push_back(SubEmitterChainEntry{child, &updateJob, depth});
        child->CollectSubEmitterChain(chain, depth + 1, path);
    }
    path.pop_back();
}

// Brings a sub-emitter into the running set without letting it emit by itself. A system whose
// object is missing or inactive in the hierarchy is left as it is.
void ParticleSystem::EnsureSubEmitterPlaying()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // A system that is already playing keeps its state; only one that is stopped or paused is
    // switched over and starts listening for transform changes.
    if (m_State->playState != kParticlePlaying)
    {
        m_State->playState = kParticlePlaying;
        m_State->stopEmitting = true;
        SetTransformInterest(true);
    }
    // Done for playing systems too, as one may be playing and not be listed. This can grow the
    // active list, so callers must not be iterating over it.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->AddActiveIfAbsent(*this);
}

void ParticleSystem::ConfigureParticleArrays() { ConfigureParticleArrays(GetParticleRenderer()); }

// Matches the optional arrays of the particle store to what the enabled modules and the renderer
// need. 3D rotation, 3D size and trails are also removed when unneeded; the other arrays are only
// ever added here. It changes the store's layout, so no job may be using the store. A null
// renderer counts as one that asks for nothing.
void ParticleSystem::ConfigureParticleArrays(const ParticleSystemRenderer* particleRenderer)
{
    const ParticleRendererSettings* renderer = GetParticleRendererSettings(particleRenderer);
    ParticleStore& store = *m_Particles;
    const ParticleSystemModules& m = *m_Modules;
    const ParticleSystemState& state = *m_State;
    if (renderer != nullptr && renderer->GetRenderMode() == kParticleSystemRenderMesh && !store.hasRotationAxis)
        store.EnableRotationAxis();
    // Any one user is enough to keep three rotation axes. keep3DRotation holds on to them even
    // when no module asks, and keep3DSize does the same for sizes below.
    const bool rotation3D = (m.initial.enabled && m.initial.rotation3D) || (m.shape.enabled && m.shape.AlignsToDirection()) ||
                            (m.rotation.enabled && m.rotation.separateAxes) ||
                            (m.rotationBySpeed.enabled && m.rotationBySpeed.separateAxes) || state.keep3DRotation;
    if (rotation3D && !store.has3DRotation)
        store.Enable3DRotation();
    else if (!rotation3D)
        store.Disable3DRotation();
    if ((m.rotation.enabled || m.rotationBySpeed.enabled) && !store.hasAngularVelocity)
        store.EnableAngularVelocity();
    const bool size3D = (m.initial.enabled && m.initial.size3D) || (m.size.enabled && m.size.separateAxes) ||
                        (m.sizeBySpeed.enabled && m.sizeBySpeed.separateAxes) || state.keep3DSize;
    if (size3D && !store.has3DSize)
        store.Enable3DSize();
    else if (!size3D)
        store.Disable3DSize();
    if ((m.size.enabled || m.sizeBySpeed.enabled || (m.noise.enabled && m.noise.AffectsSize())) && !store.hasSizeScale)
        store.EnableSizeScale();
    if (m.inheritVelocity.enabled && m.inheritVelocity.NeedsInheritedVelocity() && !store.hasInheritedVelocity)
        store.EnableInheritedVelocity();
    const bool totalStreams = renderer != nullptr && renderer->usesNoiseTotalStreams;
    const bool sampleStreams = renderer != nullptr && renderer->usesNoiseSampleStreams;
    if (m.noise.enabled && totalStreams && !store.hasNoiseAccumulated)
        store.EnableNoiseAccumulated();
    // Noise that affects size needs the sample array even if the renderer does not read it.
    if (m.noise.enabled && (sampleStreams || m.noise.AffectsSize()) && !store.hasNoiseSample)
        store.EnableNoiseSample();
    if (m.velocity.enabled && m.velocity.NeedsSpeedModifier() && !store.hasSpeedModifier)
        store.EnableSpeedModifier();
    const bool trails = m.trail.enabled && m.trail.mode == kParticleTrailPerParticle;
    if (trails && !store.hasTrails)
        store.EnableTrails();
    else if (!trails)
        store.DisableTrails();
    if (m.lights.enabled && !store.hasLights)
        store.EnableLights();
    // Custom data streams are numbered from 1 while the flags are indexed from 0, so stream 2 is
    // tracked by hasCustomData[1].
    for (int stream = 1; stream <= 2; ++stream)
        if (m.customData.enabled && m.customData.UsesStream(stream) && !store.hasCustomData[stream - 1])
            store.EnableCustomData(stream);
    if (m.trail.enabled && m.trail.SplitsRibbonsPerSubEmitter() && !store.hasRibbonGroup)
        store.EnableRibbonGroup();
}

// Each clause is a module that depends on particle sizes while the step runs. A module that starts
// to read sizes during the step has to be added here.
bool ParticleSystem::NeedsSizesDuringStep() const
{
    const ParticleSystemModules& m = *m_Modules;
    return (m.clampVelocity.enabled && m.clampVelocity.DragUsesParticleSize()) || m.collision.enabled ||
           (m.lights.enabled && m.lights.SizeAffectsRange()) || (m.trail.enabled && m.trail.sizeAffectsLifetime) || m.trigger.enabled ||
           (m.sub.enabled && m.sub.AnyInheritsSize());
}

// Runs the size modules over the particles from first up to, but not including, end. The order is
// fixed by the last argument, which tells a module whether one before it is enabled. With size off
// and both others on, sizeBySpeed gets false and noise gets true.
void ParticleSystem::ApplySizeModules(ParticleStore& store, size_t first, size_t end) const
{
    const ParticleSystemModules& m = *m_Modules;
    if (m.size.enabled)
        m.size.Update(store, first, end);
    if (m.sizeBySpeed.enabled)
        m.sizeBySpeed.Update(store, first, end, m.size.enabled);
    if (m.noise.enabled)
        m.noise.UpdateSize(store, first, end, m.size.enabled || m.sizeBySpeed.enabled);
}

// Writes the final colours, and the texture sheet frames if asked for, into the caller's buffers
// and leaves the store unchanged. The colours start as a copy of the stored ones, which the colour
// modules then modify in place.
void ParticleSystem::ApplyColorModules(const ParticleSystemModules& modules, const ParticleStore& store, uint32_t* outColors,
                                       float* outFrames)
{
    const size_t count = store.GetCount();
    // Rounds up to whole groups of four, so 5 particles copy 8 colours. Both the stored array and
    // outColors must have room for the rounded count.
    const size_t groups = (count + 3) & ~size_t(3);
    // Streaming stores where the output is aligned for them: it goes to the renderer's buffer,
    // not back through this core's caches.
    const uint32_t* colors = store.Words(kParticleColor);
#if defined(__SSE2__)
    // _mm_stream_si128 faults on an address that is not 16-byte aligned, so other buffers take the
    // memcpy path. The source needs no alignment, since it is read with an unaligned load.
    if ((reinterpret_cast<uintptr_t>(outColors) & 15) == 0)
    {
        for (size_t i = 0; i < groups; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(outColors + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(colors + i)));
        // Streaming stores are weakly ordered. The fence makes them visible before any store that
        // follows, such as one that tells another thread the buffer is ready.
        _mm_sfence();
    }
    else
#endif
        std::memcpy(outColors, colors, groups * sizeof(uint32_t));
    // The module works on the copy in outColors, and colorBySpeed then builds on its result, so
    // both must come after the copy.
    if (modules.color.enabled)
        modules.color.Update(store, outColors, count);
    if (modules.colorBySpeed.enabled)
        modules.colorBySpeed.Update(store, outColors, count);
    if (modules.uv.enabled && outFrames != nullptr)
        modules.uv.Update(store, outFrames, count);
}

// Runs one full update on the calling thread with the same stages as the job path: prepare, run,
// complete. It neither checks nor sets jobPending, so the caller has to make sure that no job of
// this system is running.
void ParticleSystem::SimulateNow(ParticleUpdateFlags flags, int32_t budget, float dt)
{
    ParticleSystemUpdateData data(*this);
    // The transform state is refreshed before Prepare, so the update is prepared from the
    // emitter's current placement.
    RefreshTransformState();
    data.Prepare();
    data.Run(flags, budget, dt);
    CompleteUpdate(flags);
}

// Puts the random state of the modules back to the start given by the system's seed, and the noise
// scroll with it, so a restart with the same seed draws the same sequence.
void ParticleSystem::ResetOwnRandomStreams()
{
    ParticleSystemModules& m = *m_Modules;
    const uint32_t seed = m_Settings->randomSeed;
    m.initial.SeedRandom(*m_Settings);
    m.shape.ResetRandom(seed);
    m.collision.SeedRandom(seed);
    m.lights.ResetRandom(seed);
    m.force.SeedRandom(seed);
    m.noise.ResetScroll();
}

// Resets this system and the sub-emitters it names directly. Each child uses the seed from its own
// settings, and the walk does not go further down.
void ParticleSystem::ResetRandomStreams()
{
    ResetOwnRandomStreams();
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    int32_t birth, collision, death;
    ListSubEmitters(children, nullptr, birth, collision, death);
    for (ParticleSystem* child : children)
        child->ResetOwnRandomStreams();
}
} // namespace morix
