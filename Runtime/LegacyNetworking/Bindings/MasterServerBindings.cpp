// The calls of MorixEngine.MasterServer over the one master server interface (slot 14); without
// it every getter answers a neutral value and every operation does nothing.
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindingFunctions.h"

#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
// Passes the length explicitly, so the text is not cut by a search for a terminator.
MonoString* MasterText(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.size())); }

// Shared body of the number and flag getters. The lambda's answer is cast to the Result named by
// the caller; without an interface it is Result{}, which is 0 or false here.
template<class Result, class Read>
Result ReadMaster(Read read)
{
    MasterServerInterface* master = GetMasterServerInterfaceIfPresent();
    return master != nullptr ? static_cast<Result>(read(*master)) : Result{};
}

// Runs the callable before returning, or skips it, so the lambdas below may hold their parameters
// and local Strings by reference.
template<class Write>
void WriteMaster(Write write)
{
    if (MasterServerInterface* master = GetMasterServerInterfaceIfPresent())
        write(*master);
}

// One field of the managed host record, by name: a value through a pointer to it, a reference as
// itself. A missing field is skipped.
void SetHostDataField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    // A skipped field keeps the value it got when the managed object was made, and the remaining
    // fields are still filled.
    if (MonoClassField* field = GetManagedClassField(klass, name))
        SetManagedFieldValue(object, field, value);
}
} // namespace

int32_t MasterServer_get_port()
{
    return ReadMaster<int32_t>([](MasterServerInterface& m) { return m.GetPort(); });
}
void MasterServer_set_port(int32_t value)
{
    // Keeps the low 16 bits of the script's int: 23466 is unchanged, while 65537 becomes 1.
    WriteMaster([&](MasterServerInterface& m) { m.SetPort(static_cast<uint16_t>(value)); });
}
int32_t MasterServer_get_updateRate()
{
    return ReadMaster<int32_t>([](MasterServerInterface& m) { return m.GetUpdateRate(); });
}
void MasterServer_set_updateRate(int32_t value)
{
    WriteMaster([&](MasterServerInterface& m) { m.SetUpdateRate(value); });
}
NetBool MasterServer_get_dedicatedServer()
{
    return ReadMaster<NetBool>([](MasterServerInterface& m) { return m.GetDedicatedServer(); });
}
void MasterServer_set_dedicatedServer(NetBool value)
{
    WriteMaster([&](MasterServerInterface& m) { m.SetDedicatedServer(value != 0); });
}
MonoString* MasterServer_get_ipAddress()
{
    MasterServerInterface* master = GetMasterServerInterfaceIfPresent();
    // Without an interface the script's string is made from an empty text, not replaced by null.
    return MasterText(master != nullptr ? master->GetIPAddress() : String(kMemString));
}
void MasterServer_set_ipAddress(MonoString* value)
{
    const String text = ConvertManagedStringArgument(value);
    WriteMaster([&](MasterServerInterface& m) { m.SetIPAddress(text); });
}
void MasterServer_RegisterHost(MonoString* gameType, MonoString* gameName, MonoString* comment)
{
    // The three texts are copied into native Strings before the interface is looked up, and the
    // lambda refers to those copies until RegisterHost returns.
    const String type = ConvertManagedStringArgument(gameType);
    const String name = ConvertManagedStringArgument(gameName);
    const String text = ConvertManagedStringArgument(comment);
    WriteMaster([&](MasterServerInterface& m) { m.RegisterHost(type, name, text); });
}
void MasterServer_UnregisterHost()
{
    WriteMaster([](MasterServerInterface& m) { m.UnregisterHost(); });
}
void MasterServer_ClearHostList()
{
    WriteMaster([](MasterServerInterface& m) { m.ClearHostList(); });
}
void MasterServer_RequestHostList(MonoString* gameType)
{
    const String type = ConvertManagedStringArgument(gameType);
    // Starts the query and returns no hosts; scripts collect them through
    // MasterServer_PollHostList.
    WriteMaster([&](MasterServerInterface& m) { m.QueryHostList(type); });
}

// Copies the interface's current host list into new managed objects, so scripts can keep or change
// the result without touching the native list. The answer is null when the managed class is not
// loaded and an empty array when there is no interface or no host.
MonoArray* MasterServer_PollHostList()
{
    MonoClass* klass = GetEngineClass(kEngineClassHostData);
    MasterServerInterface* master = GetMasterServerInterfaceIfPresent();
    // A list of its own, held by value, so the loop below does not depend on the interface's
    // storage while managed objects are being made.
    const dynamic_array<HostData> hosts = master != nullptr ? master->PollHostList() : dynamic_array<HostData>(kMemTempAlloc);
    if (klass == nullptr)
        return nullptr;
    // Elements are references to objects, hence the pointer size, unlike the inline integers of
    // Network_get_connections.
    MonoArray* array = NewManagedArray(klass, sizeof(void*), hosts.size());
    MonoClass* stringClass = g_ScriptingRuntime.mono_get_string_class();
    // If the array could not be made, the loop is skipped and null is returned.
    for (size_t i = 0; array != nullptr && i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        MonoObject* entry = NewManagedObject(klass);
        // Reduced to one byte of 0 or 1, the form of a managed bool. The field setter copies from
        // the address of this local, so its size has to match the field.
        uint8_t nat = host.useNat != 0 ? 1 : 0;
        MonoString* gameType = MasterText(host.gameType);
        MonoString* gameName = MasterText(host.gameName);
        // The numbers go into int32_t locals because the setter is handed their addresses and the
        // managed fields are ints; passing the address of a narrower native member would read past
        // it.
        int32_t connected = host.connectedPlayers, limit = host.playerLimit, port = host.port;
        // A host can have several addresses, so they form a string array inside the record, in the
        // native list's order. If that array cannot be made, its fill is skipped and m_IP is set
        // to null.
        MonoArray* ips = NewManagedArray(stringClass, sizeof(void*), host.IP.size());
        for (size_t j = 0; ips != nullptr && j < host.IP.size(); ++j)
            SetManagedArrayObjectElement(ips, static_cast<int32_t>(j), reinterpret_cast<MonoObject*>(MasterText(host.IP[j])));
        uint8_t password = host.passwordProtected ? 1 : 0;
        MonoString* comment = MasterText(host.comment);
        MonoString* guid = MasterText(host.guid);
        // The fill's order: NAT, game type, game name, players, limit, addresses, port,
        // password, comment, GUID.
        SetHostDataField(entry, klass, "m_Nat", &nat);
        SetHostDataField(entry, klass, "m_GameType", gameType);
        SetHostDataField(entry, klass, "m_GameName", gameName);
        SetHostDataField(entry, klass, "m_ConnectedPlayers", &connected);
        SetHostDataField(entry, klass, "m_PlayerLimit", &limit);
        // The array is a reference, so it is passed itself, like the strings; the numbers and
        // flags around it go by address.
        SetHostDataField(entry, klass, "m_IP", ips);
        SetHostDataField(entry, klass, "m_Port", &port);
        SetHostDataField(entry, klass, "m_PasswordProtected", &password);
        SetHostDataField(entry, klass, "m_Comment", comment);
        SetHostDataField(entry, klass, "m_GUID", guid);
        // Stored once its fields are filled, at the index the host has in the native list. The
        // setter for object elements is used because the element is a reference that the garbage
        // collector has to know about.
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), entry);
    }
    return array;
}
} // namespace morix
