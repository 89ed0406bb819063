using System;
using System.Runtime.CompilerServices;

namespace MorixEngine.Networking
{
    // The message transport: hosts on UDP ports, connections between hosts, messages on the
    // channels of a connection's configuration. Every call but Init, Shutdown, IsStarted and the
    // scene ids needs a started library; each reports failure through its error byte.
    public sealed class NetworkTransport
    {
        NetworkTransport() {}

        // ---- Start and stop ----
        public static void Init() { InitWithNoParameters(); }
        public static void Init(GlobalConfigInternal config) { InitWithParameters(config); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        public static extern bool IsStarted { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // ---- Scene ids and constant statistics ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNextSceneId();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetId(GameObject go);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketSentRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPacketReceivedRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemotePacketReceivedRate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetIOTimeuS();

        // ---- Hosts ----
        public static int AddHost(HostTopologyInternal topology, int port, string ip)
        {
            return ip == null ? AddHostWrapperWithoutIp(topology, port, 0, 0) : AddHostWrapper(topology, ip, port, 0, 0);
        }
        public static int AddWebsocketHost(HostTopologyInternal topology, int port, string ip)
        {
            return ip == null ? AddWsHostWrapperWithoutIp(topology, port) : AddWsHostWrapper(topology, ip, port);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddHostWrapper(HostTopologyInternal topology, string ip, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddHostWrapperWithoutIp(HostTopologyInternal topology, int port, int minTimeout, int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddWsHostWrapper(HostTopologyInternal topology, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topology, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxPacketSize();

        // ---- Connections ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId, out byte error, ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Internal_ConnectEndPoint(int hostId, IntPtr sockAddrStorage, int sockAddrStorageLen, int exceptionConnectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ConnectAsNetworkHost(int hostId, string address, int port, ulong network, ulong source, ushort node, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId, int relaySlotId, ulong network, ulong source, ushort node, int bytesPerSec, float bucketSizeFactor, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveRelayEventFromHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network, out ushort dstNode, out byte error);

        // ---- Messages ----
        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        public static bool QueueMessageForSending(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            return QueueMessageForSendingWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool QueueMessageForSendingWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendQueuedMessages(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool NotifyConnectionSendable(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool FinishSendMulticast(int hostId, out byte error);

        // ---- Time ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);

        // ---- Counters of a host ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingMessageQueueSize(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageQueueSize(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingUserBytesCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingSystemBytesCountForHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingFullBytesCountForHost(int hostId, out byte error);

        // ---- Counters of a connection ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRTT(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketLossCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketNetworkLossPercent(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketOverflowLossPercent(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaxAllowedBandwidth(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAckBufferCount(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingUserBytesCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingSystemBytesCountForConnection(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingFullBytesCountForConnection(int hostId, int connectionId, out byte error);

        // ---- Totals of the library ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketDropCountForAllHosts();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingPacketCountForAllHosts();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingPacketCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingMessageCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingUserBytesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingSystemBytesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingFullBytesCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPacketStat(int direction, int packetStatId, int numMsgs, int numBytes);

        // ---- Broadcast discovery ----
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartBroadcastDiscoveryWithoutData(int hostId, int broadcastPort, int key, int version, int subversion, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartBroadcastDiscoveryWithData(int hostId, int broadcastPort, int key, int version, int subversion, byte[] buffer, int size, int timeout, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetBroadcastCredentials(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize, out int receivedSize, out byte error);
    }
}
