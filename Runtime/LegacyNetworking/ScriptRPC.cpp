// The script side of remote procedure calls: finding [RPC] methods, checking and packing the
// caller's managed arguments, and unpacking arriving streams into managed values to call the
// method with. Every arriving stream is read through bounded reads: a count or a text that the
// stream does not hold fails the invocation before anything is made of it.
#include "Runtime/LegacyNetworking/ScriptRPC.h"

#include <cstring>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/Bindings/LegacyNetworkBindings.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
namespace
{
// The managed forms of the engine's value types, in their field order.
struct ManagedViewID
{
    // Moves [RPC] arguments between managed objects and network streams. On sending,
    // PackRPCForGameObject finds the method through LookupRPCMethod on the object's scripts, and
    // PackRPCArguments checks the arguments against the matches while only the first match writes.
    // On arrival, InvokeRPCOnGameObject rewinds the stream for each candidate and stops once
    // InvokeRPCMethod succeeds. Both directions choose the encoding by ParameterKind, so what
    // WriteValue writes for a kind must match what InvokeRPCMethod reads.
    // DeliverOnNetworkInstantiate and SerializeScriptState run script callbacks by similar means,
    // the latter lending the script the serializer itself.
    int32_t levelPrefix;
    int32_t id;
    int32_t type;
};
struct ManagedMessageInfo
{
    double timestamp;
    int32_t sender;
    ManagedViewID viewID;
};
// Values are copied between these structs and managed memory as raw bytes, so the sizes must match
// the managed layout: a view ID is 3 * 4 = 12 bytes, and a message info is 8 + 4 + 12 = 24 with no
// padding.
static_assert(sizeof(ManagedViewID) == 12 && sizeof(ManagedMessageInfo) == 24);

enum class ParameterKind
{
    Unsupported,
    Bool,
    Byte,
    Int,
    Float,
    String,
    Player,
    ViewID,
    Vector3,
    Quaternion,
    MessageInfo,
    Array,
};

// The kind of a value of the class: primitives by type code, the engine's value types by class.
ParameterKind KindOfClass(MonoClass* klass)
{
    if (klass == nullptr)
        return ParameterKind::Unsupported;
    switch (GetManagedTypeKind(GetManagedClassType(klass)))
    {
        case kManagedTypeBoolean: return ParameterKind::Bool;
        case kManagedTypeUInt8: return ParameterKind::Byte;
        case kManagedTypeInt32: return ParameterKind::Int;
        case kManagedTypeSingle: return ParameterKind::Float;
        case kManagedTypeString: return ParameterKind::String;
        case kManagedTypeArray: return ParameterKind::Array;
        // Structs share one type code, so they are told apart by comparing the class with the
        // engine's own. A struct that matches none of these ends as Unsupported.
        case kManagedTypeValueType:
            if (klass == GetEngineClass(kEngineClassNetworkPlayer))
                return ParameterKind::Player;
            if (klass == GetEngineClass(kEngineClassNetworkViewID))
                return ParameterKind::ViewID;
            if (klass == GetEngineClass(kEngineClassVector3))
                return ParameterKind::Vector3;
            if (klass == GetEngineClass(kEngineClassQuaternion))
                return ParameterKind::Quaternion;
            if (klass == GetEngineClass(kEngineClassNetworkMessageInfo))
                return ParameterKind::MessageInfo;
            return ParameterKind::Unsupported;
        default: return ParameterKind::Unsupported;
    }
}

ParameterKind KindOfType(MonoType* type)
{
    if (type == nullptr)
        return ParameterKind::Unsupported;
    if (GetManagedTypeKind(type) == kManagedTypeArray)
        return ParameterKind::Array;
    return KindOfClass(GetClassFromManagedType(type));
}

// Bytes of one array element of a kind that travels as raw bytes; 0 for the others (strings
// are references, message infos never travel).
int32_t ElementSize(ParameterKind kind)
{
    // These sizes serve both as the stride of the managed array and as the bytes per element on
    // the wire, so sender and receiver must agree on them. A result of 0 also means "not allowed
    // in an array", which is how arrays of strings and arrays of arrays are refused.
    switch (kind)
    {
        case ParameterKind::Bool:
        case ParameterKind::Byte: return 1;
        case ParameterKind::Int:
        case ParameterKind::Float:
        case ParameterKind::Player: return 4;
        case ParameterKind::ViewID:
        case ParameterKind::Vector3: return 12;
        case ParameterKind::Quaternion: return 16;
        default: return 0;
    }
}

MonoClass* ElementClassOfArrayClass(MonoClass* arrayClass)
{
    return arrayClass != nullptr ? g_ScriptingRuntime.mono_class_get_element_class(arrayClass) : nullptr;
}

// The runtime's name of a type, as the messages print it.
struct TypeName
{
    explicit TypeName(MonoType* type) : text(type != nullptr ? GetManagedTypeName(type) : nullptr) {}
    ~TypeName()
    {
        if (text != nullptr)
            g_ScriptingRuntime.mono_morix_g_free(text);
    }
    // A copy would free the same text twice, since the destructor releases it.
    TypeName(const TypeName&) = delete;
    TypeName& operator=(const TypeName&) = delete;
    const char* c_str() const { return text != nullptr ? text : "<unknown>"; }
    char* text;
};

NetworkViewID ViewIDFromManaged(const ManagedViewID& managed)
{
    return NetworkViewID{static_cast<uint32_t>(managed.levelPrefix), static_cast<uint32_t>(managed.id),
                         static_cast<uint32_t>(managed.type)};
}
ManagedViewID ManagedFromViewID(const NetworkViewID& id)
{
    return ManagedViewID{static_cast<int32_t>(id.m_LevelPrefix), static_cast<int32_t>(id.m_ID), static_cast<int32_t>(id.m_Type)};
}

// One value of a raw-byte kind from its managed bytes into the stream.
void WriteValue(BitStreamSerializer& packer, ParameterKind kind, const void* bytes)
{
    switch (kind)
    {
        case ParameterKind::Bool:
        {
            // Any nonzero managed byte counts as true, so the stream carries a plain bool.
            bool value = *static_cast<const uint8_t*>(bytes) != 0;
            packer.Serialize(value);
            return;
        }
        case ParameterKind::Int:
        case ParameterKind::Player:
        {
            int32_t value = 0;
            std::memcpy(&value, bytes, sizeof(value));
            packer.Serialize(value);
            return;
        }
        case ParameterKind::Float:
        {
            float value = 0;
            std::memcpy(&value, bytes, sizeof(value));
            packer.Serialize(value, 0.0f);
            return;
        }
        case ParameterKind::ViewID:
        {
            ManagedViewID managed{};
            std::memcpy(&managed, bytes, sizeof(managed));
            NetworkViewID id = ViewIDFromManaged(managed);
            packer.Serialize(id);
            return;
        }
        case ParameterKind::Vector3:
        {
            Vector3f value;
            std::memcpy(&value, bytes, sizeof(float) * 3);
            packer.Serialize(value, 0.0f);
            return;
        }
        case ParameterKind::Quaternion:
        {
            Quaternionf value;
            std::memcpy(&value, bytes, sizeof(float) * 4);
            packer.Serialize(value, 0.0f);
            return;
        }
        default: return;
    }
}

// One argument cell: room for the largest value type.
struct ArgumentCell
{
    // The 24 bytes fit ManagedMessageInfo, the largest struct placed here, and the alignment suits
    // its double; a Quaternion needs 16 bytes and a Vector3 12. A larger value type added to
    // InvokeRPCMethod would overrun the cell unless this grows with it.
    alignas(8) uint8_t bytes[24];
};

bool ThreadIsAttached() { return g_ScriptingRuntime.mono_domain_get != nullptr && g_ScriptingRuntime.mono_domain_get() != nullptr; }

int32_t PlayerIndexOfSender(const SystemAddress& sender)
{
    const NetworkManager* manager = GetNetworkManagerIfPresent();
    return manager != nullptr ? manager->PlayerIndexFromAddress(sender) : -1;
}

bool IsScript(const Component* component) { return component != nullptr && component->IsScriptComponent(); }
} // namespace

// Returns 1 with method set, 0 when a loaded script simply lacks the method, and -1 for an error
// that has been logged. The callers depend on the difference: 0 lets them go on to the next
// script, while -1 makes them give up on the whole object.
int32_t LookupRPCMethod(Object* behaviour, const char* name, const Object* context, MonoMethod*& method)
{
    method = nullptr;
    if (behaviour == nullptr || !behaviour->IsScriptComponent())
    {
        NetLogError(context, "RPC call failed because the observed object is not a script.");
        return -1;
    }
    MonoBehaviour& script = static_cast<MonoBehaviour&>(*behaviour);
    MonoMethod* found = script.FindMethod(name);
    if (found != nullptr)
    {
        if (MethodHasAttribute(found, GetEngineClass(kEngineClassRPC)))
        {
            method = found;
            return 1;
        }
        NetLogError(context,
                    "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add the RPC attribute "
                    "in front of the function declaration",
                    name, script.GetScriptClassName().c_str());
        return -1;
    }
    // An existing instance shows that the script loaded, so a missing method is ordinary and stays
    // silent. Without an instance, the failed lookup is reported as a script that couldn't be
    // loaded.
    if (script.GetInstance() != nullptr)
        return 0;
    NetLogError(context, "RPC call failed because the script couldn't be loaded. The function was '%s'.", name);
    return -1;
}

// A null string is sent as empty text. Text longer than kRPCStringLimit - 1 bytes is reported but
// still goes to the encoder, which gets the same limit that InvokeRPCMethod decodes with.
void WriteRPCString(peernet::BitStream& stream, MonoString* text)
{
    const String utf8 = text != nullptr ? ManagedStringToEngineString(text) : String(kMemString);
    if (utf8.size() > static_cast<size_t>(kRPCStringLimit - 1))
        MORIX_LOG_ERROR("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
    peernet::StringCompressor::Instance()->EncodeString(utf8.c_str(), kRPCStringLimit, &stream, 0);
}

// Checks the arguments one by one and writes each as soon as it passes, so a false return can
// leave earlier arguments in the stream, and the caller must not send it. With write false the
// checks run alone, which lets PackRPCForGameObject test further scripts without packing twice.
bool PackRPCArguments(MonoBehaviour&, MonoMethod* method, peernet::BitStream& stream, MonoArray* arguments, const Object* context,
                      bool write)
{
    const char* name = GetManagedMethodName(method);
    // The arguments come as an object array; another array's elements are no references.
    if (arguments != nullptr &&
        IsManagedValueType(ElementClassOfArrayClass(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(arguments)))))
    {
        NetLogError(context, "Sending RPC '%s' failed because its arguments are not an array of objects", name);
        return false;
    }
    const int32_t supplied = arguments != nullptr ? ManagedArrayLength(arguments) : 0;
    const int32_t declared = GetManagedMethodParamCount(method);
    // One missing argument is let through at this point because the last parameter may be a
    // message info, which the receiver fills in itself. With 3 declared and 2 supplied, the loop
    // settles the matter at i = 2; with 3 declared and 4 supplied, the call fails here.
    if (declared != supplied && declared != supplied + 1)
    {
        NetLogError(context,
                    "Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc declaration. Expected %d but "
                    "got %zd parameters.",
                    name, declared, static_cast<ptrdiff_t>(supplied));
        return false;
    }
    if (declared == 0)
        return true;
    BitStreamSerializer packer(stream, false);
    for (int32_t i = 0; i < declared; ++i)
    {
        MonoType* declaredType = GetManagedMethodParamType(method, i);
        const ParameterKind declaredKind = KindOfType(declaredType);
        // Reached only when one argument is short, at the final parameter. The test must come
        // before the element is fetched, since the index lies past the end of the supplied array.
        if (i == supplied)
        {
            if (declaredKind == ParameterKind::MessageInfo)
                return true;
            NetLogError(
                context,
                "Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC declaration. Expected %d but "
                "got %zd parameters.",
                name, declared, static_cast<ptrdiff_t>(supplied));
            return false;
        }
        MonoObject* argument = ManagedArrayObjectElement(arguments, i);
        if (argument == nullptr)
        {
            NetLogError(context, "Sending RPC failed because '%s' parameter %d was null", name, i);
            return false;
        }
        MonoClass* argumentClass = GetClassOfManagedObject(argument);
        MonoType* argumentType = GetManagedClassType(argumentClass);
        const int32_t declaredCode = GetManagedTypeKind(declaredType);
        // The type code is the same for these structs, so a Vector3 passed for a Quaternion is
        // caught only by comparing the classes.
        const bool valueClassDiffers = declaredCode == kManagedTypeValueType && argumentClass != GetClassFromManagedType(declaredType);
        if (GetManagedTypeKind(argumentType) != declaredCode || valueClassDiffers)
        {
            const TypeName expected(declaredType);
            const TypeName got(argumentType);
            NetLogError(context,
                        "Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected '%s' but got '%s'", name,
                        i, expected.c_str(), got.c_str());
            return false;
        }
        const ParameterKind kind = KindOfClass(argumentClass);
        const ParameterKind elementKind =
            kind == ParameterKind::Array ? KindOfClass(ElementClassOfArrayClass(argumentClass)) : ParameterKind::Unsupported;
        // A single byte is refused although byte arrays are allowed, in line with InvokeRPCMethod,
        // which has a case for arrays but none for Byte. A message info is refused as well, so it
        // can only stand as the omitted last parameter.
        const bool supported = kind == ParameterKind::Array ? ElementSize(elementKind) > 0
                                                            : kind != ParameterKind::Unsupported && kind != ParameterKind::Byte &&
                                                                  kind != ParameterKind::MessageInfo;
        if (!supported)
        {
            const TypeName got(argumentType);
            NetLogError(context, "Sending RPC failed because '%s' parameter %d (%s) is not supported.", name, i, got.c_str());
            return false;
        }
        // The product is taken in 64 bits because a 32-bit one could wrap: 268435456 quaternions
        // of 16 bytes make 4294967296, which would become 0 and pass.
        if (kind == ParameterKind::Array && static_cast<uint64_t>(ManagedArrayLength(reinterpret_cast<MonoArray*>(argument))) *
                                                    static_cast<uint64_t>(ElementSize(elementKind)) >
                                                peernet::kMaxRpcParameterBits / 8u)
        {
            NetLogError(context, "Sending RPC '%s' failed because parameter %d holds more bytes than one call carries", name, i);
            return false;
        }
        if (!write)
            continue;
        if (kind == ParameterKind::String)
            WriteRPCString(stream, reinterpret_cast<MonoString*>(argument));
        else if (kind == ParameterKind::Array)
        {
            MonoArray* array = reinterpret_cast<MonoArray*>(argument);
            int32_t count = ManagedArrayLength(array);
            // The count goes first so that the receiver can test it against the unread bits and
            // size its array before reading any element. An empty array is sent as its count
            // alone.
            packer.Serialize(count);
            const int32_t size = ElementSize(elementKind);
            if (count > 0)
                packer.Serialize(static_cast<uint8_t*>(ManagedArrayElementAddress(array, 0, static_cast<size_t>(size))), count * size);
        }
        else
            WriteValue(packer, kind, UnboxManagedValue(argument));
    }
    return true;
}

// A script that has the method but rejects the arguments stops the whole send, even when an
// earlier script has accepted them. With two matching scripts, the first call writes and the
// second gets write = false, so the stream holds one set of arguments that suits both.
bool PackRPCForGameObject(GameObject& gameObject, const char* name, peernet::BitStream& stream, MonoArray* arguments, const Object* context)
{
    bool written = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!IsScript(component))
            continue;
        MonoMethod* method = nullptr;
        const int32_t found = LookupRPCMethod(component, name, context, method);
        if (found == 0)
            continue;
        if (found < 0)
            return false;
        if (!PackRPCArguments(static_cast<MonoBehaviour&>(*component), method, stream, arguments, context, !written))
            return false;
        written = true;
    }
    if (written)
        return true;
    NetLogError(context, "RPC call failed because the function '%s' does not exist in the any script attached to'%s'", name,
                gameObject.GetName());
    return false;
}

// Returns false when the stream doesn't fit the parameters or when the method throws, and either
// makes InvokeRPCOnGameObject try the next script. The method runs only after the last parameter
// has been handled and packer reports no failure.
bool InvokeRPCMethod(MonoBehaviour& behaviour, MonoMethod* method, peernet::BitStream& stream, const SystemAddress& sender,
                     const NetworkViewID& viewID, const uint64_t* remoteTimestamp, const Object* context)
{
    const int32_t declared = GetManagedMethodParamCount(method);
    // More parameters than a call carries cannot be matched.
    bool matched = declared >= 0 && declared <= ManagedCallArgs::kMaxArguments;
    // The cells are declared outside the loop so that the struct bytes handed to AddStruct stay in
    // place until the call is made. There is one per parameter, and the loop is entered only when
    // declared fits kMaxArguments.
    ArgumentCell cells[ManagedCallArgs::kMaxArguments] = {};
    ManagedMethodCall call;
    call.InitInstance(behaviour.GetInstance(), method);
    call.SetInstanceID(behaviour.GetInstanceID());
    ManagedCallArgs& arguments = call.Arguments();
    BitStreamSerializer packer(stream, true);
    for (int32_t i = 0; matched && i < declared; ++i)
    {
        MonoType* type = GetManagedMethodParamType(method, i);
        ArgumentCell& cell = cells[i];
        switch (KindOfType(type))
        {
            case ParameterKind::Bool:
            {
                bool value = false;
                packer.Serialize(value);
                arguments.AddBool(value);
                break;
            }
            case ParameterKind::Int:
            {
                int32_t value = 0;
                packer.Serialize(value);
                arguments.AddInt(value);
                break;
            }
            case ParameterKind::Float:
            {
                float value = 0;
                packer.Serialize(value, 0.0f);
                arguments.AddFloat(value);
                break;
            }
            case ParameterKind::Player:
            {
                int32_t value = 0;
                packer.Serialize(value);
                // A player is an int on the wire but a struct in managed code, so it goes through
                // a cell instead of AddInt.
                std::memcpy(cell.bytes, &value, sizeof(value));
                arguments.AddStruct(cell.bytes);
                break;
            }
            case ParameterKind::ViewID:
            {
                NetworkViewID value;
                packer.Serialize(value);
                const ManagedViewID managed = ManagedFromViewID(value);
                std::memcpy(cell.bytes, &managed, sizeof(managed));
                arguments.AddStruct(cell.bytes);
                break;
            }
            case ParameterKind::Vector3:
            {
                Vector3f value;
                packer.Serialize(value, 0.0f);
                std::memcpy(cell.bytes, &value, sizeof(float) * 3);
                arguments.AddStruct(cell.bytes);
                break;
            }
            case ParameterKind::Quaternion:
            {
                Quaternionf value;
                packer.Serialize(value, 0.0f);
                std::memcpy(cell.bytes, &value, sizeof(float) * 4);
                arguments.AddStruct(cell.bytes);
                break;
            }
            case ParameterKind::String:
            {
                std::vector<char> text(kRPCStringLimit, '\0');
                if (peernet::StringCompressor::Instance()->DecodeString(text.data(), kRPCStringLimit, &stream, 0))
                    arguments.AddManagedString(NewManagedString(text.data()));
                else
                    arguments.AddNullObject();
                break;
            }
            case ParameterKind::MessageInfo:
            {
                // Nothing is read from the stream here: the info is built from how the call
                // arrived. A call without a stamp shows -1 seconds, and one stamped 2500 ms shows
                // 2500 / 1000 = 2.5.
                ManagedMessageInfo info{};
                info.timestamp = remoteTimestamp != nullptr ? NetworkTimeFromMS(*remoteTimestamp) : -1.0;
                info.sender = PlayerIndexOfSender(sender);
                info.viewID = ManagedFromViewID(viewID);
                std::memcpy(cell.bytes, &info, sizeof(info));
                arguments.AddStruct(cell.bytes);
                break;
            }
            case ParameterKind::Array:
            {
                MonoClass* elementClass = GetElementClassOfType(type);
                const ParameterKind elementKind = KindOfClass(elementClass);
                const int32_t size = ElementSize(elementKind);
                int32_t count = 0;
                packer.Serialize(count);
                // The count comes from the sender: refuse it before the array is made unless the
                // stream holds every element's bytes.
                const uint64_t needBits = static_cast<uint64_t>(count < 0 ? 0 : count) * static_cast<uint64_t>(size) * 8u;
                // Three Vector3 elements need 3 * 12 * 8 = 288 bits. The 64-bit product holds even
                // the largest count of quaternions: 2147483647 * 16 * 8 = 274877906816. A negative
                // count is tested on its own because the product above treated it as 0, and a size
                // of 0 marks an element kind that can't travel in an array.
                if (size == 0 || !packer.IsOk() || count < 0 || needBits > stream.GetNumberOfUnreadBits())
                {
                    if (packer.IsOk() && size > 0)
                        NetLogError(context, "Refused an arriving RPC array of %d elements: the call holds %u bits after its count", count,
                                    stream.GetNumberOfUnreadBits());
                    // The break below leaves only the switch; clearing matched is what ends the
                    // parameter loop and leads to the shared error after it.
                    matched = false;
                    break;
                }
                MonoArray* array = NewManagedArray(elementClass, size, static_cast<uint64_t>(count));
                if (array == nullptr)
                {
                    matched = false;
                    break;
                }
                if (count > 0)
                {
                    uint8_t* bytes = static_cast<uint8_t*>(ManagedArrayElementAddress(array, 0, static_cast<size_t>(size)));
                    packer.Serialize(bytes, count * size);
                    // Elements arrive as raw bytes that can hold any value from 0 to 255, so
                    // nonzero ones are made 1, the form managed code expects in a bool.
                    if (elementKind == ParameterKind::Bool)
                        for (int32_t e = 0; e < count; ++e)
                            bytes[e] = bytes[e] != 0 ? 1 : 0;
                }
                arguments.AddArray(array);
                break;
            }
            default: matched = false; break;
        }
    }
    // Single values are read without a check of their own, so their failures collect in packer and
    // are caught here before the method runs. Bits left over aren't an error; replayed calls rely
    // on that, as their length is rounded up to whole bytes.
    if (!matched || !packer.IsOk())
    {
        NetLogError(context,
                    "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                    GetManagedMethodName(method), behaviour.GetScriptClassName().c_str());
        return false;
    }
    if (!ThreadIsAttached())
    {
        MORIX_LOG_ERROR("Thread is not attached to scripting runtime");
        // Returning true keeps InvokeRPCOnGameObject from trying further scripts, which would meet
        // the same unattached thread.
        return true;
    }
    MonoException* exception = nullptr;
    MonoObject* result = call.InvokeForObject(&exception);
    if (exception != nullptr)
        return false;
    // A non-null result is handed on as a possible coroutine, so an [RPC] method can be written as
    // an iterator.
    if (result != nullptr)
        behaviour.StartCoroutineFromResult(method, result);
    return true;
}

void InvokeRPCOnGameObject(GameObject& gameObject, const char* name, peernet::BitStream& stream, const SystemAddress& sender,
                           const NetworkViewID& viewID, const uint64_t* remoteTimestamp, const Object* context)
{
    const uint32_t start = stream.GetReadOffset();
    bool found = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (!IsScript(component))
            continue;
        MonoMethod* method = nullptr;
        const int32_t lookup = LookupRPCMethod(component, name, context, method);
        if (lookup == 0)
            continue;
        if (lookup < 0)
            return;
        found = true;
        // An earlier script may have consumed part of the parameters before failing, so each
        // attempt starts again from the offset the stream had on entry.
        stream.SetReadOffset(start);
        // The search ends at the first successful call. Because found stays set after a failed
        // attempt, the error below is kept for objects where no script has the method.
        if (InvokeRPCMethod(static_cast<MonoBehaviour&>(*component), method, stream, sender, viewID, remoteTimestamp, context))
            return;
    }
    if (!found)
        NetLogError(context, "RPC call failed because the function '%s' does not exist in any script attached to'%s'", name,
                    gameObject.GetName());
}

// Walks the transform tree depth first, a parent's scripts before its children's. The callback
// needs no [RPC] attribute, because the method is looked up with FindMethod directly and not
// through LookupRPCMethod.
void DeliverOnNetworkInstantiate(Transform& transform, const SystemAddress& sender, const uint64_t* remoteTimestamp)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (!IsScript(component))
                continue;
            MonoBehaviour& script = static_cast<MonoBehaviour&>(*component);
            // A missing script skips just this component, so the remaining scripts and the
            // children still get their callback.
            if (script.GetInstance() == nullptr)
            {
                NetLogError(gameObject, "Network instantiated object, %s, has a missing script component attached", gameObject->GetName());
                continue;
            }
            if (MonoMethod* method = script.FindMethod("OnNetworkInstantiate"))
            {
                // No arguments were sent for this callback, but a message info parameter still
                // gets its value, because InvokeRPCMethod builds it from sender and
                // remoteTimestamp.
                peernet::BitStream empty;
                InvokeRPCMethod(script, method, empty, sender, NetworkViewID::Unassigned(), remoteTimestamp, nullptr);
            }
        }
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
        DeliverOnNetworkInstantiate(*transform.GetChild(child), sender, remoteTimestamp);
}

// The script gets the serializer wrapped in a managed stream, so one callback serves for reading
// and for writing, depending on how packer was made. An inactive object, or a script without an
// instance or without the callback, returns early and leaves packer untouched.
void SerializeScriptState(MonoBehaviour& script, BitStreamSerializer& packer, double timestamp, int32_t sender, const NetworkViewID& viewID)
{
    GameObject* gameObject = script.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || script.GetInstance() == nullptr)
        return;
    MonoMethod* method = script.GetMethod(kScriptMethodOnSerializeNetworkView);
    if (method == nullptr || !ThreadIsAttached())
        return;
    MonoObject* stream = NewManagedBitStream(&packer);
    if (stream == nullptr)
        return;
    alignas(8) ManagedMessageInfo info{timestamp, sender, ManagedFromViewID(viewID)};
    ManagedMethodCall call;
    call.InitInstance(script.GetInstance(), method);
    call.SetInstanceID(script.GetInstanceID());
    call.Arguments().AddObject(stream);
    call.Arguments().AddStruct(&info);
    // The exception is taken into a local so that control comes back here even when the script
    // throws. The managed stream must then be unbound, since it points at a packer that belongs to
    // the caller and may not outlive this call.
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
    // A script that keeps the stream holds an unbound one: its calls throw.
    ClearManagedBitStream(stream);
}
} // namespace morix
