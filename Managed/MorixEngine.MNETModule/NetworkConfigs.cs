using System;
using System.Runtime.CompilerServices;

namespace MorixEngine.Networking
{
    // The kinds of delivery a channel offers.
    public enum QosType : byte
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8,
        UnreliableFragmentedSequenced = 9,
        ReliableFragmentedSequenced = 10,
    }

    // What Receive hands back.
    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    // The error byte of every transport call.
    public enum NetworkError
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10,
        DNSFailure = 11,
        UsageError = 12,
    }

    // A native connection configuration: channels, packet size, timeouts and limits.
    public sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionConfigInternal() { InitWrapper(); }
        ~ConnectionConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(QosType value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern QosType GetChannel(byte i);
        public extern byte ChannelSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSSLCertFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSSLPrivateKeyFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSSLCAFilePath(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitFragmentSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitNetworkDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitOverflowDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSendDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxCombinedReliableMessageCount(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxSentMessageQueueSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitAcksType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUsePlatformSpecificProtocols(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitInitialBandwidth(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitBandwidthPeakFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitWebSocketReceiveBufferMaxSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitUdpSocketReceiveBufferMaxSize(uint value);
    }

    // A native host topology: the default configuration with its connection count and the
    // special configurations, one connection each.
    public sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(ConnectionConfigInternal config, int maxDefaultConnections) { InitWrapper(config, maxDefaultConnections); }
        ~HostTopologyInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ushort AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReceivedPoolSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitSentMessagePoolSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMessagePoolSizeGrowthFactor(float value);
    }

    // The native library-wide configuration Init starts the transport with.
    public sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal() { InitWrapper(); }
        ~GlobalConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadAwakeTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorModel(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumReceivedMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitReactorMaximumSentMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxHosts(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitThreadPoolSize(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinTimerTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxTimerTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMinNetSimulatorTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InitMaxNetSimulatorTimeout(uint value);
    }

    // The delays and loss of the network simulator.
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay, float packetLossPercentage);
        ~ConnectionSimulatorConfig() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }
}
