/*
 * Holds the project-wide physics settings and runs the simulation step. Settings arrive through
 * Transfer, and AwakeFromLoad then hands gravity, the bounce threshold and the cloth values on;
 * bodies and colliders fetch others through the hook table at the end. Simulate brings transforms
 * to PhysX, steps the scene, writes the poses back and then works through the reports. The PhysX
 * callbacks only record those reports while results are fetched. m_InSimulation spans the whole
 * step, so a callback cannot start another one.
 */
#include "Modules/Physics/Manager/PhysicsManager.h"

#include <type_traits>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObjectQueries.h"
#include "Modules/Physics/Bodies/RigidbodyBookkeeping.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Records/PendingPhysicsMessage.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"

namespace morix
{
namespace
{
// One bit for each layer, where a set bit means that the two layers collide.
constexpr uint32_t kEveryLayer = 0xFFFFFFFFu;
constexpr Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);

// Zero and negative counts become 1, and anything above kMaxSolverIterations becomes that limit.
int32_t ClampSolverIterations(int32_t iterations)
{
    return iterations < 1 ? 1 : (iterations > PhysicsManager::kMaxSolverIterations ? PhysicsManager::kMaxSolverIterations : iterations);
}

// Unsigned, so negative layers fail too.
bool IsLayerInRange(int32_t layer) { return static_cast<uint32_t>(layer) < static_cast<uint32_t>(PhysicsManager::kLayerCount); }

void LogLayerRangeError() { MORIX_LOG_ERROR("layer numbers must be between 0 and %d", PhysicsManager::kLayerCount - 1); }

// A field read from data: the binary read always has it, the tolerant read only when stored.
template<class TransferFunction, class T>
bool ReadField(TransferFunction& transfer, T& value, const char* name, TransferMetaFlags flags = kMetaFlagNone)
{
    transfer.Transfer(value, name, flags);
    // The answer concerns the last field only, so it has to be asked before the next transfer. On
    // false the caller keeps the value it had.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        return transfer.DidReadLastField();
    else
        return true;
}

// The shapes of the scene's dynamic actors.
template<class Visit>
void ForEachDynamicShape(physx::PxScene& scene, Visit visit)
{
    const physx::PxActorTypeSelectionFlags types(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    const physx::PxU32 actorCount = scene.getNbActors(types);
    if (actorCount == 0)
        return;
    // PhysX fills a buffer that the caller provides, so it is sized from the count first. The
    // visitor then works from this copied list.
    dynamic_array<physx::PxActor*> actors(kMemTempAlloc);
    actors.resize(actorCount);
    scene.getActors(types, actors.data(), actorCount);
    dynamic_array<physx::PxShape*> shapes(kMemTempAlloc);
    for (physx::PxActor* actor : actors)
    {
        physx::PxRigidActor* rigid = actor->is<physx::PxRigidActor>();
        if (rigid == nullptr)
            continue;
        // One buffer serves all the actors and is resized for each; the count that getShapes
        // returns bounds the loop.
        shapes.resize(rigid->getNbShapes());
        const physx::PxU32 count = rigid->getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
        for (physx::PxU32 i = 0; i < count; ++i)
            visit(*rigid, *shapes[i]);
    }
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(PhysicsManager);

// m_AutoSimulation and m_ContactsGeneration get their values at Reset or load.
PhysicsManager::PhysicsManager(MemoryLabel label)
    : GlobalGameManager(label)
    , m_Gravity(kDefaultGravity)
    , m_SleepThreshold(0.005f)
    , m_DefaultContactOffset(0.01f)
    , m_BounceThreshold(2.0f)
    , m_QueriesHitTriggers(true)
    , m_EnableAdaptiveForce(false)
    , m_DefaultSolverIterations(6)
    , m_DefaultSolverVelocityIterations(1)
    , m_LayerCollisionMatrix(kMemPhysics)
    , m_QueriesHitBackfaces(false)
    , m_AutoSyncTransforms(true)
    , m_ClothInterCollisionDistance(0.0f)
    , m_ClothInterCollisionStiffness(0.0f)
    , m_ClothInterCollisionSettingsToggle(false)
    , m_ContactPairsMode(0)
    , m_PhysicsQuery(PhysicsQueryOwner{&m_QueriesHitTriggers, &m_QueriesHitBackfaces, &m_AutoSyncTransforms,
                                       [](void* owner) { static_cast<PhysicsManager*>(owner)->SyncTransforms(); }, this},
                     kMemPhysics)
{
    // All bits start set, so every pair of layers collides until told otherwise.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kEveryLayer);
    m_FastCooker.Initialize(GetPhysicsFoundation());
    // The settings above can be held without PhysX, but the material and the callback need it.
    if (GetPhysicsSDK() != nullptr)
    {
        ResolveDefaultMaterial();
        InstallSimulationEventCallback();
    }
}

PhysicsManager::~PhysicsManager() = default;

// Sets fields only. Gravity and the bounce threshold reach the scene in AwakeFromLoad, and
// clearing the material reference takes effect once ResolveDefaultMaterial runs.
void PhysicsManager::ApplyResetDefaults()
{
    m_Gravity = kDefaultGravity;
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitTriggers = true;
    m_QueriesHitBackfaces = false;
    m_EnableAdaptiveForce = false;
    m_AutoSyncTransforms = true;
    m_ClothInterCollisionDistance = 0.0f;
    m_ClothInterCollisionStiffness = 0.0f;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, kEveryLayer);
    // The resize fills only the entries it adds, so rows that were already there are overwritten
    // here.
    for (uint32_t& entry : m_LayerCollisionMatrix)
        entry = kEveryLayer;
    m_DefaultMaterial.SetInstanceID(0);
    m_AutoSimulation = true;
    m_ContactsGeneration = 1;
}

// Without PhysX the fields keep their values, since the method returns before the defaults.
void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    if (GetPhysicsSDK() == nullptr)
        return;
    ApplyResetDefaults();
    m_InSimulation = false;
    // Has to follow the defaults, which have just cleared the material reference that this call
    // looks up.
    ResolveDefaultMaterial();
}

// Loading writes gravity and the bounce threshold straight into the fields, so the scene learns of
// them here. The sleep threshold, contact offset and iteration counts are not sent: they are asked
// for through ManagerSettings.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    if (physx::PxScene* scene = GetPhysicsScene(); GetPhysicsSDK() != nullptr && scene != nullptr)
    {
        scene->setGravity(physx::PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
        scene->setBounceThresholdVelocity(m_BounceThreshold);
        // The cloth module may be absent, and each of its functions may be missing too, so both
        // are tested.
        if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr)
        {
            if (cloth->SetInterCollisionDistance != nullptr)
                cloth->SetInterCollisionDistance(m_ClothInterCollisionDistance);
            if (cloth->SetInterCollisionStiffness != nullptr)
                cloth->SetInterCollisionStiffness(m_ClothInterCollisionStiffness);
        }
    }
    // The applied default material is shared by all instances, so only the manager in the
    // registered slot may set it.
    if (GetPhysicsManager() == this)
        ResolveDefaultMaterial();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // The scene must not keep calling an object that is going away. The callback is removed only
    // while it is still this one, so a callback installed by another manager stays.
    if (physx::PxScene* scene = GetPhysicsScene(); scene != nullptr && scene->getSimulationEventCallback(0) == this)
        scene->setSimulationEventCallback(nullptr, 0);
    UnlinkAllRigidbodyLists();
    // The same ownership test as for the callback: an applied default that is no longer this
    // manager's is left alone.
    if (m_DefaultMaterialCache != nullptr && PhysicMaterial::GetAppliedDefault() == m_DefaultMaterialCache)
        PhysicMaterial::SetAppliedDefault(nullptr);
    m_DefaultMaterialCache = nullptr;
    GlobalGameManager::CleanupBeforeDestroy();
}

void PhysicsManager::InstallSimulationEventCallback()
{
    physx::PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Client 0 is the same slot that CleanupBeforeDestroy looks at when it takes the callback out.
    scene->setSimulationEventCallback(nullptr, 0);
    scene->setSimulationEventCallback(this, 0);
}

// Looks up the referenced material, caches it and makes it the applied default. When the reference
// gives nothing, the applied default becomes null and PhysX's own first material gets fixed values
// instead.
void PhysicsManager::ResolveDefaultMaterial()
{
    PhysicMaterial* material = m_DefaultMaterial.Get();
    m_DefaultMaterialCache = material;
    PhysicMaterial::SetAppliedDefault(material);
    if (material != nullptr)
    {
        material->ApplyToDefaultPhysXMaterial();
        return;
    }
    physx::PxPhysics* sdk = GetPhysicsSDK();
    physx::PxMaterial* first = nullptr;
    // Asks for a single material starting at index 0. A result of zero means that PhysX holds
    // none, and there is nothing to adjust.
    if (sdk == nullptr || sdk->getMaterials(&first, 1, 0) == 0 || first == nullptr)
        return;
    first->setDynamicFriction(0.6f);
    first->setStaticFriction(0.6f);
    first->setRestitution(0.0f);
}

PhysicMaterial* PhysicsManager::GetDefaultMaterial() const
{
    // The material clears the applied default as it goes away; the cache is only trusted while
    // it still is that material.
    return m_DefaultMaterialCache != nullptr && PhysicMaterial::GetAppliedDefault() == m_DefaultMaterialCache ? m_DefaultMaterialCache
                                                                                                              : nullptr;
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // Setting the same gravity again returns here, so it does not wake the bodies.
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    // Without PhysX (or a scene) the value is only stored.
    physx::PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    scene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
    // PhysX leaves sleeping bodies asleep when gravity changes, and they would stay where they are
    // under the new value. The dynamic bodies are therefore gathered and woken.
    const physx::PxActorTypeSelectionFlags types(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    const physx::PxU32 count = scene->getNbActors(types);
    dynamic_array<physx::PxActor*> actors(kMemTempAlloc);
    actors.resize(count);
    scene->getActors(types, actors.data(), count);
    for (physx::PxActor* actor : actors)
        if (physx::PxRigidDynamic* body = actor->is<physx::PxRigidDynamic>())
            body->wakeUp();
    if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->SetGravity != nullptr)
        cloth->SetGravity(gravity);
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    // Written as a negated test so that NaN is refused along with zero and negative offsets; the
    // former value stays.
    if (!(offset > 0.0f))
    {
        MORIX_LOG_ERROR("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

// Unlike SetGravity, this stores nothing when PhysX is not available.
void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (GetPhysicsSDK() == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (physx::PxScene* scene = GetPhysicsScene())
        scene->setBounceThresholdVelocity(threshold);
}

// No body is touched here. The new threshold is seen by whoever asks ManagerSettings for it
// afterwards.
void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (GetPhysicsSDK() != nullptr)
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultSolverIterations(int32_t iterations)
{
    if (GetPhysicsSDK() != nullptr)
        m_DefaultSolverIterations = ClampSolverIterations(iterations);
}

void PhysicsManager::SetDefaultSolverVelocityIterations(int32_t iterations)
{
    if (GetPhysicsSDK() != nullptr)
        m_DefaultSolverVelocityIterations = ClampSolverIterations(iterations);
}

// TransferRead uses this setter too, so a loaded value that differs reaches the cloth module
// during the load.
void PhysicsManager::SetClothInterCollisionDistance(float distance)
{
    if (GetPhysicsSDK() == nullptr || distance == m_ClothInterCollisionDistance)
        return;
    m_ClothInterCollisionDistance = distance;
    if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->SetInterCollisionDistance != nullptr)
        cloth->SetInterCollisionDistance(distance);
}

void PhysicsManager::SetClothInterCollisionStiffness(float stiffness)
{
    if (GetPhysicsSDK() == nullptr || stiffness == m_ClothInterCollisionStiffness)
        return;
    m_ClothInterCollisionStiffness = stiffness;
    if (const ClothModuleInterface* cloth = GetClothInterface(); cloth != nullptr && cloth->SetInterCollisionStiffness != nullptr)
        cloth->SetInterCollisionStiffness(stiffness);
}

void PhysicsManager::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (!IsLayerInRange(layer1) || !IsLayerInRange(layer2))
    {
        LogLayerRangeError();
        return;
    }
    // Reading one row is enough because the matrix is kept symmetric: both rows are changed
    // together below. An unchanged pair returns before the walk over the shapes.
    const bool ignoredNow = (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
    if (ignoredNow == ignore)
        return;
    // Ignoring layers 8 and 3 in a full matrix clears bit 3 in row 8, leaving 0xFFFFFFF7, and bit
    // 8 in row 3, leaving 0xFFFFFEFF. With layer1 equal to layer2 both lines change the same bit.
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // The matrix is already updated at this point, so without a scene the change is simply stored.
    // Shapes of static actors need no refresh, as two statics never collide with each other.
    physx::PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // Writing the filter data back has the scene run the filter shader again for its pairs.
    ForEachDynamicShape(*scene, [&](physx::PxRigidActor&, physx::PxShape& shape) {
        const physx::PxFilterData data = shape.getSimulationFilterData();
        // The low eight bits of word0 carry the shape's layer. Only shapes on one of the two
        // layers are written back, which spares the pairs of the others.
        const int32_t layer = static_cast<int32_t>(data.word0 & 0xFFu);
        if (layer == layer1 || layer == layer2)
            shape.setSimulationFilterData(data);
    });
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsLayerInRange(layer1) || !IsLayerInRange(layer2))
    {
        LogLayerRangeError();
        // An invalid layer reads as not ignored.
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::RebuildBroadphaseRegions(const AABB& bounds, int32_t subdivisions)
{
    if (m_BroadphaseType != 1)
        return;
    // Kept even when there is no scene to apply them to. With another broadphase type the method
    // has already returned and the former bounds stay.
    m_WorldBounds = bounds;
    m_WorldSubdivisions = subdivisions;
    physx::PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    const physx::PxU32 count = scene->getNbBroadPhaseRegions();
    dynamic_array<physx::PxBroadPhaseRegion> regions(kMemTempAlloc);
    regions.resize(count);
    scene->getBroadPhaseRegions(regions.data(), count);
    // The layer hands out handles 0..count-1 for the regions it holds in order.
    for (physx::PxU32 i = 0; i < count; ++i)
        scene->removeBroadPhaseRegion(i);
    AddBroadPhaseRegionGrid(*scene, bounds, subdivisions, true);
}

// Falls back to 0.02 seconds while there is no time manager.
float PhysicsManager::GetFixedStepLength() const
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

namespace
{
// Runs when the scene's last task of the step has finished; the main thread waits for the flag.
// The flag is set at the very end of the dispatcher's release, the task's last use on the
// worker, so the waiting thread may reuse the task as soon as it sees the flag.
class StepCompletionTask final : public physx::PxLightCpuTask
{
public:
    // Nothing to do: the task exists for its release, which marks the end of the step.
    void run() override {}
    void release() override
    {
        physx::PxLightCpuTask::release();
        // Pairs with the acquire load in IsDone, so a thread that sees the flag also sees what the
        // worker wrote before it.
        m_Done.store(true, std::memory_order_release);
    }
    const char* getName() const override { return "Completion Task"; }
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    void Prepare(physx::PxTaskManager& manager)
    {
        m_Done.store(false, std::memory_order_relaxed);
        // This one reference belongs to the caller. Simulate gives it up after scene->simulate has
        // returned, so the task cannot complete before the scene has been started with it.
        mRefCount.store(1);
        setContinuation(manager, nullptr);
    }

private:
    std::atomic<bool> m_Done{false};
};

// join(a, separator, b): the separator only when both are non-empty.
String JoinNonEmpty(const String& a, const char* separator, const String& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    String joined = a;
    joined.AppendCString(separator);
    joined.Append(b.c_str(), b.size());
    return joined;
}
} // namespace

// Turns the queued records into log messages, each with the hierarchy path of its object. A record
// without text logs just the path, and one without an object logs with instance ID 0.
void PhysicsManager::LogPendingMessages()
{
    PendingPhysicsMessageList& pending = GetPendingPhysicsMessages();
    for (PendingPhysicsMessage* record = pending.head; record != nullptr; record = record->next)
    {
        const String location = GetHierarchyPathDescription(record->object);
        const String text = JoinNonEmpty(String(record->message != nullptr ? record->message : ""), " ", location);
        LogMessageOnce(text, record->warning ? kLogModeWarning : kLogModeError,
                       record->object != nullptr ? record->object->GetInstanceID() : 0);
    }
    // Cleared after the walk, because the loop follows the next pointers inside the records.
    pending.Clear();
}

void PhysicsManager::SyncTransforms() { SyncPhysicsTransforms(); }

// Runs one step from start to finish on the calling thread. All early returns come before
// m_InSimulation is set, so none of them can leave it set.
void PhysicsManager::Simulate(float step)
{
    // The negated test turns away zero and NaN as well as negative steps.
    if (!(step > 0.0f))
    {
        MORIX_LOG_WARNING(
            "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    // The flag stays set while reports are processed, so code called from there ends up here
    // instead of stepping a scene in mid-step.
    if (m_InSimulation.load(std::memory_order_acquire))
    {
        MORIX_LOG_WARNING("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side "
                          "effects therefore the simulation was not run.");
        return;
    }
    // Comes before the tests for a scene and for work, so queued messages are logged even when no
    // step follows.
    LogPendingMessages();
    physx::PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    physx::PxSimulationStatistics statistics{};
    scene->getSimulationStatistics(statistics);
    const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
    const bool vehicleWork = vehicles != nullptr && vehicles->HasWork != nullptr && vehicles->HasWork();
    // With no dynamic bodies counted and no vehicle work there is nothing to move. The last step's
    // time and length then stay as they were.
    if (!vehicleWork && statistics.nbDynamicBodies == 0)
        return;

    // Transform changes made since the last step must reach PhysX before the poses are recorded
    // and the scene is stepped.
    SyncPhysicsTransforms();
    StartPreviousPoseJob();
    m_InSimulation.store(true, std::memory_order_release);
    const TimeManager* time = TimeManagerInstance();
    // InterpolateBodies reads this time and length later to place the bodies between steps.
    m_LastStepTime = time != nullptr ? time->GetFixedTime().currentTime : 0.0;
    m_LastStepLength = step;
    if (vehicles != nullptr && vehicles->Update != nullptr)
        vehicles->Update(step);

    // The engine's Bullet-backed scene moves its bodies while it steps, where the pose record
    // must hold the poses from before the step: the record's job ends before the step starts.
    WaitForPreviousPoseJob();
    // One task can serve every call because nested calls are refused and each call waits for
    // completion before it returns.
    static StepCompletionTask completion;
    completion.Prepare(*scene->getTaskManager());
    scene->simulate(step, &completion, nullptr, 0, true);
    // Gives up the reference taken in Prepare. Without this the count would never reach zero and
    // the loop below would not end.
    completion.removeReference();
    // While waiting, this thread runs queued jobs, which may include work that the step depends
    // on. Only when the queue gives it nothing does it block in checkResults.
    while (!completion.IsDone())
        if (!ExecuteOneJobFromQueue())
            scene->checkResults(true);
    // Makes the results of the step readable and calls onContact, onTrigger and onConstraintBreak
    // on this thread. The poses and the reports used below are complete only after it.
    scene->fetchResults(true);

    // Comes before the reports, so whoever receives them finds the transforms at their new poses.
    WriteBackBodyPoses();
    // Writing the poses back changes transforms as well. Clearing those changes keeps the next
    // sync from sending PhysX its own results.
    ClearPhysicsTransformChanges();
    ProcessSimulationReports();
    ApplyTriggerPairRemovals();
    // Cleared last, once the reports and the trigger removals are done; any earlier and a report
    // could start a nested step.
    m_InSimulation.store(false, std::memory_order_release);
}

void PhysicsManager::ResetInterpolatedPoses() { morix::ResetInterpolatedPoses(); }

void PhysicsManager::InterpolateBodies()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the current time is taken to be that of the last step, so no time has
    // passed since then.
    morix::InterpolateBodies(time != nullptr ? time->GetCurrentTime() : m_LastStepTime, m_LastStepTime, m_LastStepLength);
}

// Called by PhysX from within fetchResults, where the scene must not be changed and the pair data
// lasts only for the call. The pairs are therefore recorded here and handled in
// ProcessSimulationReports.
void PhysicsManager::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs, physx::PxU32 count)
{
    RecordContactPairs(header, pairs, count);
}

void PhysicsManager::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count) { RecordTriggerPairs(pairs, count); }

void PhysicsManager::onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    RecordConstraintBreaks(constraints, count);
}

// Fields missing from the stored data keep their present values. The order of the reads must match
// the writing branch of Transfer, because binary data carries no names.
template<class TransferFunction>
void PhysicsManager::TransferRead(TransferFunction& transfer)
{
    constexpr bool kTolerant = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
    const bool available = GetPhysicsSDK() != nullptr;
    ReadField(transfer, m_Gravity, "m_Gravity", kMetaFlagVectorField);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kMetaFlagNotAnimatable);
    ReadField(transfer, m_BounceThreshold, "m_BounceThreshold");
    // Read into a local first: the value has to be consumed from the data even without PhysX, or
    // all later fields would shift, but it is kept only when PhysX is available.
    float sleepThreshold = m_SleepThreshold;
    if (ReadField(transfer, sleepThreshold, "m_SleepThreshold") && available)
        m_SleepThreshold = sleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    // Goes through the setter so that a stored offset of zero or less is logged and refused.
    if (ReadField(transfer, contactOffset, "m_DefaultContactOffset") && available)
        SetDefaultContactOffset(contactOffset);
    int32_t iterations = m_DefaultSolverIterations;
    // A stored count of 0, for instance, ends up as 1.
    if (ReadField(transfer, iterations, "m_DefaultSolverIterations") && available)
        m_DefaultSolverIterations = ClampSolverIterations(iterations);
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    if (ReadField(transfer, velocityIterations, "m_DefaultSolverVelocityIterations") && available)
        m_DefaultSolverVelocityIterations = ClampSolverIterations(velocityIterations);
    ReadField(transfer, m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    if constexpr (kTolerant)
    {
        // Version 1 stored this flag under another name.
        if (transfer.IsStoredVersion(1))
            ReadField(transfer, m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        else
            ReadField(transfer, m_QueriesHitTriggers, "m_QueriesHitTriggers");
    }
    else
        ReadField(transfer, m_QueriesHitTriggers, "m_QueriesHitTriggers");
    ReadField(transfer, m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    float distance = m_ClothInterCollisionDistance;
    // The setter is used because it also tells the cloth module.
    if (ReadField(transfer, distance, "m_ClothInterCollisionDistance"))
        SetClothInterCollisionDistance(distance);
    float stiffness = m_ClothInterCollisionStiffness;
    if (ReadField(transfer, stiffness, "m_ClothInterCollisionStiffness"))
        SetClothInterCollisionStiffness(stiffness);
    bool handled = false;
    if constexpr (kTolerant)
    {
        // Version 3 stored a bool in place of the number: true becomes 1 and false becomes 0. The
        // local starts from the present value, and handled keeps the newer field from being looked
        // for as well.
        if (transfer.IsStoredVersion(3))
        {
            bool pcm = m_ContactsGeneration == 1;
            if (ReadField(transfer, pcm, "m_EnablePCM"))
                m_ContactsGeneration = pcm ? 1 : 0;
            handled = true;
        }
    }
    if (!handled)
        ReadField(transfer, m_ContactsGeneration, "m_ContactsGeneration");
    transfer.Align();
    // A stored matrix of 8 rows, for example, keeps rows 0 to 7 and gains 24 rows with all bits
    // set.
    if (ReadField(transfer, m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMetaFlagHiddenPart) &&
        m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
    {
        // Every lookup indexes by layers up to 31: a short stored matrix collides everything
        // it does not name.
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, kEveryLayer);
    }
    transfer.Align();
    ReadField(transfer, m_AutoSimulation, "m_AutoSimulation");
    ReadField(transfer, m_AutoSyncTransforms, "m_AutoSyncTransforms");
    ReadField(transfer, m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", kMetaFlagNotAnimatable);
    transfer.Align();
    ReadField(transfer, m_ContactPairsMode, "m_ContactPairsMode");
    ReadField(transfer, m_BroadphaseType, "m_BroadphaseType");
    ReadField(transfer, m_WorldBounds, "m_WorldBounds");
    ReadField(transfer, m_WorldSubdivisions, "m_WorldSubdivisions");
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // Set before any field, as the reading branch asks for the stored version to choose names and
    // types.
    transfer.SetVersion(kVersion);
    // Remapping concerns object references only, and the default material is the only one among
    // these fields.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kMetaFlagNotAnimatable);
    else if constexpr (TransferFunction::IsReading())
        TransferRead(transfer);
    else
    {
        // This sequence, including each Align, is the stored layout. A field added, moved or
        // removed here needs the same change in TransferRead.
        transfer.Transfer(m_Gravity, "m_Gravity", kMetaFlagVectorField);
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kMetaFlagNotAnimatable);
        transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_DefaultSolverIterations, "m_DefaultSolverIterations");
        transfer.Transfer(m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations");
        transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        transfer.Align();
        transfer.Transfer(m_ClothInterCollisionDistance, "m_ClothInterCollisionDistance");
        transfer.Transfer(m_ClothInterCollisionStiffness, "m_ClothInterCollisionStiffness");
        transfer.Transfer(m_ContactsGeneration, "m_ContactsGeneration");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
        transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
        transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", kMetaFlagNotAnimatable);
        transfer.Align();
        transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
        transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
        transfer.Transfer(m_WorldBounds, "m_WorldBounds");
        transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PhysicsManager);

PhysicsManager* GetPhysicsManager()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager);
    // The lookup by slot checks nothing, so both an empty slot and an object of another type are
    // caught before the cast.
    if (manager == nullptr || !manager->IsDerivedFrom(PhysicsManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<PhysicsManager*>(manager);
}

namespace
{
// What the bodies and the colliders ask of the manager (Records/PhysicsManagerHooks.h).
bool ManagerSettings(PhysicsManagerSettings& out)
{
    const PhysicsManager* manager = GetPhysicsManager();
    // On false nothing has been written to out, so the caller must not use it.
    if (manager == nullptr)
        return false;
    out.gravity = manager->GetGravity();
    out.sleepThreshold = manager->GetSleepThreshold();
    out.defaultContactOffset = manager->GetDefaultContactOffset();
    out.defaultSolverIterations = manager->GetDefaultSolverIterations();
    out.defaultSolverVelocityIterations = manager->GetDefaultSolverVelocityIterations();
    out.autoSyncTransforms = manager->GetAutoSyncTransforms();
    out.queriesHitBackfaces = manager->GetQueriesHitBackfaces();
    // The other values are copies, but this is a pointer to the manager's own matrix. It shows
    // later changes and must not outlive the manager.
    out.layerCollisionMatrix = &manager->GetLayerCollisionMatrix();
    return true;
}

bool ManagerAutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr && manager->GetAutoSyncTransforms();
}

// Looks the manager up once for both the test and the sync; without a manager nothing happens.
void ManagerSyncTransformsIfAutoSync()
{
    if (PhysicsManager* manager = GetPhysicsManager(); manager != nullptr && manager->GetAutoSyncTransforms())
        manager->SyncTransforms();
}

void ManagerSyncTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SyncTransforms();
}

bool ManagerSweepRigidbody(physx::PxRigidDynamic* actor, const Vector3f& direction, RaycastHit& hit, int32_t mask, PhysicsTriggerOption qti,
                           float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManager();
    // No manager counts as no hit, and hit is then left untouched.
    return manager != nullptr && manager->GetPhysicsQuery().SweepRigidbody(actor, direction, hit, mask, qti, maxDistance);
}

const dynamic_array<RaycastHit>* ManagerSweepRigidbodyAll(physx::PxRigidDynamic* actor, const Vector3f& direction, int32_t mask,
                                                          PhysicsTriggerOption qti, float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManager();
    // Points to the list that the query returned by reference, not to a copy for the caller. Null
    // means that there is no manager, which differs from an empty list.
    return manager != nullptr ? &manager->GetPhysicsQuery().SweepRigidbodyAll(actor, direction, mask, qti, maxDistance) : nullptr;
}
} // namespace

const PhysicsManagerHooks& GetManagerHooks()
{
    // A constant with static lifetime, so the returned reference stays valid. The functions look
    // the manager up on every call, so the table can be taken before a manager exists and still
    // works after it is replaced.
    static constexpr PhysicsManagerHooks kHooks{.settings = &ManagerSettings,
                                                .syncTransforms = &ManagerSyncTransforms,
                                                .autoSyncTransforms = &ManagerAutoSyncTransforms,
                                                .syncTransformsIfAutoSync = &ManagerSyncTransformsIfAutoSync,
                                                .sweepRigidbody = &ManagerSweepRigidbody,
                                                .sweepRigidbodyAll = &ManagerSweepRigidbodyAll};
    return kHooks;
}
} // namespace morix
