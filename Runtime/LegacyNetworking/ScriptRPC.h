#pragma once
// Remote procedure calls into scripts: on the sending side the [RPC] method is found on the
// calling view's game object and the caller's managed arguments are checked against its
// declared parameters and packed; on the receiving side the method is found again, the stream
// is unpacked into managed values (a NetworkMessageInfo parameter is filled here, not sent)
// and the method runs on the first script that takes the call.
//
// Parameter kinds, by declared type: bool (1 bit), int (32 bits), float, string (at most 4095
// UTF-8 bytes), NetworkPlayer (its index as int), NetworkViewID (packed), Vector3, Quaternion,
// and one-dimensional arrays of bool, byte, int, float, NetworkPlayer, NetworkViewID, Vector3
// or Quaternion (count as int, then the elements' bytes in host order). Arrays of strings are
// refused on both sides: their elements are references, not values.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/LegacyNetworking/NetworkPlayerRecord.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace peernet
{
class BitStream;
}

namespace morix
{
class BitStreamSerializer;
class GameObject;
class MonoBehaviour;
class Object;
class Transform;

// Longest text of a string argument in bytes, its terminator included.
constexpr int kRPCStringLimit = 4096;

// 1 found (method set), 0 not in this script, -1 refused (logged with the context).
int32_t LookupRPCMethod(Object* behaviour, const char* name, const Object* context, MonoMethod*& method);
// Checks (and, with write, packs) the managed arguments against the method's parameters.
bool PackRPCArguments(MonoBehaviour& behaviour, MonoMethod* method, peernet::BitStream& stream, MonoArray* arguments, const Object* context,
                      bool write);
// Every script that declares the method must take the arguments; the first one packs them.
bool PackRPCForGameObject(GameObject& gameObject, const char* name, peernet::BitStream& stream, MonoArray* arguments,
                          const Object* context);
// Unpacks from the stream's read position and calls; null timestamp: none (-1 seconds).
bool InvokeRPCMethod(MonoBehaviour& behaviour, MonoMethod* method, peernet::BitStream& stream, const SystemAddress& sender,
                     const NetworkViewID& viewID, const uint64_t* remoteTimestamp, const Object* context);
// Runs the call on the first script whose invocation succeeds; each reads from the same start.
void InvokeRPCOnGameObject(GameObject& gameObject, const char* name, peernet::BitStream& stream, const SystemAddress& sender,
                           const NetworkViewID& viewID, const uint64_t* remoteTimestamp, const Object* context);
// "OnNetworkInstantiate" on the scripts of a hierarchy, depth first.
void DeliverOnNetworkInstantiate(Transform& transform, const SystemAddress& sender, const uint64_t* remoteTimestamp);
// An observed script's state through its "OnSerializeNetworkView" with a managed stream bound
// to the packer for the call only; nothing when its object is inactive in the hierarchy, it
// has no instance or its class no such method. Timestamp in seconds (-1 none), sender index.
void SerializeScriptState(MonoBehaviour& script, BitStreamSerializer& packer, double timestamp, int32_t sender,
                          const NetworkViewID& viewID);
// The string as UTF-8; a longer one than 4095 bytes is logged and sent cut.
void WriteRPCString(peernet::BitStream& stream, MonoString* text);
} // namespace morix
