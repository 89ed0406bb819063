/*
 * Carries the terrain asset through loading, change and destruction, and tells the game objects
 * that use it about each. Loading runs through AwakeOnLoadingThread, CheckConsistency and
 * AwakeFromLoad, which pass the work to the splat, tree and detail databases and the heightmap in
 * a set order and report named steps to an optional observer. The databases hold references back
 * to the asset, through which they can reach its users. Those users are a sorted list of IDs, and
 * both notify methods walk a copy of it. At quit a sweep deletes the assets without the usual
 * clean-up.
 */
#include "Modules/Terrain/TerrainData.h"

#include "Foundation/Utilities/TestFaults.h"

#include <algorithm>
#include <atomic>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
// Declares an int parameter; the MessageData built in both notify methods has to carry the same
// type.
MessageId kOnTerrainChangedMessage("OnTerrainChanged", kMessageForScripts, &pseudo_types::kInt, "TerrainChangedFlags");

MORIX_IMPLEMENT_TYPE_RECORD(TerrainData);

namespace
{
// Set while nothing loads (a test's or tool's start); read by the steps on any thread.
std::atomic<TerrainLifeCycleObserver> s_LifeCycleObserver{nullptr};
std::atomic<void*> s_LifeCycleObserverData{nullptr};

// Main thread, as the notifications.
constinit TerrainUserCalls s_UserCalls;

// Indexed by the step's value, so the order must follow the enum: value 3, kNotifyFlushRenderData,
// reads "users told 8".
constexpr const char* kLifeCycleStepNames[] = {
    "splat awake on loading thread",
    "splat awake",
    "tree prototypes refreshed",
    "users told 8",
    "heightmap awake",
    "heightmap check",
    "trees validated",
    "detail check",
    "users told 256",
    "splat base maps destroyed",
    "tree materials destroyed",
};
// Relies on kTreeDestroyMaterials being the last enumerator: its value 10 plus 1 matches the 11
// names. It checks the count, not the order.
static_assert(std::size(kLifeCycleStepNames) == size_t(TerrainLifeCycleStep::kTreeDestroyMaterials) + 1, "one name a step");
} // namespace

const char* GetTerrainLifeCycleStepName(TerrainLifeCycleStep step)
{
    // A negative step becomes a huge index in the unsigned type, so the one comparison turns away
    // values on both sides of the range.
    const size_t index = size_t(step);
    return index < std::size(kLifeCycleStepNames) ? kLifeCycleStepNames[index] : "";
}

void SetTerrainUserCalls(const TerrainUserCalls& calls) { s_UserCalls = calls; }

void SetTerrainLifeCycleObserver(TerrainLifeCycleObserver observer, void* userData)
{
    // The data is stored before the observer, and Report loads them the other way round, so a step
    // that sees a newly installed observer also sees its data.
    s_LifeCycleObserverData.store(userData);
    s_LifeCycleObserver.store(observer);
}

void TerrainData::Report(TerrainLifeCycleStep step)
{
    if (TerrainLifeCycleObserver observer = s_LifeCycleObserver.load())
        observer(s_LifeCycleObserverData.load(), *this, step);
}

// The detail database takes a reference to the tree database, so m_TreeDatabase must stay declared
// before m_DetailDatabase: members are built in declaration order, whatever this list says.
TerrainData::TerrainData(MemoryLabel label)
    : NamedObject(label)
    , m_SplatDatabase(*this)
    , m_TreeDatabase(*this)
    , m_DetailDatabase(*this, m_TreeDatabase)
    , m_Heightmap(this)
    , m_Users(kMemTerrain)
{
}

TerrainData::~TerrainData() = default;

// The order of the calls is the stored order. The user list and the patch-bounds multiplier are
// not transferred, so users have to register again through AddUser after a load.
template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kMetaFlagHiddenPart);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kMetaFlagHiddenPart);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kMetaFlagHiddenPart);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TerrainData);

void TerrainData::CleanupBeforeDestroy()
{
    // Skips everything below, the base class's clean-up included.
    if (m_SweptAtQuit)
        return;
    Report(TerrainLifeCycleStep::kNotifyWillBeDestroyed);
    // Comes before any database lets go of its resources, so handlers still find the asset whole.
    NotifyUsers(kTerrainChangedWillBeDestroyed);
    Report(TerrainLifeCycleStep::kSplatDestroyBaseMaps);
    m_SplatDatabase.DestroyBaseMaps();
    Report(TerrainLifeCycleStep::kTreeDestroyMaterials);
    m_TreeDatabase.DestroyPrototypeMaterials();
    m_DetailDatabase.DestroyAtlas();
    NamedObject::CleanupBeforeDestroy();
}

void TerrainData::SweepOnQuit()
{
    // The IDs are gathered first and each is looked up again before its deletion, so the walk does
    // not depend on objects that are already gone.
    dynamic_array<InstanceID> all(kMemTempAlloc);
    Object::FindAllInstanceIDsOfType(TerrainData::GetStaticTypeRecord(), all, false);
    for (InstanceID id : all)
        if (Object* object = FindInInstanceIDMap(id, false))
        {
            // Has to be set before the deletion, which runs CleanupBeforeDestroy, where the flag
            // is read.
            static_cast<TerrainData*>(object)->m_SweptAtQuit = true;
            Object::Delete(object);
        }
}

// Ties the sweep to the callback that runs before the objects are cleaned up; CleanupClass takes
// it out again.
void TerrainData::InitializeClass() { GetEngineCallbacks().cleanupBeforeObjects.RegisterUnique(&TerrainData::SweepOnQuit); }

void TerrainData::CleanupClass() { GetEngineCallbacks().cleanupBeforeObjects.Unregister(&TerrainData::SweepOnQuit); }

void TerrainData::CheckConsistency()
{
    NamedObject::CheckConsistency();
    Report(TerrainLifeCycleStep::kHeightmapCheck);
    m_Heightmap.RecomputeAllAfterLoad();
    Report(TerrainLifeCycleStep::kTreeValidate);
    m_TreeDatabase.ValidateTrees();
    Report(TerrainLifeCycleStep::kDetailCheck);
    m_DetailDatabase.CheckConsistency();
    // Runs after the detail database's own check and reports no step of its own.
    m_DetailDatabase.RemoveInvalidLayers();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    Report(TerrainLifeCycleStep::kSplatAwake);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.AwakeFromLoad(awakeMode);
    Report(TerrainLifeCycleStep::kTreeRefreshPrototypes);
    m_TreeDatabase.RefreshPrototypes();
    Report(TerrainLifeCycleStep::kNotifyFlushRenderData);
    NotifyUsers(kTerrainChangedFlushRenderData);
    Report(TerrainLifeCycleStep::kHeightmapAwake);
    // The test fault makes the terrain a tenth taller, 600 becoming 660. It is applied before the
    // rebuild below, so the physics height field is built from the changed size.
    if (TestFaultTakesEffect(kTestFaultTerrainHeightsTaller))
    {
        const Vector3f size = m_Heightmap.GetSize();
        m_Heightmap.SetSize(Vector3f(size.x, size.y * 1.1f, size.z));
    }
    // Comes last, after the users were told to flush their render data.
    m_Heightmap.RebuildPhysics();
}

void TerrainData::AwakeOnLoadingThread()
{
    NamedObject::AwakeOnLoadingThread();
    Report(TerrainLifeCycleStep::kSplatAwakeOnLoadingThread);
    m_SplatDatabase.RecalculateBasemapThreaded();
    m_DetailDatabase.AwakeOnLoadingThread();
}

void TerrainData::SetPatchBoundsMultiplier(const Vector3f& multiplier)
{
    // Stored before the users are told, so a handler that asks for the multiplier gets the new
    // one.
    m_PatchBoundsMultiplier = multiplier;
    NotifyUsers(kTerrainChangedHeightmap);
}

void TerrainData::SetTreePrototypes(const TreePrototype* prototypes, size_t count) { m_TreeDatabase.SetTreePrototypes(prototypes, count); }

void TerrainData::SetTreeInstances(const TreeInstance* instances, size_t count)
{
    // Replaces the whole list with a copy of the caller's range; a count of 0 empties it. The
    // update below then works on the new list.
    m_TreeDatabase.GetInstances().assign(instances, instances + count);
    m_TreeDatabase.UpdateTreeInstances();
}

namespace
{
// Maps null to 0, which the three user methods below treat like any other ID.
InstanceID IDOf(const GameObject* gameObject) { return gameObject != nullptr ? gameObject->GetInstanceID() : 0; }
} // namespace

// A binary search, correct only while m_Users stays ascending; AddUser and RemoveUser keep it so.
bool TerrainData::HasUser(const GameObject* gameObject) const
{
    const InstanceID id = IDOf(gameObject);
    auto found = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    return found != m_Users.end() && *found == id;
}

// lower_bound gives both the duplicate test and the place to insert. With {10, 30}, adding 20
// finds the place of 30 and gives {10, 20, 30}; adding 20 again changes nothing.
void TerrainData::AddUser(GameObject* gameObject)
{
    const InstanceID id = IDOf(gameObject);
    auto found = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (found == m_Users.end() || *found != id)
        m_Users.insert(found, id);
}

// Erasing keeps the order of the rest; an ID that is not in the list is ignored.
void TerrainData::RemoveUser(GameObject* gameObject)
{
    const InstanceID id = IDOf(gameObject);
    auto found = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (found != m_Users.end() && *found == id)
        m_Users.erase(found);
}

// As the walk is over a copy, a user removed by an earlier handler is still told if its ID
// resolves, and one added meanwhile is not told in this round.
void TerrainData::NotifyUsers(TerrainChangedFlags flags)
{
    // A handler may change the list: walk a copy. The user's Terrain hears first, then the
    // message reaches every component of the user.
    dynamic_array<InstanceID> users(m_Users, kMemTempAlloc);
    const MessageData data{&pseudo_types::kInt, static_cast<intptr_t>(flags), 0};
    for (InstanceID id : users)
        if (GameObject* gameObject = PPtr<GameObject>::FromInstanceID(id).Get())
        {
            // Null until SetTerrainUserCalls has installed the calls; the message below is sent
            // regardless.
            if (s_UserCalls.terrainChanged != nullptr)
                s_UserCalls.terrainChanged(*gameObject, flags);
            gameObject->SendMessage(kOnTerrainChangedMessage, data);
        }
}

// The tree index goes only to the installed call. The message carries just the flag, so its
// receivers learn that trees changed but not which one.
void TerrainData::NotifyUsersTreeChanged(int32_t treeIndex)
{
    dynamic_array<InstanceID> users(m_Users, kMemTempAlloc);
    const MessageData data{&pseudo_types::kInt, static_cast<intptr_t>(kTerrainChangedTreeInstances), 0};
    for (InstanceID id : users)
        if (GameObject* gameObject = PPtr<GameObject>::FromInstanceID(id).Get())
        {
            if (s_UserCalls.treeInstanceChanged != nullptr)
                s_UserCalls.treeInstanceChanged(*gameObject, treeIndex);
            gameObject->SendMessage(kOnTerrainChangedMessage, data);
        }
}

// Names NamedObject's type record as the base and hands over the two class hooks, through which
// the quit sweep is registered and removed.
void RegisterClass_TerrainData()
{
    RegisterClass<TerrainData>({.className = "TerrainData",
                                .module = "Terrain",
                                .classID = 156,
                                .base = &NamedObject::s_TypeRecord,
                                .initializeClass = &TerrainData::InitializeClass,
                                .cleanupClass = &TerrainData::CleanupClass});
}
MORIX_REGISTER_MODULE_CLASS(Terrain, TerrainData);
} // namespace morix
