#pragma once
// NetworkView (class 148): makes its game object take part in legacy networking. It carries the
// object's view ID, its group (0 to 31), the state-synchronisation mode (0 off, 1 reliable
// delta-compressed, 2 unreliable), the observed component whose state travels, the address of
// the peer that owns the object and, per scope slot, whether that player has the view in scope
// and has had its initial state. The manager lists it (allViews from awake to pre-destroy;
// syncedViews or otherViews while enabled, chosen by the mode at the moment of adding) and runs
// the state passes that read the buffers kept here. Script calls go out through the view and
// every arriving one is handled by it first (NetworkViewCalls.cpp).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/LegacyNetworking/NetworkPlayerRecord.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class NetworkManager;

class NetworkView : public Behaviour
{
public:
    explicit NetworkView(MemoryLabel label);
    ~NetworkView() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Unlinks from allViews, then from syncedViews or otherViews.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Keeps an observed reference that resolves, else observes the Transform.
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    // Plain field access: the view keeps its list until it is added again.
    void SetStateSynchronization(int32_t synchronization) { m_StateSynchronization = synchronization; }
    int32_t GetGroup() const { return m_Group; }
    // Refuses values outside 0..31 with an error, the old group kept.
    void SetGroup(int32_t group);
    // Null when the reference resolves to nothing.
    Component* GetObserved() const;
    void SetObserved(Component* component);

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Sets the owner and sizes the scope set to the manager's slots, then stores the ID.
    void SetViewID(const NetworkViewID& id);
    // False (with an error) when the player is not connected.
    bool SetScope(NetworkPlayer player, bool inScope);
    const SystemAddress& GetOwnerAddress() const { return m_Owner; }
    // What a disconnect clears: the initial-state bits and the owner's address word.
    void ForgetPlayers();
    void SetScopeBit(int32_t slot, bool inScope);
    void SetInitialStateSentBit(int32_t slot, bool sent);
    // Slots beyond the sets read as clear.
    bool GetScopeBit(int32_t slot) const { return GetBit(m_Scope, slot); }
    bool GetInitialStateSentBit(int32_t slot) const { return GetBit(m_InitialStateSent, slot); }
    int32_t GetScopeBitCount() const { return static_cast<int32_t>(m_Scope.size()); }

    // The state passes' buffers and flag.
    dynamic_array<uint8_t>& GetLastSentState() { return m_LastSentState; }
    dynamic_array<uint8_t>& GetLastReceivedState() { return m_LastReceivedState; }
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }
    void SetReceivedInitialState(bool received) { m_InitialStateReceived = received; }

    // Script calls. By mode (its low 3 bits): packed from the managed arguments against the
    // method on the game object's scripts, run here first for mode "all", then dispatched.
    // Refused with a logged line when disconnected, in a disabled group or on bad arguments.
    void RPCCall(const char* name, RPCMode mode, MonoArray* arguments);
    // To one player; a client sends a call for a player it does not know to the server to pass
    // on, a server refuses it.
    void RPCCallSpecificTarget(const char* name, NetworkPlayer target, MonoArray* arguments);
    // The handler every script method name is registered under: relays a one-player call the
    // server is to pass on, else finds the view by ID, forwards as the server does and runs
    // the method on the view's game object.
    static void HandleScriptRPC(RPCParameters* call);

    // The manager whose lists hold the view (the global one at the time of linking), or null.
    NetworkManager* GetLinkedManager() const { return m_Manager; }
    void SetLinkedManager(NetworkManager* manager) { m_Manager = manager; }

private:
    static bool GetBit(const dynamic_array<uint8_t>& bits, int32_t slot)
    {
        return slot >= 0 && static_cast<size_t>(slot) < bits.size() && bits[static_cast<size_t>(slot)] != 0;
    }
    NetworkManager* Manager() const;
    bool MayStartRPC(const NetworkManager* manager, const char* name) const;

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    SystemAddress m_Owner;
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = 1;
    dynamic_array<uint8_t> m_LastSentState;
    dynamic_array<uint8_t> m_LastReceivedState;
    // One byte a slot keeps the growable sets simple; a game has a handful of players.
    dynamic_array<uint8_t> m_InitialStateSent;
    dynamic_array<uint8_t> m_Scope;
    bool m_InitialStateReceived = false;
    NetworkManager* m_Manager = nullptr;
};

// Main thread, before type indices are assigned.
void RegisterClass_NetworkView();
// The scripting runtime's hook for each method name with the RPC attribute: the name is kept
// and registered with every manager's peer under the view's handler. Registering twice is
// harmless.
void RegisterScriptRPCName(const char* name);
// A new manager registers every name reported so far.
void RegisterScriptRPCNames(NetworkManager& manager);
// Installed by the class's initialisation.
void InstallScriptRPCHook();
} // namespace morix
