// The calls of NetworkView and BitStream. A NetworkView call on a wrapper without a native
// view throws NullReferenceException without a message; a BitStream call on a stream without
// a native packer throws NullReferenceException "CHECK_PTR". Neither returns to the caller.
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.h"

#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindingFunctions.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// Turns the managed stream into its native packer for the BitStream calls below. They use the
// returned reference without a test of their own, so the null check here stands for all of them.
BitStreamSerializer& StreamOf(MonoObject* self)
{
    BitStreamSerializer* stream = NativeOfManaged<BitStreamSerializer>(self);
    // The throw leaves this function, so the dereference below is reached only with a real
    // pointer.
    if (stream == nullptr)
        ThrowNullReferenceException("CHECK_PTR");
    return *stream;
}
} // namespace

// The managed object stores a bare pointer and takes no ownership of the packer, which is why the
// caller has to clear it in time.
MonoObject* NewManagedBitStream(BitStreamSerializer* serializer)
{
    MonoClass* klass = GetEngineClass(kEngineClassBitStream);
    MonoObject* stream = klass != nullptr ? NewManagedObject(klass) : nullptr;
    // Skipped when the class is missing or no object could be made; the caller then receives null.
    if (stream != nullptr)
        SetManagedObjectNativePointer(stream, serializer);
    return stream;
}

// After this, a script that kept the stream gets the exception from StreamOf and does not reach a
// packer that is gone. Null is accepted, so the result of NewManagedBitStream can be passed here
// unchecked.
void ClearManagedBitStream(MonoObject* stream)
{
    if (stream != nullptr)
        SetManagedObjectNativePointer(stream, nullptr);
}

// MorixEngine.NetworkView
int32_t NetworkView_get_stateSynchronization(MonoObject* self) { return NativeThisOrThrow<NetworkView>(self).GetStateSynchronization(); }
void NetworkView_set_stateSynchronization(MonoObject* self, int32_t value)
{
    NativeThisOrThrow<NetworkView>(self).SetStateSynchronization(value);
}
int32_t NetworkView_get_group(MonoObject* self) { return NativeThisOrThrow<NetworkView>(self).GetGroup(); }
void NetworkView_set_group(MonoObject* self, int32_t value) { NativeThisOrThrow<NetworkView>(self).SetGroup(value); }
MonoObject* NetworkView_get_observed(MonoObject* self)
{
    return GetOrCreateManagedObject(NativeThisOrThrow<NetworkView>(self).GetObserved());
}
void NetworkView_set_observed(MonoObject* self, MonoObject* value)
{
    // The view is resolved before the value, so a wrapper without a native view throws before
    // anything is changed.
    NetworkView& view = NativeThisOrThrow<NetworkView>(self);
    // Uses the look-up that can answer null, not the throwing one: a value without a native
    // component reaches SetObserved as a null pointer.
    view.SetObserved(NativeOfManaged<Component>(value));
}
void NetworkView_Internal_GetViewID(MonoObject* self, NetworkViewID* viewID) { *viewID = NativeThisOrThrow<NetworkView>(self).GetViewID(); }
void NetworkView_INTERNAL_CALL_Internal_SetViewID(MonoObject* self, const NetworkViewID* viewID)
{
    NativeThisOrThrow<NetworkView>(self).SetViewID(*viewID);
}
NetBool NetworkView_INTERNAL_CALL_SetScope(MonoObject* self, const NetworkPlayer* player, NetBool relevant)
{
    // The bool from SetScope is turned into the one byte that a managed bool crosses as.
    return NativeThisOrThrow<NetworkView>(self).SetScope(*player, relevant != 0) ? 1 : 0;
}
void NetworkView_Internal_RPC(MonoObject* self, MonoString* name, int32_t rpcTarget, MonoArray* arguments)
{
    NetworkView& view = NativeThisOrThrow<NetworkView>(self);
    // The mask keeps the low three bits, so the mode is in the range 0 to 7 whatever int the
    // script passes; 9, for example, becomes 1. The converted name is a temporary that lives until
    // RPCCall returns.
    view.RPCCall(ConvertManagedStringArgument(name).c_str(), static_cast<RPCMode>(rpcTarget & 7), arguments);
}
void NetworkView_INTERNAL_CALL_Internal_RPC_Target(MonoObject* self, MonoString* name, const NetworkPlayer* target, MonoArray* arguments)
{
    NetworkView& view = NativeThisOrThrow<NetworkView>(self);
    // Names one player in place of a mode, so no mask is needed here.
    view.RPCCallSpecificTarget(ConvertManagedStringArgument(name).c_str(), *target, arguments);
}
MonoObject* NetworkView_INTERNAL_CALL_Find(const NetworkViewID* viewID)
{
    NetworkManager* manager = GetNetworkManager();
    // A static call with no view of its own to check: a missing manager gives null and not an
    // exception.
    return manager != nullptr ? GetOrCreateManagedObject(manager->FindViewByID(*viewID)) : nullptr;
}

// MorixEngine.BitStream
NetBool BitStream_get_isReading(MonoObject* self) { return StreamOf(self).IsReading() ? 1 : 0; }
// Derived from IsReading and not asked separately, so exactly one of the two properties is true at
// any time.
NetBool BitStream_get_isWriting(MonoObject* self) { return StreamOf(self).IsReading() ? 0 : 1; }
void BitStream_Serializeb(MonoObject* self, NetBool* value)
{
    BitStreamSerializer& stream = StreamOf(self);
    // Serialize works on a bool by reference, while the script's value is a byte, so a local
    // stands in between. A byte of 5 goes in as true and is stored back as 1.
    bool flag = *value != 0;
    stream.Serialize(flag);
    *value = flag ? 1 : 0;
}
// A managed char is one UTF-16 unit; the stream carries its low byte.
void BitStream_Serializec(MonoObject* self, uint16_t* value)
{
    BitStreamSerializer& stream = StreamOf(self);
    // Keeps the low byte: 0x0141 is sent as 0x41. On the way back the byte passes through uint8_t,
    // so 0xE9 becomes 0x00E9; widening a signed char directly would give 0xFFE9. The write-back
    // happens in both directions, so a writing script's variable also loses its high byte.
    char byte = static_cast<char>(*value & 0xFF);
    stream.Serialize(byte);
    *value = static_cast<uint8_t>(byte);
}
// Passes the script's own variable by reference, so Serialize can read from it or fill it in
// place. The pointer's type picks the overload.
void BitStream_Serializes(MonoObject* self, int16_t* value) { StreamOf(self).Serialize(*value); }
void BitStream_Serializei(MonoObject* self, int32_t* value) { StreamOf(self).Serialize(*value); }
void BitStream_Serializef(MonoObject* self, float* value, float maxDelta) { StreamOf(self).Serialize(*value, maxDelta); }
void BitStream_INTERNAL_CALL_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta)
{
    StreamOf(self).Serialize(*value, maxDelta);
}
void BitStream_INTERNAL_CALL_Serializev(MonoObject* self, Vector3f* value, float maxDelta) { StreamOf(self).Serialize(*value, maxDelta); }
void BitStream_INTERNAL_CALL_Serializen(MonoObject* self, NetworkViewID* value) { StreamOf(self).Serialize(*value); }
void BitStream_Serialize(MonoObject* self, MonoString** value)
{
    BitStreamSerializer& stream = StreamOf(self);
    // Strings need a detour through a native String, unlike the numbers, which are serialized in
    // place.
    String text(kMemString);
    // Only a writing stream converts the script's string. When reading, the old value has no
    // effect and the text starts empty.
    if (stream.IsWriting())
        text = ConvertManagedStringArgument(*value);
    stream.Serialize(text);
    // Managed strings cannot be changed in place, so reading replaces the script's reference with
    // a new string. Writing leaves the reference as it was.
    if (stream.IsReading())
        *value = NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.size()));
}
} // namespace morix
