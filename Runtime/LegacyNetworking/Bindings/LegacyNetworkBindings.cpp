// The calls of Network, NetworkPlayer, NetworkViewID and NetworkMessageInfo, and the tables of
// both registrars. Without a network manager every getter answers a neutral value (the
// manager's look-up has logged) and every setter or operation does nothing.
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindingFunctions.h"
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
// The length comes from the String itself, not from a search for a terminator, so the managed
// string has exactly size() bytes of text behind it.
MonoString* ManagedNetworkText(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.size())); }

// Shared body of the getters that answer a number or flag. The caller names Result, since it can't
// be deduced, and the lambda's own answer is cast to it: a bool becomes a NetBool of 0 or 1, an
// enum an int32_t. With no manager the answer is Result{}, which is 0 for the number types used
// here.
template<class Result, class Read>
Result ReadManager(Read read)
{
    // Looked up on each call and not kept, so no entry function holds a manager pointer from one
    // script call to the next.
    NetworkManager* manager = GetNetworkManager();
    return manager != nullptr ? static_cast<Result>(read(*manager)) : Result{};
}

// Counterpart of ReadManager for calls without an answer. The callable runs before this returns,
// or not at all, so callers may capture their parameters and local Strings by reference.
template<class Write>
void WriteManager(Write write)
{
    if (NetworkManager* manager = GetNetworkManager())
        write(*manager);
}

// Takes a plain function pointer, so only lambdas without captures fit. A getter that needs an
// argument, such as a player index, has to do its own manager look-up, as
// NetworkPlayer_Internal_GetIPAddress does.
MonoString* ReadManagerText(String (*read)(NetworkManager&))
{
    // With no manager the script still gets a string made from an empty String, not a null picked
    // here.
    NetworkManager* manager = GetNetworkManager();
    return ManagedNetworkText(manager != nullptr ? read(*manager) : String(kMemString));
}

// An address field set from text through the peer layer's parser, which leaves it as it was
// for text that names no host.
void ParseAddressText(SystemAddress& address, const String& text, const char* what)
{
    // A refused text is only logged. Nothing is returned or thrown to the script, which finds the
    // earlier address when it reads the property back.
    if (!address.SetBinaryAddress(text.c_str()))
        MORIX_LOG_ERROR("Cannot use '%s' as the %s address.", text.c_str(), what);
}
} // namespace

// MorixEngine.Network: properties.
NetBool Network_get_isMessageQueueRunning()
{
    return ReadManager<NetBool>([](NetworkManager& m) { return m.messageQueueRunning; });
}
void Network_set_isMessageQueueRunning(NetBool value)
{
    // Comparing with 0 folds every non-zero byte to true, so a byte of 2 is stored as true and
    // read back as 1.
    WriteManager([&](NetworkManager& m) { m.messageQueueRunning = value != 0; });
}
float Network_get_sendRate()
{
    return ReadManager<float>([](NetworkManager& m) { return m.sendRate; });
}
void Network_set_sendRate(float value)
{
    WriteManager([&](NetworkManager& m) { m.sendRate = value; });
}
int32_t Network_get_minimumAllocatableViewIDs()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetMinimumAllocatableViewIDs(); });
}
void Network_set_minimumAllocatableViewIDs(int32_t value)
{
    WriteManager([&](NetworkManager& m) { m.SetMinimumAllocatableViewIDs(value); });
}
int32_t Network_get_proxyPort()
{
    // The port is held in 16 bits and widened for the script, whose type for it is a signed int.
    return ReadManager<int32_t>([](NetworkManager& m) { return m.proxyAddress.port; });
}
void Network_set_proxyPort(int32_t value)
{
    // The cast keeps the low 16 bits of the script's int: 8080 stays 8080, while 65616 becomes 80
    // and -1 becomes 65535. The address part of proxyAddress is not touched here.
    WriteManager([&](NetworkManager& m) { m.proxyAddress.port = static_cast<uint16_t>(value); });
}
NetBool Network_get_useProxy()
{
    return ReadManager<NetBool>([](NetworkManager& m) { return m.useProxy; });
}
void Network_set_useProxy(NetBool value)
{
    WriteManager([&](NetworkManager& m) { m.useProxy = value != 0; });
}
int32_t Network_get_logLevel()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetDebugLevel(); });
}
void Network_set_logLevel(int32_t value)
{
    WriteManager([&](NetworkManager& m) { m.SetDebugLevel(value); });
}
NetBool Network_get_useNat()
{
    return ReadManager<NetBool>([](NetworkManager& m) { return m.GetUseNat(); });
}
void Network_set_useNat(NetBool value)
{
    WriteManager([&](NetworkManager& m) { m.SetUseNat(value != 0); });
}
int32_t Network_get_natFacilitatorPort()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetFacilitatorPort(); });
}
void Network_set_natFacilitatorPort(int32_t value)
{
    // Narrowed to 16 bits in the same way as the proxy port.
    WriteManager([&](NetworkManager& m) { m.SetFacilitatorPort(static_cast<uint16_t>(value)); });
}
MonoString* Network_get_natFacilitatorIP()
{
    return ReadManagerText([](NetworkManager& m) { return m.GetFacilitatorIP(); });
}
void Network_set_natFacilitatorIP(MonoString* value)
{
    // The managed string is turned into a native String before the manager is looked up. The
    // lambda refers to this local, which outlives the call to WriteManager. The other text setters
    // follow the same pattern.
    const String text = ConvertManagedStringArgument(value);
    WriteManager([&](NetworkManager& m) { m.SetFacilitatorIP(text); });
}
MonoString* Network_get_connectionTesterIP()
{
    return ReadManagerText([](NetworkManager& m) { return m.GetConnectionTesterIP(); });
}
void Network_set_connectionTesterIP(MonoString* value)
{
    const String text = ConvertManagedStringArgument(value);
    WriteManager([&](NetworkManager& m) { m.SetConnectionTesterIP(text); });
}
int32_t Network_get_connectionTesterPort()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetConnectionTesterPort(); });
}
void Network_set_connectionTesterPort(int32_t value)
{
    WriteManager([&](NetworkManager& m) { m.SetConnectionTesterPort(static_cast<uint16_t>(value)); });
}
MonoString* Network_get_proxyIP()
{
    // AddressText's result is a temporary, so its characters are copied into a String with the
    // kMemString label before the expression ends. Returning c_str() itself would leave a pointer
    // to freed text.
    return ReadManagerText([](NetworkManager& m) { return String(AddressText(m.proxyAddress, false).c_str(), kMemString); });
}
void Network_set_proxyIP(MonoString* value)
{
    const String text = ConvertManagedStringArgument(value);
    // Goes through ParseAddressText, not a plain assignment, because the field is a binary
    // address. A text the parser refuses, say "nohost", logs "Cannot use 'nohost' as the proxy
    // server address."
    WriteManager([&](NetworkManager& m) { ParseAddressText(m.proxyAddress, text, "proxy server"); });
}
MonoString* Network_get_proxyPassword()
{
    return ReadManagerText([](NetworkManager& m) { return m.proxyPassword; });
}
void Network_set_proxyPassword(MonoString* value)
{
    const String text = ConvertManagedStringArgument(value);
    WriteManager([&](NetworkManager& m) { m.proxyPassword = text; });
}
MonoString* Network_get_incomingPassword()
{
    return ReadManagerText([](NetworkManager& m) { return m.GetIncomingPassword(); });
}
void Network_set_incomingPassword(MonoString* value)
{
    const String text = ConvertManagedStringArgument(value);
    WriteManager([&](NetworkManager& m) { m.SetIncomingPassword(text); });
}
int32_t Network_get_maxConnections()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetMaxConnections(); });
}
void Network_set_maxConnections(int32_t value)
{
    WriteManager([&](NetworkManager& m) { m.SetMaxConnections(value); });
}
NetBool Network_get_isClient()
{
    return ReadManager<NetBool>([](NetworkManager& m) { return m.IsClient(); });
}
NetBool Network_get_isServer()
{
    return ReadManager<NetBool>([](NetworkManager& m) { return m.IsServer(); });
}
int32_t Network_get_peerType()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetPeerType(); });
}

// Builds a managed NetworkPlayer array from the manager's player indices. With no manager the list
// stays empty and the array has length 0, so scripts can loop over it without a null check unless
// the array itself could not be made.
MonoArray* Network_get_connections()
{
    // Temporary memory is enough: the indices are copied into the managed array before this
    // function returns.
    dynamic_array<int32_t> indices(kMemTempAlloc);
    if (NetworkManager* manager = GetNetworkManager())
        manager->GetPlayerIndices(indices);
    // The element size is that of an int32_t, not of a pointer, because a managed NetworkPlayer is
    // a struct stored inline as its index. The two layouts have to agree, or the elements would be
    // written at wrong offsets.
    MonoArray* players = NewManagedArray(GetEngineClass(kEngineClassNetworkPlayer), sizeof(int32_t), indices.size());
    // The null test sits in the loop condition, so a failed allocation skips the fill and null is
    // returned. The elements are plain integers and not object references, so they can be written
    // directly at their address.
    for (size_t i = 0; players != nullptr && i < indices.size(); ++i)
        *static_cast<int32_t*>(ManagedArrayElementAddress(players, static_cast<int32_t>(i), sizeof(int32_t))) = indices[i];
    return players;
}

// MorixEngine.Network: methods.
int32_t Network_InitializeServer(int32_t connections, int32_t listenPort, NetBool useNat)
{
    // The manager's result is cast to an int for the script. Without a manager the answer is 0,
    // like that of the other calls that go through ReadManager.
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.InitializeServer(connections, listenPort, useNat != 0); });
}
int32_t Network_Internal_InitializeServerDeprecated(int32_t connections, int32_t listenPort)
{
    // The form without a NAT parameter: it runs the same InitializeServer with NAT off.
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.InitializeServer(connections, listenPort, false); });
}
void Network_InitializeSecurity()
{
    WriteManager([](NetworkManager& m) { m.InitializeSecurity(); });
}
int32_t Network_Internal_ConnectToSingleIP(MonoString* ip, int32_t remotePort, int32_t localPort, MonoString* password)
{
    // Both texts become native Strings first, since the lambda below refers to them and the
    // manager works with String, not MonoString.
    const String address = ConvertManagedStringArgument(ip);
    const String text = ConvertManagedStringArgument(password);
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.ConnectToSingleIP(address, remotePort, localPort, text); });
}
int32_t Network_Internal_ConnectToIPs(MonoArray* ips, int32_t remotePort, int32_t localPort, MonoString* password)
{
    // A null array is an empty list and a null element an empty text, as a null string is.
    dynamic_array<String> addresses(kMemTempAlloc);
    const int32_t count = ManagedArrayLength(ips);
    // The order is kept, so addresses[i] is the text of element i and the manager receives as many
    // entries as the script passed. Elements come back as plain objects and are cast to strings,
    // which relies on the managed signature being a string array.
    for (int32_t i = 0; i < count; ++i)
        addresses.push_back(ConvertManagedStringArgument(reinterpret_cast<MonoString*>(ManagedArrayObjectElement(ips, i))));
    const String text = ConvertManagedStringArgument(password);
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.ConnectToIPs(addresses, remotePort, localPort, text); });
}
int32_t Network_Internal_ConnectToGuid(MonoString* guid, MonoString* password)
{
    // A text that is no unsigned decimal number leaves the GUID 0.
    RakNetGUID target;
    // Set before the parse, so that target.g has a defined value even when FromString writes
    // nothing to it.
    target.g = 0;
    // The converted String is a temporary that lives until the end of this statement, long enough
    // for FromString to read its characters. The parsed number is then kept in target, which needs
    // no text.
    target.FromString(ConvertManagedStringArgument(guid).c_str());
    const String text = ConvertManagedStringArgument(password);
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.ConnectToGuid(target.g, 0xFFFF, 0, text); });
}
void Network_Disconnect(int32_t timeout)
{
    WriteManager([&](NetworkManager& m) { m.Disconnect(static_cast<uint32_t>(timeout), true); });
}
void Network_INTERNAL_CALL_CloseConnection(const NetworkPlayer* target, NetBool sendNotification)
{
    // Structs reach the INTERNAL_CALL entries by pointer. The pointer is followed inside the
    // callable, so it is not read when there is no manager.
    WriteManager([&](NetworkManager& m) { m.CloseConnection(*target, sendNotification != 0); });
}
int32_t Network_Internal_GetPlayer()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetPlayerIndex(); });
}
void Network_Internal_AllocateViewID(NetworkViewID* viewID)
{
    // The result goes through the out parameter, which is written on both paths. Without a manager
    // the script receives the unassigned ID and not whatever its variable held before.
    NetworkManager* manager = GetNetworkManager();
    *viewID = manager != nullptr ? manager->AllocateViewID() : NetworkViewID::Unassigned();
}
void Network_INTERNAL_CALL_Internal_RemoveRPCs(const NetworkPlayer* player, const NetworkViewID* viewID, uint32_t channelMask)
{
    // The player, the view ID and the channel mask are handed on together and unchanged; how they
    // combine into a filter is up to the manager's RemoveRPCs.
    WriteManager([&](NetworkManager& m) { m.RemoveRPCs(*player, *viewID, channelMask); });
}
void Network_SetLevelPrefix(int32_t prefix)
{
    WriteManager([&](NetworkManager& m) { m.SetLevelPrefix(prefix); });
}
int32_t Network_INTERNAL_CALL_GetLastPing(const NetworkPlayer* player)
{
    // A result of 0 can also mean that there is no manager, so it is not by itself proof of a
    // measured ping.
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.GetLastPing(*player); });
}
int32_t Network_INTERNAL_CALL_GetAveragePing(const NetworkPlayer* player)
{
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.GetAveragePing(*player); });
}
void Network_INTERNAL_CALL_SetReceivingEnabled(const NetworkPlayer* player, int32_t group, NetBool enabled)
{
    WriteManager([&](NetworkManager& m) { m.SetReceivingEnabled(*player, group, enabled != 0); });
}
void Network_Internal_SetSendingGlobal(int32_t group, NetBool enabled)
{
    // Takes no player, unlike the specific form below, which hands the same group and flag to
    // SetSendingEnabled for one player.
    WriteManager([&](NetworkManager& m) { m.SetSendingGlobal(group, enabled != 0); });
}
void Network_INTERNAL_CALL_Internal_SetSendingSpecific(const NetworkPlayer* player, int32_t group, NetBool enabled)
{
    WriteManager([&](NetworkManager& m) { m.SetSendingEnabled(*player, group, enabled != 0); });
}
// The milliseconds become a double before the division, so the fraction survives: 1500 ms gives
// 1.5 seconds. The time comes from a free function and is therefore available without a manager.
void Network_Internal_GetTime(double* time) { *time = static_cast<double>(GetNetworkTimeMS()) / 1000.0; }
int32_t Network_TestConnection(NetBool forceTest)
{
    // This call and the NAT variant below share TestConnection and differ only in its first
    // argument, false here and true there.
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.TestConnection(false, forceTest != 0); });
}
int32_t Network_TestConnectionNAT(NetBool forceTest)
{
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.TestConnection(true, forceTest != 0); });
}
// Asks a free function and not the manager, so the answer does not depend on one being present.
NetBool Network_HavePublicAddress() { return HavePublicAddress() ? 1 : 0; }

// MorixEngine.NetworkPlayer
MonoString* NetworkPlayer_Internal_GetIPAddress(int32_t index)
{
    // Looked up here because ReadManagerText takes a function pointer, which could not carry the
    // index.
    NetworkManager* manager = GetNetworkManager();
    return ManagedNetworkText(manager != nullptr ? manager->PlayerAddressText(index) : String(kMemString));
}
int32_t NetworkPlayer_Internal_GetPort(int32_t index)
{
    return ReadManager<int32_t>([&](NetworkManager& m) { return m.GetPlayerPort(index); });
}
MonoString* NetworkPlayer_Internal_GetGUID(int32_t index)
{
    NetworkManager* manager = GetNetworkManager();
    // The fallback is "0" and not an empty text, so a GUID still reads as a decimal number. Passed
    // to Network_Internal_ConnectToGuid, it parses to the same 0 that the target starts with
    // there.
    return ManagedNetworkText(manager != nullptr ? manager->PlayerGUIDText(index) : String("0", kMemString));
}
MonoString* NetworkPlayer_Internal_GetExternalIP()
{
    return ReadManagerText([](NetworkManager& m) { return m.GetExternalAddressText(); });
}
int32_t NetworkPlayer_Internal_GetExternalPort()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetExternalPort(); });
}
// Needs no manager, unlike the local port and local GUID below, which come from the manager's own
// state.
MonoString* NetworkPlayer_Internal_GetLocalIP() { return ManagedNetworkText(GetLocalIP()); }
int32_t NetworkPlayer_Internal_GetLocalPort()
{
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetInternalPort(); });
}
MonoString* NetworkPlayer_Internal_GetLocalGUID()
{
    return ReadManagerText([](NetworkManager& m) { return m.GetLocalGUIDText(); });
}
int32_t NetworkPlayer_Internal_GetPlayerIndex()
{
    // Gives the same answer as Network_Internal_GetPlayer; both managed classes have an entry for
    // it.
    return ReadManager<int32_t>([](NetworkManager& m) { return m.GetPlayerIndex(); });
}

// MorixEngine.NetworkViewID
void NetworkViewID_INTERNAL_get_unassigned(NetworkViewID* result) { *result = NetworkViewID::Unassigned(); }
NetBool NetworkViewID_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* viewID)
{
    // Without a manager the answer is 0, so no view counts as the caller's own.
    return ReadManager<NetBool>([&](NetworkManager& m) { return m.OwnsViewID(*viewID); });
}
void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* viewID, NetworkPlayer* player)
{
    // Handled by hand because the answer is a struct written through a pointer, and its fallback
    // is the named kNoNetworkPlayer and not a value-initialised one. The out parameter is written
    // on both paths.
    NetworkManager* manager = GetNetworkManager();
    *player = manager != nullptr ? manager->ViewIDOwner(*viewID) : kNoNetworkPlayer;
}
NetBool NetworkViewID_INTERNAL_CALL_Internal_Compare(const NetworkViewID* first, const NetworkViewID* second)
{
    // Compares the two IDs by value and needs no manager.
    return *first == *second ? 1 : 0;
}
MonoString* NetworkViewID_INTERNAL_CALL_Internal_GetString(const NetworkViewID* viewID) { return ManagedNetworkText(viewID->ToText()); }

// MorixEngine.NetworkMessageInfo
MonoObject* NetworkMessageInfo_NullNetworkView() { return nullptr; }

namespace
{
// clang-format off
#define MORIX_NETWORK_CALL(Class, member, Return, Parameters) "MorixEngine." #Class "::" #member,
// Each row of the .inc file becomes one string, as adjacent literals join: a row for Network and
// get_sendRate gives "MorixEngine.Network::get_sendRate". The closing null is the entry that
// kNetworkEntryCount leaves out.
const char* const kNetworkNames[] = {
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.inc"
    nullptr};
#undef MORIX_NETWORK_CALL
// The same rows are expanded a second time, now to addresses: Network and get_sendRate are pasted
// into &Network_get_sendRate. A row without a function of exactly that name therefore fails to
// build.
#define MORIX_NETWORK_CALL(Class, member, Return, Parameters) reinterpret_cast<const void*>(&Class##_##member),
// Index i here belongs to index i of kNetworkNames. Both arrays come from one list, so adding,
// removing or moving a row changes them together and the pairing holds.
const void* const kNetworkFunctions[] = {
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.inc"
    nullptr};
#undef MORIX_NETWORK_CALL
// clang-format on

constexpr size_t kNetworkEntryCount = sizeof(kNetworkNames) / sizeof(kNetworkNames[0]) - 1;
// Both arrays hold pointers of one size, so equal byte sizes mean equal lengths, the closing null
// included.
static_assert(sizeof(kNetworkFunctions) == sizeof(kNetworkNames), "one function for each name");
// Adding or removing a row needs the same change to kLegacyNetworkCallCount. With 109 rows the
// array has 110 elements, and the count leaves out the last one.
static_assert(kNetworkEntryCount == kLegacyNetworkCallCount, "the seven classes' internal calls");
} // namespace

// Hands out the static table itself, so the caller has nothing to free. The count excludes the
// closing null.
const char* const* GetLegacyNetworkBindingNames(size_t& count)
{
    count = kNetworkEntryCount;
    return kNetworkNames;
}

// Has no count of its own: the one from GetLegacyNetworkBindingNames holds for this table too.
const void* const* GetLegacyNetworkBindingFunctions() { return kNetworkFunctions; }

void RegisterLegacyNetworkInternalCalls() { RegisterInternalCallTable(kNetworkNames, kNetworkFunctions); }

// Although it is named for BitStream, this registrar installs the calls of all seven classes in
// the table.
MORIX_CORE_BINDING_BODY(BitStream, RegisterLegacyNetworkInternalCalls);
} // namespace morix
