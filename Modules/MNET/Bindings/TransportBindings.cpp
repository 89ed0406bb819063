/*
 * Connects the scripting runtime's networking classes to the transport: free functions that the
 * runtime calls by name, listed with their names in one table handed over by
 * RegisterTransportBindings. Configuration objects each carry a pointer to a native record;
 * constructors and init calls make it, setters fill it, and Dispose frees it. Transport calls find
 * the running library, turn script strings and arrays into plain pointers, and forward to
 * TransportApi, which reports through the error byte. Script exceptions are raised here for a
 * missing library, a missing required record or a bad buffer. Such a throw skips destructors, so
 * checks that can throw come before a String is made.
 */
#include "Modules/MNET/Bindings/TransportBindings.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Modules/MNET/Api/TransportLibrary.h"

namespace morix
{
namespace
{
using mnet::ConnectionConfig;
using mnet::ConnectionSimulatorConfig;
using mnet::GlobalConfig;
using mnet::HostTopology;
using mnet::TransportApi;

// The scene id counter scripts share, independent of the library's life.
int32_t g_NextSceneId = 1;

// The API writes at most 255 characters and a terminator, 256 bytes, so this size holds the
// longest address with 8 bytes to spare. Lowering it below 256 would let a long address run past
// the array.
constexpr size_t kConnectionInfoBufferSize = 264;
// The longest path text that still leaves room for its terminator in a record's path field.
constexpr size_t kPathLimit = mnet::kConfigPathCapacity - 1;

// ---- The records behind the configuration classes ----

template<class T>
T* RecordOf(MonoObject* self)
{
    // The pointer is untyped in the script object, so the cast relies on the caller naming the T
    // that belongs to that class. A null object and one without a record both give null, and the
    // caller decides whether that is an error or a default.
    return self != nullptr ? static_cast<T*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// A configuration object without its record throws, as the scripts expect of a disposed one.
template<class T>
T& RequiredRecord(MonoObject* self)
{
    // Both failures, a null script object and one already disposed, arrive here as the same null
    // and give the same exception.
    T* record = RecordOf<T>(self);
    if (record == nullptr)
        ThrowNullReferenceException("GetRef");
    // The throw does not return, so the record is known to exist by this point. The reference is
    // good until the object is disposed or initialised again.
    return *record;
}

// Frees the record that a script object owns and leaves the object empty. T must be the type the
// record was made with, since the delete runs through it.
template<class T>
void DisposeRecord(MonoObject* self)
{
    // Allows a call on a null object, which ReplaceRecord makes before it looks at self.
    if (self == nullptr)
        return;
    // An object that never got a record, or was disposed before, gives null here, so disposing
    // twice frees once.
    if (T* record = RecordOf<T>(self))
        MORIX_DELETE(record, kMemMnet);
    // Clearing the pointer is what makes later calls see a disposed object: RecordOf then gives
    // null, and RequiredRecord throws instead of reaching freed memory.
    SetManagedObjectNativePointer(self, nullptr);
}

// Hands a new record over to a script object, which owns it from then on. The record must be
// freshly made with the kMemMnet label and must not be the one the object already holds, because
// the old one is deleted before the new pointer is stored.
template<class T>
void ReplaceRecord(MonoObject* self, T* record)
{
    // Initialising an object a second time would leak its first record without this step.
    DisposeRecord<T>(self);
    // With no script object there is no owner to free the record later, so it is deleted on the
    // spot.
    if (self != nullptr)
        SetManagedObjectNativePointer(self, record);
    else
        MORIX_DELETE(record, kMemMnet);
}

// ---- Script byte arrays ----

// The bytes of a script's array for a call that reads or writes count of them: a null array or a
// count beyond its length throws before the native side could run past it.
uint8_t* ArrayBytes(MonoArray* array, int32_t count)
{
    // Tested before the length is read, since that needs an array. A null array throws even when
    // the count is 0.
    if (array == nullptr)
        ThrowIndexOutOfRangeException("the buffer is null");
    // The length is the script array's own, and the count comes as a separate argument, so the two
    // can disagree.
    const int32_t length = ManagedArrayLength(array);
    // For an array of 64 bytes a count of 64 passes and 65 throws. A count of 0 passes too; the
    // transport's own limits on message size are left to TransportApi.
    if (count > length)
        ThrowIndexOutOfRangeException("size %d is beyond the buffer's length %d", count, length);
    // The address of element 0 with an element size of 1, so what the transport reads or writes
    // are the script array's own bytes and a receive fills the array directly.
    return static_cast<uint8_t*>(ManagedArrayElementAddress(array, 0, 1));
}

// A receive buffer: its size must name a part of the array.
uint8_t* ReceiveBytes(MonoArray* array, int32_t bufferSize)
{
    // ArrayBytes compares only with the upper end, which a negative size would pass, so that case
    // is refused here first.
    if (bufferSize < 0)
        ThrowIndexOutOfRangeException("buffer size %d is negative", bufferSize);
    // A buffer size smaller than the array is accepted: 100 for an array of 1024 offers the
    // transport the first 100 bytes.
    return ArrayBytes(array, bufferSize);
}

// Looks the library up on each call instead of keeping a reference, because Shutdown deletes it
// and a later Init makes another. With no library running it throws and does not return, so the
// code after it can count on a live one.
TransportApi& Api() { return mnet::GetTransportLibrary().GetApi(); }

// ---- ConnectionSimulatorConfig ----

void ConnectionSimulatorConfig_Ctor(MonoObject* self, int32_t outMin, int32_t outMean, int32_t inMin, int32_t inMean, float loss)
{
    // The arguments are passed by position, and the four integers share a type, so swapping two of
    // them would still compile. The new record is built before ReplaceRecord drops any earlier
    // one.
    ReplaceRecord(self, MORIX_NEW(ConnectionSimulatorConfig, kMemMnet, outMin, outMean, inMin, inMean, loss));
}
// The object can be disposed when a connect call gets it: ConnectWithSimulator then passes a null
// simulator on rather than throwing.
void ConnectionSimulatorConfig_Dispose(MonoObject* self) { DisposeRecord<ConnectionSimulatorConfig>(self); }

// ---- ConnectionConfigInternal ----

ConnectionConfig& Config(MonoObject* self) { return RequiredRecord<ConnectionConfig>(self); }

// Gives the object a record with default values, which the Init setters below then change one
// field at a time. It has to run before them, because they throw without a record; running it
// again drops what was set.
void ConnectionConfig_InitWrapper(MonoObject* self) { ReplaceRecord(self, MORIX_NEW(ConnectionConfig, kMemMnet)); }
// Frees only the record of this object. A topology built from the configuration is a record of its
// own, owned by its own script object.
void ConnectionConfig_Dispose(MonoObject* self) { DisposeRecord<ConnectionConfig>(self); }
// The value returned is the answer of the configuration's AddChannel; nothing about the qos value
// is checked in this layer.
uint8_t ConnectionConfig_AddChannel(MonoObject* self, uint8_t qos) { return Config(self).AddChannel(qos); }
uint8_t ConnectionConfig_get_ChannelSize(MonoObject* self) { return Config(self).ChannelSize(); }
uint8_t ConnectionConfig_GetChannel(MonoObject* self, uint8_t channelId)
{
    // The record is fetched once, so a disposed configuration throws before the channel is looked
    // at.
    const ConnectionConfig& config = Config(self);
    if (channelId > config.ChannelSize())
        ThrowIndexOutOfRangeException("requested channel greater than channel size");
    return config.GetChannel(channelId);
}
// Kept apart from the plain setters because this field can be refused: the record decides through
// SetPacketSize, and the binding turns its false into an exception.
void ConnectionConfig_InitPacketSize(MonoObject* self, uint16_t size)
{
    if (!Config(self).SetPacketSize(size))
        ThrowIndexOutOfRangeException("PacketSize is too small");
}

// A path longer than the record holds is not stored, without a word.
void StorePath(char (&field)[mnet::kConfigPathCapacity], MonoString* managedPath)
{
    // Nothing after this line throws, which matters because the text is a local object whose
    // destructor has to run.
    const String path = ConvertManagedStringArgument(managedPath);
    if (path.length() > kPathLimit)
        return;
    // The extra byte is the terminator. A path of exactly kPathLimit characters therefore fills
    // the whole field, and the stored text ends properly even when a shorter path replaces a
    // longer one.
    std::memcpy(field, path.c_str(), path.length() + 1);
}
// The configuration is looked up while the argument is formed, before StorePath converts the text,
// so a disposed object throws with no String alive. The two path setters that follow work the same
// way.
void ConnectionConfig_InitSSLCertFilePath(MonoObject* self, MonoString* path) { StorePath(Config(self).SSLCertFilePath, path); }
void ConnectionConfig_InitSSLPrivateKeyFilePath(MonoObject* self, MonoString* path) { StorePath(Config(self).SSLPrivateKeyFilePath, path); }
void ConnectionConfig_InitSSLCAFilePath(MonoObject* self, MonoString* path) { StorePath(Config(self).SSLCAFilePath, path); }

// The plain setters: the argument stored in the field's type, unchecked.
#define MORIX_MNET_CONFIG_SETTER(field, type)                                                                                              \
    void ConnectionConfig_Init##field(MonoObject* self, type value) { Config(self).field = value; }
// The second macro argument is the type in which the script's value arrives, so it has to agree
// with the script-side declaration. A new field needs a line here and a row in MORIX_MNET_CALLS;
// without the row scripts could not find the function. As they go through Config, these setters
// throw on a disposed object.
MORIX_MNET_CONFIG_SETTER(FragmentSize, uint16_t)
MORIX_MNET_CONFIG_SETTER(ResendTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(DisconnectTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(ConnectTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(MinUpdateTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(PingTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(ReducedPingTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(AllCostTimeout, uint32_t)
MORIX_MNET_CONFIG_SETTER(NetworkDropThreshold, uint8_t)
MORIX_MNET_CONFIG_SETTER(OverflowDropThreshold, uint8_t)
MORIX_MNET_CONFIG_SETTER(MaxConnectionAttempt, uint8_t)
MORIX_MNET_CONFIG_SETTER(AckDelay, uint32_t)
MORIX_MNET_CONFIG_SETTER(SendDelay, uint32_t)
MORIX_MNET_CONFIG_SETTER(MaxCombinedReliableMessageSize, uint16_t)
MORIX_MNET_CONFIG_SETTER(MaxCombinedReliableMessageCount, uint16_t)
MORIX_MNET_CONFIG_SETTER(MaxSentMessageQueueSize, uint16_t)
MORIX_MNET_CONFIG_SETTER(AcksType, uint32_t)
MORIX_MNET_CONFIG_SETTER(InitialBandwidth, uint32_t)
MORIX_MNET_CONFIG_SETTER(BandwidthPeakFactor, float)
MORIX_MNET_CONFIG_SETTER(WebSocketReceiveBufferMaxSize, uint16_t)
MORIX_MNET_CONFIG_SETTER(UdpSocketReceiveBufferMaxSize, uint32_t)
#undef MORIX_MNET_CONFIG_SETTER
void ConnectionConfig_InitUsePlatformSpecificProtocols(MonoObject* self, bool value) { Config(self).UsePlatformSpecificProtocols = value; }

// ---- HostTopologyInternal ----

HostTopology& Topology(MonoObject* self) { return RequiredRecord<HostTopology>(self); }

// Builds the topology from a configuration that stays with its own script object: the binding
// neither takes over nor frees that record.
void HostTopology_InitWrapper(MonoObject* self, MonoObject* defaultConfig, int32_t maxDefaultConnections)
{
    // Without its configuration there is nothing to build the topology from.
    const ConnectionConfig* config = RecordOf<ConnectionConfig>(defaultConfig);
    // Tested before ReplaceRecord, so a failed call leaves any topology the object already had in
    // place.
    if (config == nullptr)
        ThrowNullReferenceException("GetRef");
    // The new topology is made in full while the arguments are evaluated, and only then is an
    // earlier one deleted.
    ReplaceRecord(self, MORIX_NEW(HostTopology, kMemMnet, *config, uint16_t(maxDefaultConnections)));
}
// Adds a further configuration to an existing topology and returns the number the topology answers
// with.
uint16_t HostTopology_AddSpecialConnectionConfigWrapper(MonoObject* self, MonoObject* config)
{
    // Both objects must still have their records. Either one missing throws before
    // AddSpecialConnectionConfig runs, so the topology is not changed halfway.
    HostTopology& topology = Topology(self);
    return topology.AddSpecialConnectionConfig(RequiredRecord<ConnectionConfig>(config));
}
// This and the next two setters store the script's value as it comes, as the configuration setters
// do, and throw when the topology has no record.
void HostTopology_InitReceivedPoolSize(MonoObject* self, uint16_t value) { Topology(self).ReceivedPoolSize = value; }
void HostTopology_InitSentMessagePoolSize(MonoObject* self, uint16_t value) { Topology(self).SentMessagePoolSize = value; }
void HostTopology_InitMessagePoolSizeGrowthFactor(MonoObject* self, float value) { Topology(self).MessagePoolSizeGrowthFactor = value; }
void HostTopology_Dispose(MonoObject* self) { DisposeRecord<HostTopology>(self); }

// ---- GlobalConfigInternal ----

GlobalConfig& Global(MonoObject* self) { return RequiredRecord<GlobalConfig>(self); }

// Starts from the default values, so a script sets only what should differ. The record has an
// effect once the object is passed to InitWithParameters.
void GlobalConfig_InitWrapper(MonoObject* self) { ReplaceRecord(self, MORIX_NEW(GlobalConfig, kMemMnet)); }
// Deletes the script object's own record only; it does not stop a library that was started with
// it.
void GlobalConfig_Dispose(MonoObject* self) { DisposeRecord<GlobalConfig>(self); }
// The counterpart of the configuration setters, for the record behind GlobalConfigInternal. The
// generated name, such as GlobalConfig_InitMaxHosts, is the one that MORIX_MNET_GLOBAL_SETTER_ROW
// puts together again, so the two must keep the same pattern.
#define MORIX_MNET_GLOBAL_SETTER(field, type)                                                                                              \
    void GlobalConfig_Init##field(MonoObject* self, type value) { Global(self).field = value; }
// As with the configuration setters, the type here has to match the script's argument, and a new
// field also needs its row in the table.
MORIX_MNET_GLOBAL_SETTER(ThreadAwakeTimeout, uint32_t)
MORIX_MNET_GLOBAL_SETTER(ReactorModel, uint8_t)
MORIX_MNET_GLOBAL_SETTER(ReactorMaximumReceivedMessages, uint16_t)
MORIX_MNET_GLOBAL_SETTER(ReactorMaximumSentMessages, uint16_t)
MORIX_MNET_GLOBAL_SETTER(MaxPacketSize, uint16_t)
MORIX_MNET_GLOBAL_SETTER(MaxHosts, uint16_t)
MORIX_MNET_GLOBAL_SETTER(ThreadPoolSize, uint8_t)
MORIX_MNET_GLOBAL_SETTER(MinTimerTimeout, uint32_t)
MORIX_MNET_GLOBAL_SETTER(MaxTimerTimeout, uint32_t)
MORIX_MNET_GLOBAL_SETTER(MinNetSimulatorTimeout, uint32_t)
MORIX_MNET_GLOBAL_SETTER(MaxNetSimulatorTimeout, uint32_t)
#undef MORIX_MNET_GLOBAL_SETTER

// ---- NetworkTransport: the calls that need no running library ----

void NetworkTransport_InitWithNoParameters() { mnet::TransportLibrary::Init(nullptr); }
// A null or disposed configuration is no error here: RecordOf gives null, and Init then uses the
// defaults. The address count that Init returns is dropped.
void NetworkTransport_InitWithParameters(MonoObject* config) { mnet::TransportLibrary::Init(RecordOf<GlobalConfig>(config)); }
// Goes straight to the library class and not through Api, so calling it with nothing running does
// not throw.
void NetworkTransport_Shutdown() { mnet::TransportLibrary::Shutdown(); }
// Can be asked at any time: it gives false, not an exception, when the library is stopped, and
// also while the manager is not ready.
bool NetworkTransport_get_IsStarted() { return mnet::IsTransportStarted(); }
// Marks an id as used by moving the shared counter past it, so that GetNextSceneId does not hand
// it out again.
void NetworkTransport_AddSceneId(int32_t id)
{
    // The counter only moves forward here. From 1, adding 7 makes it 8; adding 3 afterwards
    // changes nothing, since 8 is already past it.
    if (g_NextSceneId <= id)
        g_NextSceneId = id + 1;
}
// Returns the current value and then advances it, so after the example above it gives 8 and leaves
// 9. Stopping or restarting the library does not reset the count.
int32_t NetworkTransport_GetNextSceneId() { return g_NextSceneId++; }
// Ignores the object and answers with an empty string.
MonoString* NetworkTransport_GetAssetId(MonoObject*) { return NewManagedString(""); }
// One function stands behind several table rows, the old amount and rate queries, which thus
// answer 0 with or without a running library.
int32_t NetworkTransport_Zero() { return 0; }

// ---- NetworkTransport: the calls through the running library ----

int32_t NetworkTransport_AddHostWrapper(MonoObject* topology, MonoString* address, int32_t port, int32_t, int32_t)
{
    // The library is looked up first, so a call made before Init reports the missing library even
    // when the topology is missing as well.
    TransportApi& api = Api();
    // Checked before the text is made: a throw does not run destructors.
    const HostTopology* record = RecordOf<HostTopology>(topology);
    // Here a missing record is an error with its own message, since a host cannot be made without
    // a topology.
    if (record == nullptr)
        ThrowNullReferenceException("topology is not defined");
    // Held in a local so that the pointer from c_str stays good until AddHost has returned.
    const String text = ConvertManagedStringArgument(address);
    return api.AddHost(record, text.c_str(), port);
}
// The form without an address passes null where the other passes text. The two unnamed parameters
// of both forms are accepted and not used.
int32_t NetworkTransport_AddHostWrapperWithoutIp(MonoObject* topology, int32_t port, int32_t, int32_t)
{
    TransportApi& api = Api();
    const HostTopology* record = RecordOf<HostTopology>(topology);
    if (record == nullptr)
        ThrowNullReferenceException("topology is not defined");
    // No String is made on this path, so only the library and topology checks come before the
    // call.
    return api.AddHost(record, nullptr, port);
}
// Takes the same steps as AddHostWrapper and differs in the API call, which makes the web-socket
// host.
int32_t NetworkTransport_AddWsHostWrapper(MonoObject* topology, MonoString* address, int32_t port)
{
    TransportApi& api = Api();
    const HostTopology* record = RecordOf<HostTopology>(topology);
    if (record == nullptr)
        ThrowNullReferenceException("topology is not defined");
    const String text = ConvertManagedStringArgument(address);
    return api.AddWebsocketHost(record, text.c_str(), port);
}
// The web-socket form without an address, again marked by a null pointer rather than an empty
// text.
int32_t NetworkTransport_AddWsHostWrapperWithoutIp(MonoObject* topology, int32_t port)
{
    TransportApi& api = Api();
    const HostTopology* record = RecordOf<HostTopology>(topology);
    if (record == nullptr)
        ThrowNullReferenceException("topology is not defined");
    return api.AddWebsocketHost(record, nullptr, port);
}
// The result is that of the API, which starts the removal; the reactor and the workers finish it.
bool NetworkTransport_RemoveHost(int32_t hostId) { return Api().RemoveHost(hostId); }
// Reads the setting from the running manager, not from a script's GlobalConfig object, so it
// throws when the library is stopped.
int32_t NetworkTransport_GetMaxPacketSize() { return mnet::GetTransportLibrary().GetManager().GetGlobalConfig().MaxPacketSize; }

// Shows the pattern of the calls that take an address: library first, text second, forward last.
// Out parameters come as pointers and are passed on as references, so the API writes the error
// straight into the script's variable.
int32_t NetworkTransport_Connect(int32_t hostId, MonoString* address, int32_t port, int32_t special, uint8_t* error)
{
    TransportApi& api = Api();
    const String text = ConvertManagedStringArgument(address);
    return api.Connect(hostId, text.c_str(), port, special, *error);
}
int32_t NetworkTransport_ConnectWithSimulator(int32_t hostId, MonoString* address, int32_t port, int32_t special, uint8_t* error,
                                              MonoObject* simulator)
{
    TransportApi& api = Api();
    const String text = ConvertManagedStringArgument(address);
    // The simulator is optional: a null or disposed object becomes a null pointer instead of an
    // exception.
    return api.ConnectWithSimulator(hostId, text.c_str(), port, special, *error, RecordOf<ConnectionSimulatorConfig>(simulator));
}
// The end point comes as raw bytes with a length, not as a script string or array, so no
// conversion is needed and the pointer goes on directly.
int32_t NetworkTransport_Internal_ConnectEndPoint(int32_t hostId, void* address, int32_t length, int32_t special, uint8_t* error)
{
    return Api().ConnectEndPoint(hostId, static_cast<const uint8_t*>(address), length, special, *error);
}
// Returns nothing, so a script learns of a failure only through the error byte.
void NetworkTransport_ConnectAsNetworkHost(int32_t hostId, MonoString* address, int32_t port, uint64_t network, uint64_t source,
                                           uint16_t node, uint8_t* error)
{
    TransportApi& api = Api();
    const String text = ConvertManagedStringArgument(address);
    api.ConnectAsNetworkHost(hostId, text.c_str(), port, network, source, node, *error);
}
// The long argument list is forwarded in the same order, with the error last. The network and
// source ids share a type, so exchanging them would not be caught by the compiler.
int32_t NetworkTransport_ConnectToNetworkPeer(int32_t hostId, MonoString* address, int32_t port, int32_t special, int32_t relaySlot,
                                              uint64_t network, uint64_t source, uint16_t node, int32_t bytesPerSecond,
                                              float bucketSizeFactor, uint8_t* error)
{
    TransportApi& api = Api();
    const String text = ConvertManagedStringArgument(address);
    return api.ConnectToNetworkPeer(hostId, text.c_str(), port, special, relaySlot, network, source, node, bytesPerSecond, bucketSizeFactor,
                                    *error);
}
bool NetworkTransport_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Api().Disconnect(hostId, connectionId, *error);
}
void NetworkTransport_DisconnectNetworkHost(int32_t hostId, uint8_t* error) { Api().DisconnectNetworkHost(hostId, *error); }
// The event is returned to the script as its plain number.
int32_t NetworkTransport_ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    return Api().ReceiveRelayEventFromHost(hostId, *error);
}

bool NetworkTransport_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, MonoArray* buffer, int32_t size, uint8_t* error)
{
    // Taken in its own statement so that a stopped library is reported before anything about the
    // buffer.
    TransportApi& api = Api();
    // ArrayBytes runs while the arguments are formed, so a bad buffer throws and Send is never
    // entered. In that case the error byte is not written.
    return api.Send(hostId, connectionId, channelId, ArrayBytes(buffer, size), size, *error);
}
// Guards its buffer exactly as SendWrapper does; the two differ only in the API method they reach.
bool NetworkTransport_QueueMessageForSendingWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, MonoArray* buffer,
                                                    int32_t size, uint8_t* error)
{
    TransportApi& api = Api();
    return api.QueueMessageForSending(hostId, connectionId, channelId, ArrayBytes(buffer, size), size, *error);
}
bool NetworkTransport_SendQueuedMessages(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Api().SendQueuedMessages(hostId, connectionId, *error);
}
bool NetworkTransport_NotifyConnectionSendable(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Api().NotifyConnectionSendable(hostId, connectionId, *error);
}
// The host, connection and channel ids are results here, filled by the API along with the received
// size, while the return value is the event's number.
int32_t NetworkTransport_Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, MonoArray* buffer, int32_t bufferSize,
                                 int32_t* receivedSize, uint8_t* error)
{
    TransportApi& api = Api();
    // The same size is used for the check and for the call, so the transport is told of no more
    // room than the array was shown to have.
    return api.Receive(*hostId, *connectionId, *channelId, ReceiveBytes(buffer, bufferSize), bufferSize, *receivedSize, *error);
}
// The host id is an input in this form, passed by value, whereas Receive reports which host the
// event came from.
int32_t NetworkTransport_ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, MonoArray* buffer, int32_t bufferSize,
                                         int32_t* receivedSize, uint8_t* error)
{
    TransportApi& api = Api();
    return api.ReceiveFromHost(hostId, *connectionId, *channelId, ReceiveBytes(buffer, bufferSize), bufferSize, *receivedSize, *error);
}
// Begins the multicast with the payload; SendMulticast and FinishSendMulticast carry no buffer, so
// this is the only one of the three that checks an array.
bool NetworkTransport_StartSendMulticast(int32_t hostId, int32_t channelId, MonoArray* buffer, int32_t size, uint8_t* error)
{
    TransportApi& api = Api();
    return api.StartSendMulticast(hostId, channelId, ArrayBytes(buffer, size), size, *error);
}
bool NetworkTransport_SendMulticast(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Api().SendMulticast(hostId, connectionId, *error);
}
bool NetworkTransport_FinishSendMulticast(int32_t hostId, uint8_t* error) { return Api().FinishSendMulticast(hostId, *error); }
MonoString* NetworkTransport_GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port, uint64_t* network, uint16_t* node,
                                               uint8_t* error)
{
    TransportApi& api = Api();
    // Zeroed at the start so that it is an empty, terminated string if the API refuses the call
    // and writes no address.
    char text[kConnectionInfoBufferSize] = {};
    api.GetConnectionInfo(hostId, connectionId, text, *port, *network, *node, *error);
    // The text goes back as a new managed string, since the local array ends with this function.
    return NewManagedString(text);
}
int32_t NetworkTransport_GetNetworkTimestamp() { return Api().GetNetworkTimestamp(); }
int32_t NetworkTransport_GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t* error)
{
    return Api().GetRemoteDelayTimeMS(hostId, connectionId, remoteTime, *error);
}

// The runtime calls a function with just the script's arguments, which leaves no place for a
// counter selector. Making it a template argument gives each counter a function of its own to put
// in the table, all sharing this body.
template<TransportApi::HostCounter kCounter>
int32_t HostCounter(int32_t hostId, uint8_t* error)
{
    return Api().GetHostCounter(hostId, kCounter, *error);
}
// The same scheme for counters of one connection, which need the connection id as well.
template<TransportApi::ConnectionCounter kCounter>
int32_t ConnectionCounter(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return Api().GetConnectionCounter(hostId, connectionId, kCounter, *error);
}
// Totals concern no single host, so there is no id to check and no error byte. The library must
// still be running, or Api throws.
template<TransportApi::LibraryCounter kCounter>
int32_t LibraryCounter()
{
    return Api().GetLibraryCounter(kCounter);
}

// Goes to the library itself rather than to TransportApi, because the statistics tables are
// members of TransportLibrary.
void NetworkTransport_SetPacketStat(int32_t direction, int32_t statId, int32_t messages, int32_t bytes)
{
    mnet::GetTransportLibrary().SetPacketStat(direction, statId, messages, bytes);
}
bool NetworkTransport_StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                                         int32_t subversion, int32_t timeout, uint8_t* error)
{
    return Api().StartBroadcastDiscoveryWithoutData(hostId, broadcastPort, key, version, subversion, timeout, *error);
}
// The payload and its size sit between the subversion and the timeout, in the order the API
// expects.
bool NetworkTransport_StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version,
                                                      int32_t subversion, MonoArray* buffer, int32_t size, int32_t timeout, uint8_t* error)
{
    TransportApi& api = Api();
    // The payload follows the rule for sends: a null array, or a size beyond its length, throws
    // before discovery is started.
    return api.StartBroadcastDiscoveryWithData(hostId, broadcastPort, key, version, subversion, ArrayBytes(buffer, size), size, timeout,
                                               *error);
}
// Has no error byte to report through; the one failure a script sees from this layer is the
// exception for a stopped library.
void NetworkTransport_StopBroadcastDiscovery() { Api().StopBroadcastDiscovery(); }
// Unlike get_IsStarted, this query throws when the library is stopped instead of answering false.
bool NetworkTransport_IsBroadcastDiscoveryRunning() { return Api().IsBroadcastDiscoveryRunning(); }
void NetworkTransport_SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    Api().SetBroadcastCredentials(hostId, key, version, subversion, *error);
}
MonoString* NetworkTransport_GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
{
    TransportApi& api = Api();
    // Zeroed for the same reason as in GetConnectionInfo: a refused call then yields an empty
    // string.
    char text[kConnectionInfoBufferSize] = {};
    api.GetBroadcastConnectionInfo(hostId, text, *port, *error);
    return NewManagedString(text);
}
// Copies the broadcast's message into the script's array, under the same buffer rule as the
// receive calls.
void NetworkTransport_GetBroadcastConnectionMessage(int32_t hostId, MonoArray* buffer, int32_t bufferSize, int32_t* receivedSize,
                                                    uint8_t* error)
{
    TransportApi& api = Api();
    api.GetBroadcastConnectionMessage(hostId, ReceiveBytes(buffer, bufferSize), bufferSize, *receivedSize, *error);
}

// Adjacent literals join into the full name, for example
// "MorixEngine.Networking.NetworkTransport::Connect". The comma at the end belongs to the entry,
// which is why the closing nullptr can follow the list directly.
#define MORIX_MNET_NAME_ENTRY(klass, method, function) "MorixEngine.Networking." klass "::" method,
// The cast drops the function's signature, so the compiler cannot compare it with the script
// declaration; parameter types, order and return type have to be kept in step by hand.
#define MORIX_MNET_FUNCTION_ENTRY(klass, method, function) reinterpret_cast<const void*>(&function),

// clang-format off
#define MORIX_MNET_CONFIG_SETTER_ROW(CALL, field) CALL("ConnectionConfigInternal", "Init" #field, ConnectionConfig_Init##field)
// Builds both the script name and the function name from the field: MaxHosts gives "InitMaxHosts"
// and GlobalConfig_InitMaxHosts.
#define MORIX_MNET_GLOBAL_SETTER_ROW(CALL, field) CALL("GlobalConfigInternal", "Init" #field, GlobalConfig_Init##field)
// The single list of script calls, each row giving class, method and function. CALL is a macro
// parameter, so the same rows expand once into names and once into addresses, and a row added or
// removed changes both. Several names may share a function: GetCurrentRTT and GetCurrentRtt read
// the same counter. The counter templates take one argument each, so their rows contain no extra
// comma that would split a macro argument.
#define MORIX_MNET_CALLS(CALL) \
    CALL("ConnectionSimulatorConfig", ".ctor", ConnectionSimulatorConfig_Ctor) \
    CALL("ConnectionSimulatorConfig", "Dispose", ConnectionSimulatorConfig_Dispose) \
    CALL("ConnectionConfigInternal", "InitWrapper", ConnectionConfig_InitWrapper) \
    CALL("ConnectionConfigInternal", "Dispose", ConnectionConfig_Dispose) \
    CALL("ConnectionConfigInternal", "AddChannel", ConnectionConfig_AddChannel) \
    CALL("ConnectionConfigInternal", "get_ChannelSize", ConnectionConfig_get_ChannelSize) \
    CALL("ConnectionConfigInternal", "GetChannel", ConnectionConfig_GetChannel) \
    CALL("ConnectionConfigInternal", "InitPacketSize", ConnectionConfig_InitPacketSize) \
    CALL("ConnectionConfigInternal", "InitSSLCertFilePath", ConnectionConfig_InitSSLCertFilePath) \
    CALL("ConnectionConfigInternal", "InitSSLPrivateKeyFilePath", ConnectionConfig_InitSSLPrivateKeyFilePath) \
    CALL("ConnectionConfigInternal", "InitSSLCAFilePath", ConnectionConfig_InitSSLCAFilePath) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, FragmentSize) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, ResendTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, DisconnectTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, ConnectTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, MinUpdateTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, PingTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, ReducedPingTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, AllCostTimeout) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, NetworkDropThreshold) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, OverflowDropThreshold) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, MaxConnectionAttempt) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, AckDelay) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, SendDelay) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, MaxCombinedReliableMessageSize) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, MaxCombinedReliableMessageCount) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, MaxSentMessageQueueSize) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, AcksType) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, UsePlatformSpecificProtocols) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, InitialBandwidth) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, BandwidthPeakFactor) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, WebSocketReceiveBufferMaxSize) \
    MORIX_MNET_CONFIG_SETTER_ROW(CALL, UdpSocketReceiveBufferMaxSize) \
    CALL("HostTopologyInternal", "InitWrapper", HostTopology_InitWrapper) \
    CALL("HostTopologyInternal", "AddSpecialConnectionConfigWrapper", HostTopology_AddSpecialConnectionConfigWrapper) \
    CALL("HostTopologyInternal", "InitReceivedPoolSize", HostTopology_InitReceivedPoolSize) \
    CALL("HostTopologyInternal", "InitSentMessagePoolSize", HostTopology_InitSentMessagePoolSize) \
    CALL("HostTopologyInternal", "InitMessagePoolSizeGrowthFactor", HostTopology_InitMessagePoolSizeGrowthFactor) \
    CALL("HostTopologyInternal", "Dispose", HostTopology_Dispose) \
    CALL("GlobalConfigInternal", "InitWrapper", GlobalConfig_InitWrapper) \
    CALL("GlobalConfigInternal", "Dispose", GlobalConfig_Dispose) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, ThreadAwakeTimeout) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, ReactorModel) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, ReactorMaximumReceivedMessages) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, ReactorMaximumSentMessages) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, MaxPacketSize) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, MaxHosts) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, ThreadPoolSize) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, MinTimerTimeout) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, MaxTimerTimeout) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, MinNetSimulatorTimeout) \
    MORIX_MNET_GLOBAL_SETTER_ROW(CALL, MaxNetSimulatorTimeout) \
    CALL("NetworkTransport", "InitWithNoParameters", NetworkTransport_InitWithNoParameters) \
    CALL("NetworkTransport", "InitWithParameters", NetworkTransport_InitWithParameters) \
    CALL("NetworkTransport", "Shutdown", NetworkTransport_Shutdown) \
    CALL("NetworkTransport", "get_IsStarted", NetworkTransport_get_IsStarted) \
    CALL("NetworkTransport", "AddSceneId", NetworkTransport_AddSceneId) \
    CALL("NetworkTransport", "GetNextSceneId", NetworkTransport_GetNextSceneId) \
    CALL("NetworkTransport", "GetAssetId", NetworkTransport_GetAssetId) \
    CALL("NetworkTransport", "GetCurrentIncomingMessageAmount", NetworkTransport_Zero) \
    CALL("NetworkTransport", "GetCurrentOutgoingMessageAmount", NetworkTransport_Zero) \
    CALL("NetworkTransport", "GetPacketSentRate", NetworkTransport_Zero) \
    CALL("NetworkTransport", "GetPacketReceivedRate", NetworkTransport_Zero) \
    CALL("NetworkTransport", "GetRemotePacketReceivedRate", NetworkTransport_Zero) \
    CALL("NetworkTransport", "GetNetIOTimeuS", NetworkTransport_Zero) \
    CALL("NetworkTransport", "AddHostWrapper", NetworkTransport_AddHostWrapper) \
    CALL("NetworkTransport", "AddHostWrapperWithoutIp", NetworkTransport_AddHostWrapperWithoutIp) \
    CALL("NetworkTransport", "AddWsHostWrapper", NetworkTransport_AddWsHostWrapper) \
    CALL("NetworkTransport", "AddWsHostWrapperWithoutIp", NetworkTransport_AddWsHostWrapperWithoutIp) \
    CALL("NetworkTransport", "RemoveHost", NetworkTransport_RemoveHost) \
    CALL("NetworkTransport", "GetMaxPacketSize", NetworkTransport_GetMaxPacketSize) \
    CALL("NetworkTransport", "Connect", NetworkTransport_Connect) \
    CALL("NetworkTransport", "ConnectWithSimulator", NetworkTransport_ConnectWithSimulator) \
    CALL("NetworkTransport", "Internal_ConnectEndPoint", NetworkTransport_Internal_ConnectEndPoint) \
    CALL("NetworkTransport", "ConnectAsNetworkHost", NetworkTransport_ConnectAsNetworkHost) \
    CALL("NetworkTransport", "ConnectToNetworkPeer", NetworkTransport_ConnectToNetworkPeer) \
    CALL("NetworkTransport", "Disconnect", NetworkTransport_Disconnect) \
    CALL("NetworkTransport", "DisconnectNetworkHost", NetworkTransport_DisconnectNetworkHost) \
    CALL("NetworkTransport", "ReceiveRelayEventFromHost", NetworkTransport_ReceiveRelayEventFromHost) \
    CALL("NetworkTransport", "SendWrapper", NetworkTransport_SendWrapper) \
    CALL("NetworkTransport", "QueueMessageForSendingWrapper", NetworkTransport_QueueMessageForSendingWrapper) \
    CALL("NetworkTransport", "SendQueuedMessages", NetworkTransport_SendQueuedMessages) \
    CALL("NetworkTransport", "NotifyConnectionSendable", NetworkTransport_NotifyConnectionSendable) \
    CALL("NetworkTransport", "Receive", NetworkTransport_Receive) \
    CALL("NetworkTransport", "ReceiveFromHost", NetworkTransport_ReceiveFromHost) \
    CALL("NetworkTransport", "StartSendMulticast", NetworkTransport_StartSendMulticast) \
    CALL("NetworkTransport", "SendMulticast", NetworkTransport_SendMulticast) \
    CALL("NetworkTransport", "FinishSendMulticast", NetworkTransport_FinishSendMulticast) \
    CALL("NetworkTransport", "GetConnectionInfo", NetworkTransport_GetConnectionInfo) \
    CALL("NetworkTransport", "GetNetworkTimestamp", NetworkTransport_GetNetworkTimestamp) \
    CALL("NetworkTransport", "GetRemoteDelayTimeMS", NetworkTransport_GetRemoteDelayTimeMS) \
    CALL("NetworkTransport", "GetIncomingMessageQueueSize", HostCounter<TransportApi::kIncomingMessageQueueSize>) \
    CALL("NetworkTransport", "GetOutgoingMessageQueueSize", HostCounter<TransportApi::kOutgoingMessageQueueSize>) \
    CALL("NetworkTransport", "GetOutgoingPacketCountForHost", HostCounter<TransportApi::kHostOutgoingPackets>) \
    CALL("NetworkTransport", "GetOutgoingMessageCountForHost", HostCounter<TransportApi::kHostOutgoingMessages>) \
    CALL("NetworkTransport", "GetOutgoingUserBytesCountForHost", HostCounter<TransportApi::kHostOutgoingUserBytes>) \
    CALL("NetworkTransport", "GetOutgoingSystemBytesCountForHost", HostCounter<TransportApi::kHostOutgoingSystemBytes>) \
    CALL("NetworkTransport", "GetOutgoingFullBytesCountForHost", HostCounter<TransportApi::kHostOutgoingFullBytes>) \
    CALL("NetworkTransport", "GetCurrentRTT", ConnectionCounter<TransportApi::kCurrentRtt>) \
    CALL("NetworkTransport", "GetCurrentRtt", ConnectionCounter<TransportApi::kCurrentRtt>) \
    CALL("NetworkTransport", "GetIncomingPacketLossCount", ConnectionCounter<TransportApi::kIncomingPacketLoss>) \
    CALL("NetworkTransport", "GetNetworkLostPacketNum", ConnectionCounter<TransportApi::kIncomingPacketLoss>) \
    CALL("NetworkTransport", "GetIncomingPacketCount", ConnectionCounter<TransportApi::kIncomingPackets>) \
    CALL("NetworkTransport", "GetOutgoingPacketNetworkLossPercent", ConnectionCounter<TransportApi::kOutgoingNetworkLossPercent>) \
    CALL("NetworkTransport", "GetOutgoingPacketOverflowLossPercent", ConnectionCounter<TransportApi::kOutgoingOverflowLossPercent>) \
    CALL("NetworkTransport", "GetMaxAllowedBandwidth", ConnectionCounter<TransportApi::kMaxAllowedBandwidth>) \
    CALL("NetworkTransport", "GetAckBufferCount", ConnectionCounter<TransportApi::kAckBufferCount>) \
    CALL("NetworkTransport", "GetOutgoingPacketCountForConnection", ConnectionCounter<TransportApi::kConnectionOutgoingPackets>) \
    CALL("NetworkTransport", "GetOutgoingMessageCountForConnection", ConnectionCounter<TransportApi::kConnectionOutgoingMessages>) \
    CALL("NetworkTransport", "GetOutgoingUserBytesCountForConnection", ConnectionCounter<TransportApi::kConnectionOutgoingUserBytes>) \
    CALL("NetworkTransport", "GetOutgoingSystemBytesCountForConnection", ConnectionCounter<TransportApi::kConnectionOutgoingSystemBytes>) \
    CALL("NetworkTransport", "GetOutgoingFullBytesCountForConnection", ConnectionCounter<TransportApi::kConnectionOutgoingFullBytes>) \
    CALL("NetworkTransport", "GetIncomingPacketDropCountForAllHosts", LibraryCounter<TransportApi::kIncomingPacketDropsAllHosts>) \
    CALL("NetworkTransport", "GetIncomingPacketCountForAllHosts", LibraryCounter<TransportApi::kIncomingPacketsAllHosts>) \
    CALL("NetworkTransport", "GetOutgoingPacketCount", LibraryCounter<TransportApi::kOutgoingPackets>) \
    CALL("NetworkTransport", "GetOutgoingMessageCount", LibraryCounter<TransportApi::kOutgoingMessages>) \
    CALL("NetworkTransport", "GetOutgoingUserBytesCount", LibraryCounter<TransportApi::kOutgoingUserBytes>) \
    CALL("NetworkTransport", "GetOutgoingSystemBytesCount", LibraryCounter<TransportApi::kOutgoingSystemBytes>) \
    CALL("NetworkTransport", "GetOutgoingFullBytesCount", LibraryCounter<TransportApi::kOutgoingFullBytes>) \
    CALL("NetworkTransport", "SetPacketStat", NetworkTransport_SetPacketStat) \
    CALL("NetworkTransport", "StartBroadcastDiscoveryWithoutData", NetworkTransport_StartBroadcastDiscoveryWithoutData) \
    CALL("NetworkTransport", "StartBroadcastDiscoveryWithData", NetworkTransport_StartBroadcastDiscoveryWithData) \
    CALL("NetworkTransport", "StopBroadcastDiscovery", NetworkTransport_StopBroadcastDiscovery) \
    CALL("NetworkTransport", "IsBroadcastDiscoveryRunning", NetworkTransport_IsBroadcastDiscoveryRunning) \
    CALL("NetworkTransport", "SetBroadcastCredentials", NetworkTransport_SetBroadcastCredentials) \
    CALL("NetworkTransport", "GetBroadcastConnectionInfo", NetworkTransport_GetBroadcastConnectionInfo) \
    CALL("NetworkTransport", "GetBroadcastConnectionMessage", NetworkTransport_GetBroadcastConnectionMessage)
// clang-format on

const char* const kTransportNames[] = {MORIX_MNET_CALLS(MORIX_MNET_NAME_ENTRY) nullptr};
// Entry i here belongs to entry i of kTransportNames, as both come from the same rows. Writing
// either table by hand would risk a shift by one, and a script call would then reach the wrong
// function. Both end in a null entry.
const void* const kTransportFunctions[] = {MORIX_MNET_CALLS(MORIX_MNET_FUNCTION_ENTRY) nullptr};
} // namespace

// The list has no separate count: a reader walks it up to the null entry. It is static, so the
// caller must not free it.
const char* const* GetTransportBindingNames() { return kTransportNames; }

// Passes both tables with no length, leaving the null entries to mark the end. No library needs to
// be running, since the functions look it up when they are called.
void RegisterTransportBindings() { RegisterInternalCallTable(kTransportNames, kTransportFunctions); }
} // namespace morix
