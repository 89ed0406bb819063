/*
 * Keeps one networked object's identity, owner and per-player bits, and moves the view in and out
 * of the manager's lists as it loads, is enabled, is disabled and dies. Loading links the view
 * first and then, outside play mode, gives an active object a scene view ID through SetViewID,
 * which also derives the owner and sizes the scope set. The scope and initial-state sets are
 * indexed by a player's scope slot, not by player index, so SetScope translates one into the other
 * before it writes a bit. Teardown unlinks through the stored manager pointer, which must
 * therefore stay valid as long as the view is linked.
 */
#include "Runtime/LegacyNetworking/NetworkView.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"

namespace morix
{
namespace
{
// The stored view ID: number and type only; the level prefix comes from the loading level.
struct StoredViewID
{
    static constexpr const char* kTypeName = "NetworkViewID";
    // A reference, so a reading transfer writes straight into the view's own ID and nothing has to
    // be copied back.
    NetworkViewID& id;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id.m_ID, "m_ID");
        transfer.Transfer(id.m_Type, "m_Type");
    }
};

void NoClassCleanup() {}

// The owner field's unassigned form with the address word cleared.
SystemAddress UnownedAddress()
{
    SystemAddress address;
    // Only the address word changes; the port keeps its default value.
    address.binaryAddress = 0;
    return address;
}
} // namespace

NetworkView::NetworkView(MemoryLabel label)
    : Behaviour(label)
    , m_Owner(UnownedAddress())
    , m_LastSentState(kMemDynamicArray)
    , m_LastReceivedState(kMemDynamicArray)
    , m_InitialStateSent(kMemDynamicArray)
    , m_Scope(kMemDynamicArray)
{
}

NetworkView::~NetworkView()
{
    // A view deleted without its pre-destroy step must not stay in a manager's lists.
    if (m_Manager != nullptr)
        m_Manager->UnlinkView(this);
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    // The group is not among the transferred fields, so a newly constructed view that is then
    // loaded is in group 0 until SetGroup is called.
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Observed, "m_Observed");
    StoredViewID stored{m_ViewID};
    transfer.Transfer(stored, "m_ViewID", kMetaFlagDimension);
}

// Before the view is linked this falls back to the global manager, so callers must still handle
// null.
NetworkManager* NetworkView::Manager() const { return m_Manager != nullptr ? m_Manager : GetNetworkManagerIfPresent(); }

void NetworkView::CleanupBeforeDestroy()
{
    if (m_Manager != nullptr)
        m_Manager->UnlinkView(this);
    // With the pointer cleared, neither the destructor nor a later RemoveFromManager unlinks the
    // view a second time.
    m_Manager = nullptr;
    Behaviour::CleanupBeforeDestroy();
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    NetworkManager* manager = Manager();
    if (manager == nullptr)
        return;
    manager->LinkAll(this);
    if (m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy() && !IsPlayModeActive())
    {
        if (m_ViewID == NetworkViewID::Unassigned())
        {
            if (manager->GetDebugLevel() > 0)
                MORIX_LOG_INFO("Allocating scene view ID to new object");
            SetViewID(manager->NextSceneViewID());
        }
        else
        {
            SetViewID(manager->RepairSceneViewID(this, m_ViewID));
        }
    }
    // Runs after the ID was assigned or repaired, because SetViewID replaces the whole ID and
    // would discard a prefix set earlier. Writing the field directly leaves the owner and scope
    // set as they are.
    if ((static_cast<uint32_t>(awakeMode) & 1u) != 0 && m_ViewID.m_Type == 1)
        m_ViewID.SetLevelPrefix(static_cast<uint32_t>(manager->GetLevelPrefix()));
}

void NetworkView::Reset()
{
    Behaviour::Reset();
    if (GetObserved() != nullptr)
        return;
    // Without a game object or a Transform the observed reference becomes null.
    Component* transform = m_GameObject != nullptr ? m_GameObject->FindComponentOfType(Transform::GetStaticTypeRecord()) : nullptr;
    SetObserved(transform);
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = Manager())
    {
        // Modes 1 and 2 both go to the synced list. The mode is read only at this moment, so a
        // later change takes effect once the view is removed and added again.
        if (m_StateSynchronization != 0)
            manager->LinkSynced(this);
        else
            manager->LinkOther(this);
    }
}

void NetworkView::RemoveFromManager()
{
    // Uses the stored pointer rather than Manager(), so a view that was never linked does not
    // reach the global manager.
    if (m_Manager != nullptr)
        m_Manager->UnlinkListed(this);
}

void NetworkView::SetGroup(int32_t group)
{
    // The cast folds both bounds into one test: -1 becomes 4294967295 and is refused like 32.
    if (static_cast<uint32_t>(group) > 31u)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

Component* NetworkView::GetObserved() const { return m_Observed; }

void NetworkView::SetObserved(Component* component) { m_Observed = PPtr<Component>(component); }

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetLogFull(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToText().c_str(), id.ToText().c_str());
    NetworkManager* manager = Manager();
    // The owner follows from the new ID: this peer's own address if it allocated the ID, the
    // allocating player's address on a server, and otherwise a cleared address word, as a client
    // cannot look up other players here.
    if (manager != nullptr && manager->OwnsViewID(id))
        m_Owner = manager->GetOwnInternalAddress();
    else if (manager != nullptr && manager->IsServer())
        m_Owner = manager->AddressFromPlayerIndex(manager->ViewIDOwner(id));
    else
        m_Owner.binaryAddress = 0;
    const size_t slots = manager != nullptr ? static_cast<size_t>(manager->GetScopeSlotCount()) : 0;
    // Added slots start in scope, so an empty set with 3 manager slots becomes 1, 1, 1. With no
    // slots or no manager the storage is freed.
    if (slots == 0)
        m_Scope.ReleaseStorage();
    else
        m_Scope.resize_initialized(slots, 1u);
    m_ViewID = id;
}

bool NetworkView::SetScope(NetworkPlayer player, bool inScope)
{
    NetworkManager* manager = Manager();
    const NetworkPlayerRecord* record = manager != nullptr ? manager->FindPlayer(player) : nullptr;
    // A player can be known and still have no scope slot (-1); both cases are refused before any
    // bit is touched.
    if (record == nullptr || record->scopeIndex == -1)
    {
        NetLogError(this, "Player index %d not found when setting scope in network view %s", player, m_ViewID.ToText().c_str());
        return false;
    }
    SetScopeBit(record->scopeIndex, inScope);
    return true;
}

void NetworkView::ForgetPlayers()
{
    // Every slot now reads as not yet sent. The scope set is left alone.
    m_InitialStateSent.ReleaseStorage();
    m_Owner.binaryAddress = 0;
}

void NetworkView::SetScopeBit(int32_t slot, bool inScope)
{
    if (slot < 0)
        return;
    const char* state = inScope ? "in" : "out of";
    if (static_cast<size_t>(slot) < m_Scope.size())
    {
        m_Scope[static_cast<size_t>(slot)] = inScope ? 1u : 0u;
        NetLogInfo(this, "Scope index %d is now %s scope for %s", slot, state, m_ViewID.ToText().c_str());
        return;
    }
    // Grows the set just far enough to hold the slot: size 2 and slot 4 give size 5.
    m_Scope.resize(static_cast<size_t>(slot) + 1);
    m_Scope[static_cast<size_t>(slot)] = inScope ? 1u : 0u;
    NetLogInfo(this, "New scope index %d is now %s scope for %s", slot, state, m_ViewID.ToText().c_str());
}

void NetworkView::SetInitialStateSentBit(int32_t slot, bool sent)
{
    if (slot < 0)
        return;
    if (static_cast<size_t>(slot) < m_InitialStateSent.size())
    {
        m_InitialStateSent[static_cast<size_t>(slot)] = sent ? 1u : 0u;
        NetLogInfo(this, "Initial state being sent to index %d", slot);
        return;
    }
    // A slot past the end already reads as clear, so clearing it needs no storage.
    if (!sent)
        return;
    m_InitialStateSent.resize(static_cast<size_t>(slot) + 1);
    m_InitialStateSent[static_cast<size_t>(slot)] = 1u;
}

MORIX_IMPLEMENT_TYPE_RECORD(NetworkView);
MORIX_IMPLEMENT_OBJECT_TRANSFER(NetworkView);

void RegisterClass_NetworkView()
{
    // Class initialisation installs the script RPC hook, through which RPC method names reach the
    // managers' peers.
    RegisterClass<NetworkView>({.className = "NetworkView",
                                .classID = 148,
                                .base = &Behaviour::s_TypeRecord,
                                .initializeClass = &InstallScriptRPCHook,
                                .cleanupClass = &NoClassCleanup});
}
MORIX_REGISTER_CORE_CLASS(NetworkView);
} // namespace morix
