#pragma once
// The two registrars of legacy networking's internal calls: the 5 of "MorixEngine.Ping" and
// the 109 of Network, NetworkPlayer, NetworkViewID, NetworkView, NetworkMessageInfo, BitStream
// and MasterServer (the core table's "Ping" and "BitStream" registrars run them). Each call
// converts its managed arguments, reaches the one NetworkManager (or master server interface,
// or the native object behind the managed one) and converts the answer back; the calls keep
// no state of their own. Main thread, as the scripting runtime calls them.

#include <cstddef>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class BitStreamSerializer;

// The tables in registration order: the managed names and the functions, each ending with a
// null entry, and the count of entries before it.
const char* const* GetLegacyNetworkBindingNames(size_t& count);
const void* const* GetLegacyNetworkBindingFunctions();
const char* const* GetPingBindingNames(size_t& count);
const void* const* GetPingBindingFunctions();

void RegisterLegacyNetworkInternalCalls();
void RegisterPingInternalCalls();

// A new managed "MorixEngine.BitStream" over the packer (which the caller keeps alive while
// scripts hold the object, and clears with ClearManagedBitStream before it goes); null when
// the class is not loaded.
MonoObject* NewManagedBitStream(BitStreamSerializer* serializer);
void ClearManagedBitStream(MonoObject* stream);
} // namespace morix
