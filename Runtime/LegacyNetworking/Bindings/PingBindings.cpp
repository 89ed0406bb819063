// The calls of MorixEngine.Ping and their table. The managed ping holds the native ping's
// pointer in its first field; the native ping is shared with the ping thread and read under
// its own mutex. A ping whose native object is gone reads as not done, and its time and
// address throw NullReferenceException "GetRef".
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.h"

#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindingFunctions.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/Ping.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
Ping& PingOf(MonoObject* self)
{
    Ping* ping = NativeOfManaged<Ping>(self);
    if (ping == nullptr)
        ThrowNullReferenceException("GetRef");
    return *ping;
}
} // namespace

void Ping_ctor(MonoObject* self, MonoString* address)
{
    Ping* ping = CreatePing(ConvertManagedStringArgument(address));
    SetManagedObjectNativePointer(self, ping);
    if (NetworkManager* manager = GetNetworkManager())
        manager->QueuePing(ping);
}

void Ping_DestroyPing(MonoObject* self)
{
    Ping* ping = NativeOfManaged<Ping>(self);
    if (ping == nullptr)
        return;
    SetManagedObjectNativePointer(self, nullptr);
    ping->Release();
}

NetBool Ping_get_isDone(MonoObject* self)
{
    Ping* ping = NativeOfManaged<Ping>(self);
    return ping != nullptr && ping->GetIsDone() ? 1 : 0;
}

int32_t Ping_get_time(MonoObject* self) { return PingOf(self).GetTime(); }

MonoString* Ping_get_ip(MonoObject* self)
{
    const String ip = PingOf(self).GetIP();
    return NewManagedStringWithLength(ip.c_str(), static_cast<uint32_t>(ip.size()));
}

namespace
{
// clang-format off
#define MORIX_NETWORK_CALL(Class, member, Return, Parameters) "MorixEngine." #Class "::" #member,
#define MORIX_NETWORK_CONSTRUCTOR(Class, Parameters) "MorixEngine." #Class "::.ctor",
const char* const kPingNames[] = {
#include "Runtime/LegacyNetworking/Bindings/PingBindings.inc"
    nullptr};
#undef MORIX_NETWORK_CALL
#undef MORIX_NETWORK_CONSTRUCTOR
#define MORIX_NETWORK_CALL(Class, member, Return, Parameters) reinterpret_cast<const void*>(&Class##_##member),
#define MORIX_NETWORK_CONSTRUCTOR(Class, Parameters) reinterpret_cast<const void*>(&Class##_ctor),
const void* const kPingFunctions[] = {
#include "Runtime/LegacyNetworking/Bindings/PingBindings.inc"
    nullptr};
#undef MORIX_NETWORK_CALL
#undef MORIX_NETWORK_CONSTRUCTOR
// clang-format on

constexpr size_t kPingEntryCount = sizeof(kPingNames) / sizeof(kPingNames[0]) - 1;
static_assert(sizeof(kPingFunctions) == sizeof(kPingNames), "one function for each name");
static_assert(kPingEntryCount == kPingCallCount, "the ping's internal calls");
} // namespace

const char* const* GetPingBindingNames(size_t& count)
{
    count = kPingEntryCount;
    return kPingNames;
}

const void* const* GetPingBindingFunctions() { return kPingFunctions; }

void RegisterPingInternalCalls() { RegisterInternalCallTable(kPingNames, kPingFunctions); }

MORIX_CORE_BINDING_BODY(Ping, RegisterPingInternalCalls);
} // namespace morix
