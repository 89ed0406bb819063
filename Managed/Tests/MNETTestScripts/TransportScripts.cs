using System;
using System.Text;
using System.Threading;
using MorixEngine;
using MorixEngine.Networking;
using Morix.Tests;

// Scripts driving the transport through NetworkTransport and the configuration classes.
public static class TransportScripts
{
    static byte error;

    static string Err(Func<object> call)
    {
        string value = Outcome.Value(call);
        return value + " e" + error;
    }

    public static ConnectionConfigInternal TwoChannels()
    {
        ConnectionConfigInternal config = new ConnectionConfigInternal();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.Unreliable);
        return config;
    }

    // The calls that need the library, made while it is stopped, and those that do not.
    public static string BeforeInit()
    {
        StringBuilder text = new StringBuilder();
        text.AppendLine(Outcome.Value(() => NetworkTransport.IsStarted));
        text.AppendLine(Outcome.Value(() => NetworkTransport.Connect(0, "127.0.0.1", 9, 0, out error)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddWsHostWrapper(null, "127.0.0.1", 9)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.GetMaxPacketSize()));
        text.AppendLine(Outcome.Value(() => NetworkTransport.SendWrapper(0, 1, 0, new byte[4], 4, out error)));
        text.AppendLine(Outcome.Of(() => NetworkTransport.SetPacketStat(0, 1, 2, 3)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.GetPacketSentRate()));
        text.AppendLine(Outcome.Value(() => NetworkTransport.GetAssetId(null)));
        return text.ToString();
    }

    // Channel i of kind i, as the Python peer's codec reads them.
    public static ConnectionConfigInternal KindChannels(int count)
    {
        ConnectionConfigInternal config = new ConnectionConfigInternal();
        for (int i = 0; i < count; ++i)
            config.AddChannel((QosType)i);
        return config;
    }

    public static void Dispose(IDisposable disposable) { disposable.Dispose(); }

    public static string Channels()
    {
        ConnectionConfigInternal config = new ConnectionConfigInternal();
        config.AddChannel(QosType.Reliable);
        config.AddChannel(QosType.ReliableSequenced);
        StringBuilder text = new StringBuilder();
        text.AppendLine(Outcome.Value(() => config.ChannelSize));
        text.AppendLine(Outcome.Value(() => config.GetChannel(3)));
        text.AppendLine(Outcome.Value(() => config.GetChannel(2)));
        text.AppendLine(Outcome.Value(() => config.GetChannel(1)));
        text.AppendLine(Outcome.Of(() => config.InitPacketSize(37)));
        text.AppendLine(Outcome.Of(() => config.InitPacketSize(38)));
        config.Dispose();
        text.AppendLine(Outcome.Value(() => config.ChannelSize));
        text.AppendLine(Outcome.Of(() => config.Dispose()));
        return text.ToString();
    }

    // A configuration with every setter called, for the test to read its record.
    public static ConnectionConfigInternal EverySetter(string path)
    {
        ConnectionConfigInternal c = new ConnectionConfigInternal();
        c.InitFragmentSize(401);
        c.InitResendTimeout(1201);
        c.InitDisconnectTimeout(2001);
        c.InitConnectTimeout(2002);
        c.InitMinUpdateTimeout(11);
        c.InitPingTimeout(501);
        c.InitReducedPingTimeout(101);
        c.InitAllCostTimeout(21);
        c.InitNetworkDropThreshold(6);
        c.InitOverflowDropThreshold(7);
        c.InitMaxConnectionAttempt(12);
        c.InitAckDelay(34);
        c.InitSendDelay(13);
        c.InitMaxCombinedReliableMessageSize(99);
        c.InitMaxCombinedReliableMessageCount(9);
        c.InitMaxSentMessageQueueSize(777);
        c.InitAcksType(3);
        c.InitUsePlatformSpecificProtocols(true);
        c.InitInitialBandwidth(123456);
        c.InitBandwidthPeakFactor(2.5f);
        c.InitWebSocketReceiveBufferMaxSize(4096);
        c.InitUdpSocketReceiveBufferMaxSize(65536);
        c.InitPacketSize(1200);
        c.InitSSLCertFilePath(path);
        c.InitSSLPrivateKeyFilePath(path + "k");
        c.InitSSLCAFilePath(path.Substring(1));
        return c;
    }

    public static GlobalConfigInternal EveryGlobalSetter()
    {
        GlobalConfigInternal g = new GlobalConfigInternal();
        g.InitThreadAwakeTimeout(11);
        g.InitReactorModel(1);
        g.InitReactorMaximumReceivedMessages(1025);
        g.InitReactorMaximumSentMessages(1026);
        g.InitMaxPacketSize(1800);
        g.InitMaxHosts(300);
        g.InitThreadPoolSize(2);
        g.InitMinTimerTimeout(2);
        g.InitMaxTimerTimeout(11000);
        g.InitMinNetSimulatorTimeout(3);
        g.InitMaxNetSimulatorTimeout(11001);
        return g;
    }

    public static HostTopologyInternal Topology(ConnectionConfigInternal config)
    {
        HostTopologyInternal topology = new HostTopologyInternal(config, 4);
        topology.InitReceivedPoolSize(900);
        topology.InitSentMessagePoolSize(901);
        topology.InitMessagePoolSizeGrowthFactor(0.5f);
        return topology;
    }

    public static string SpecialAndDisposed()
    {
        StringBuilder text = new StringBuilder();
        ConnectionConfigInternal config = TwoChannels();
        HostTopologyInternal topology = new HostTopologyInternal(config, 2);
        text.AppendLine(Outcome.Value(() => topology.AddSpecialConnectionConfigWrapper(config)));
        text.AppendLine(Outcome.Value(() => topology.AddSpecialConnectionConfigWrapper(null)));
        text.AppendLine(Outcome.Of(() => new HostTopologyInternal(null, 2)));
        topology.Dispose();
        text.AppendLine(Outcome.Of(() => topology.InitReceivedPoolSize(1)));
        config.Dispose();
        GlobalConfigInternal global = new GlobalConfigInternal();
        global.Dispose();
        text.AppendLine(Outcome.Of(() => global.InitMaxHosts(3)));
        ConnectionSimulatorConfig simulator = new ConnectionSimulatorConfig(1, 2, 3, 4, 5.0f);
        simulator.Dispose();
        text.AppendLine(Outcome.Of(() => simulator.Dispose()));
        return text.ToString();
    }

    public static string SceneIds()
    {
        NetworkTransport.AddSceneId(5);
        string text = NetworkTransport.GetNextSceneId() + " " + NetworkTransport.GetNextSceneId();
        NetworkTransport.AddSceneId(3);
        text += " " + NetworkTransport.GetNextSceneId();
        NetworkTransport.AddSceneId(9);
        text += " " + NetworkTransport.GetNextSceneId();
        return text;
    }

    public static string LifeCycle()
    {
        StringBuilder text = new StringBuilder();
        GlobalConfigInternal first = new GlobalConfigInternal();
        first.InitMaxPacketSize(1400);
        GlobalConfigInternal second = new GlobalConfigInternal();
        second.InitMaxPacketSize(900);
        NetworkTransport.Init(first);
        NetworkTransport.Init(second);
        text.AppendLine(NetworkTransport.IsStarted + " " + NetworkTransport.GetMaxPacketSize());
        NetworkTransport.Shutdown();
        NetworkTransport.Shutdown();
        text.AppendLine(NetworkTransport.IsStarted + " " + Outcome.Value(() => NetworkTransport.GetMaxPacketSize()));
        NetworkTransport.Init((GlobalConfigInternal)null);
        text.AppendLine(NetworkTransport.IsStarted + " " + NetworkTransport.GetMaxPacketSize());
        NetworkTransport.Shutdown();
        NetworkTransport.Init();
        text.AppendLine(NetworkTransport.IsStarted + " " + NetworkTransport.GetMaxPacketSize());
        NetworkTransport.Shutdown();
        first.Dispose();
        second.Dispose();
        return text.ToString();
    }

    // Refusals once the library runs: the exceptions of the scripting layer and the errors the
    // operations report.
    public static string Refusals()
    {
        NetworkTransport.Init();
        error = 0;
        StringBuilder text = new StringBuilder();
        ConnectionConfigInternal config = TwoChannels();
        HostTopologyInternal topology = new HostTopologyInternal(config, 4);
        int host = NetworkTransport.AddHost(topology, 0, "127.0.0.1");
        text.AppendLine("host " + host);
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddWsHostWrapper(null, "127.0.0.1", 9)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddWsHostWrapperWithoutIp(null, 9)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddHostWrapper(null, "127.0.0.1", 9, 0, 0)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddHostWrapperWithoutIp(null, 9, 0, 0)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddWsHostWrapper(topology, "127.0.0.1", 70000)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddWsHostWrapper(topology, "127.0.0.1", 0)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.AddWsHostWrapperWithoutIp(topology, 0)));
        text.AppendLine(Err(() => NetworkTransport.SendWrapper(host, 1, 0, null, 4, out error)));
        text.AppendLine(Err(() => NetworkTransport.SendWrapper(host, 1, 0, new byte[4], 5, out error)));
        text.AppendLine(Err(() => NetworkTransport.QueueMessageForSendingWrapper(host, 1, 0, new byte[4], 5, out error)));
        text.AppendLine(Err(() => NetworkTransport.StartSendMulticast(host, 0, new byte[2], 3, out error)));
        text.AppendLine(Err(() => NetworkTransport.StartBroadcastDiscoveryWithData(host, 9, 1, 1, 1, new byte[2], 3, 100, out error)));
        int h, c, ch, size;
        text.AppendLine(Err(() => NetworkTransport.Receive(out h, out c, out ch, new byte[8], 9, out size, out error)));
        text.AppendLine(Err(() => NetworkTransport.ReceiveFromHost(host, out c, out ch, null, 0, out size, out error)));
        text.AppendLine(Err(() => NetworkTransport.SendWrapper(host, 1, 0, new byte[4], -1, out error)));
        text.AppendLine(Err(() => NetworkTransport.SendWrapper(host, 1, 0, new byte[4], 0, out error)));
        text.AppendLine(Err(() => NetworkTransport.Connect(7, "127.0.0.1", 9, 0, out error)));
        text.AppendLine(Err(() => NetworkTransport.ConnectWithSimulator(host, "127.0.0.1", 9, 0, out error, new ConnectionSimulatorConfig(0, 0, 0, 0, 0))));
        text.AppendLine(Outcome.Value(() => NetworkTransport.RemoveHost(0xFFFE)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.RemoveHost(7)));
        text.AppendLine(Outcome.Value(() => NetworkTransport.GetPacketSentRate()));
        topology.Dispose();
        config.Dispose();
        NetworkTransport.Shutdown();
        return text.ToString();
    }

    public static int AddHost(ConnectionConfigInternal config, string ip)
    {
        HostTopologyInternal topology = new HostTopologyInternal(config, 4);
        int host = ip == null ? NetworkTransport.AddHostWrapperWithoutIp(topology, 0, 0, 0) : NetworkTransport.AddHostWrapper(topology, ip, 0, 0, 0);
        topology.Dispose();
        return host;
    }

    public static string Connect(int host, int port)
    {
        return Err(() => NetworkTransport.Connect(host, "127.0.0.1", port, 0, out error));
    }

    // The next event of the host (waiting up to ten seconds): kind, connection, channel and text;
    // across hosts, any host's (an event of another host is dropped).
    public static string Next(int onHost) { return NextEvent(onHost, false); }
    public static string NextAcrossHosts(int onHost) { return NextEvent(onHost, true); }

    static string NextEvent(int onHost, bool acrossHosts)
    {
        byte[] buffer = new byte[1500];
        DateTime end = DateTime.UtcNow.AddSeconds(10);
        while (DateTime.UtcNow < end)
        {
            int host = onHost, connection, channel, size;
            NetworkEventType e = acrossHosts ? NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error)
                                             : NetworkTransport.ReceiveFromHost(onHost, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (e != NetworkEventType.Nothing && host == onHost)
                return e + " " + connection + " " + (e == NetworkEventType.DataEvent ? channel + " " + Encoding.ASCII.GetString(buffer, 0, size) : "");
            if (e == NetworkEventType.Nothing)
                Thread.Sleep(1);
        }
        return "none";
    }

    // A web-socket host of four connections on the address (none: every address) and port.
    public static int AddWebSocketHost(ConnectionConfigInternal config, string ip, int port)
    {
        HostTopologyInternal topology = new HostTopologyInternal(config, 4);
        int host = ip == null ? NetworkTransport.AddWsHostWrapperWithoutIp(topology, port) : NetworkTransport.AddWsHostWrapper(topology, ip, port);
        topology.Dispose();
        return host;
    }

    public static string ConnectSpecial(int host, int port, int special)
    {
        return Err(() => NetworkTransport.Connect(host, "127.0.0.1", port, special, out error));
    }

    // The next event across hosts (waiting up to ten seconds) with the host that gave it.
    public static string NextOfAny()
    {
        byte[] buffer = new byte[1500];
        DateTime end = DateTime.UtcNow.AddSeconds(10);
        while (DateTime.UtcNow < end)
        {
            int host, connection, channel, size;
            NetworkEventType e = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (e != NetworkEventType.Nothing)
                return host + " " + e + " " + connection + " " + (e == NetworkEventType.DataEvent ? channel + " " + Encoding.ASCII.GetString(buffer, 0, size) : "");
            Thread.Sleep(1);
        }
        return "none";
    }

    public static string Send(int host, int connection, int channel, string message)
    {
        byte[] bytes = Encoding.ASCII.GetBytes(message);
        return Err(() => NetworkTransport.Send(host, connection, channel, bytes, bytes.Length, out error));
    }

    public static string Queue(int host, int connection, int channel, string message)
    {
        byte[] bytes = Encoding.ASCII.GetBytes(message);
        string queued = Err(() => NetworkTransport.QueueMessageForSending(host, connection, channel, bytes, bytes.Length, out error));
        return queued + " " + Err(() => NetworkTransport.SendQueuedMessages(host, connection, out error));
    }

    public static string Info(int host, int connection)
    {
        int port;
        ulong network;
        ushort node;
        string address = NetworkTransport.GetConnectionInfo(host, connection, out port, out network, out node, out error);
        return address + " " + port + " " + network + " " + node + " e" + error;
    }

    public static string Disconnect(int host, int connection) { return Err(() => NetworkTransport.Disconnect(host, connection, out error)); }

    public static string Remove(int host) { return Outcome.Value(() => NetworkTransport.RemoveHost(host)); }

    public static void Start() { NetworkTransport.Init(); }

    public static void Stop() { NetworkTransport.Shutdown(); }

    // Every further call once, on an established connection: one outcome a line.
    public static string EveryOtherCall(int host, int connection)
    {
        error = 0;
        StringBuilder text = new StringBuilder();
        byte[] two = new byte[] { 0x41, 0x42 };
        int port, size;
        text.AppendLine("multicast " + Err(() => NetworkTransport.StartSendMulticast(host, 1, two, 2, out error)) + " " +
                        Err(() => NetworkTransport.SendMulticast(host, connection, out error)) + " " +
                        Err(() => NetworkTransport.FinishSendMulticast(host, out error)));
        text.AppendLine("notify " + Err(() => NetworkTransport.NotifyConnectionSendable(host, connection, out error)));
        text.AppendLine("endpoint " + Err(() => NetworkTransport.Internal_ConnectEndPoint(host, IntPtr.Zero, 0, 0, out error)));
        // Relay addresses that do not resolve and a leave while never registered; discovery
        // refused by its parameter check, so no packet leaves the machine (the relay and
        // discovery scripts below run them for real).
        text.AppendLine("relay " + Err(() => { NetworkTransport.ConnectAsNetworkHost(host, "no relay", 9, 1, 2, 3, out error); return 0; }) + " " +
                        Err(() => NetworkTransport.ConnectToNetworkPeer(host, "no relay", 9, 0, 0, 1, 2, 3, 0, 0, out error)) + " " +
                        Err(() => NetworkTransport.ReceiveRelayEventFromHost(host, out error)) + " " +
                        Err(() => { NetworkTransport.DisconnectNetworkHost(host, out error); return 0; }));
        text.AppendLine("broadcast " + Err(() => NetworkTransport.StartBroadcastDiscoveryWithoutData(host, 0, 1, 1, 1, 100, out error)) + " " +
                        Err(() => NetworkTransport.StartBroadcastDiscoveryWithData(host, 65535, 1, 1, 1, two, 2, 100, out error)) + " " +
                        Outcome.Of(() => NetworkTransport.StopBroadcastDiscovery()) + " " +
                        Outcome.Value(() => NetworkTransport.IsBroadcastDiscoveryRunning()) + " " +
                        Err(() => { NetworkTransport.SetBroadcastCredentials(host, 1, 1, 1, out error); return 0; }) + " [" +
                        Err(() => NetworkTransport.GetBroadcastConnectionInfo(host, out port, out error)) + "] " +
                        Err(() => { NetworkTransport.GetBroadcastConnectionMessage(host, new byte[4], 4, out size, out error); return 0; }));
        text.AppendLine("time " + (NetworkTransport.GetNetworkTimestamp() != 0) + " " +
                        Err(() => NetworkTransport.GetRemoteDelayTimeMS(host, connection, NetworkTransport.GetNetworkTimestamp(), out error) >= 0));
        text.AppendLine("host " + Err(() => NetworkTransport.GetIncomingMessageQueueSize(host, out error) >= 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingMessageQueueSize(host, out error) >= 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingPacketCountForHost(host, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingMessageCountForHost(host, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingUserBytesCountForHost(host, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingSystemBytesCountForHost(host, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingFullBytesCountForHost(host, out error) > 0));
        text.AppendLine("connection " + Err(() => NetworkTransport.GetCurrentRTT(host, connection, out error) >= 0) + " " +
                        Err(() => NetworkTransport.GetCurrentRtt(host, connection, out error) == NetworkTransport.GetCurrentRTT(host, connection, out error)) + " " +
                        Err(() => NetworkTransport.GetIncomingPacketLossCount(host, connection, out error) >= 0) + " " +
                        Err(() => NetworkTransport.GetNetworkLostPacketNum(host, connection, out error) == NetworkTransport.GetIncomingPacketLossCount(host, connection, out error)) + " " +
                        Err(() => NetworkTransport.GetIncomingPacketCount(host, connection, out error) >= 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingPacketNetworkLossPercent(host, connection, out error)) + " " +
                        Err(() => NetworkTransport.GetOutgoingPacketOverflowLossPercent(host, connection, out error)) + " " +
                        Err(() => NetworkTransport.GetMaxAllowedBandwidth(host, connection, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetAckBufferCount(host, connection, out error) >= 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingPacketCountForConnection(host, connection, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingMessageCountForConnection(host, connection, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingUserBytesCountForConnection(host, connection, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingSystemBytesCountForConnection(host, connection, out error) > 0) + " " +
                        Err(() => NetworkTransport.GetOutgoingFullBytesCountForConnection(host, connection, out error) > 0));
        text.AppendLine("totals " + (NetworkTransport.GetIncomingPacketCountForAllHosts() > 0) + " " +
                        (NetworkTransport.GetIncomingPacketDropCountForAllHosts() >= 0) + " " + (NetworkTransport.GetOutgoingPacketCount() > 0) + " " +
                        (NetworkTransport.GetOutgoingMessageCount() > 0) + " " + (NetworkTransport.GetOutgoingUserBytesCount() > 0) + " " +
                        (NetworkTransport.GetOutgoingSystemBytesCount() > 0) + " " + (NetworkTransport.GetOutgoingFullBytesCount() > 0));
        NetworkTransport.SetPacketStat(0, 3, 4, 5);
        text.AppendLine("zeros " + NetworkTransport.GetCurrentIncomingMessageAmount() + NetworkTransport.GetCurrentOutgoingMessageAmount() +
                        NetworkTransport.GetPacketSentRate() + NetworkTransport.GetPacketReceivedRate() + NetworkTransport.GetRemotePacketReceivedRate() +
                        NetworkTransport.GetNetIOTimeuS());
        return text.ToString();
    }

    // The relay host's next registration event other than Nothing (waiting up to ten seconds).
    static string RelayEvent(int host)
    {
        DateTime end = DateTime.UtcNow.AddSeconds(10);
        while (DateTime.UtcNow < end)
        {
            NetworkEventType e = NetworkTransport.ReceiveRelayEventFromHost(host, out error);
            if (e != NetworkEventType.Nothing)
                return e + " e" + error;
            Thread.Sleep(1);
        }
        return "none";
    }

    // Through the relay server at 127.0.0.1:relayPort: one host registers in the network under
    // node 7, a second reaches it by network and node, a message goes each way, both
    // connections' info, then the host leaves. One outcome a line.
    public static string ThroughTheRelay(int relayPort)
    {
        NetworkTransport.Init();
        error = 0;
        StringBuilder text = new StringBuilder();
        ConnectionConfigInternal config = TwoChannels();
        int listener = AddHost(config, "127.0.0.1");
        int caller = AddHost(config, "127.0.0.1");
        const ulong network = 0x0102030405060708;
        text.AppendLine("register " + Err(() => { NetworkTransport.ConnectAsNetworkHost(listener, "127.0.0.1", relayPort, network, 0x1112131415161718, 7, out error); return 0; }));
        text.AppendLine("again " + Err(() => { NetworkTransport.ConnectAsNetworkHost(listener, "127.0.0.1", relayPort, network, 0x1112131415161718, 7, out error); return 0; }));
        text.AppendLine("registered " + RelayEvent(listener) + " " + Err(() => NetworkTransport.ReceiveRelayEventFromHost(listener, out error)));
        int connection = NetworkTransport.ConnectToNetworkPeer(caller, "127.0.0.1", relayPort, 0, 0, network, 0x2122232425262728, 7, 0, 0, out error);
        text.AppendLine("peer " + connection + " e" + error);
        string accepted = Next(listener);
        text.AppendLine("listener " + accepted);
        text.AppendLine("caller " + Next(caller));
        int atListener = accepted.StartsWith("ConnectEvent ") ? int.Parse(accepted.Split(' ')[1]) : 0;
        text.AppendLine("send " + Send(caller, connection, 0, "to the registered host"));
        text.AppendLine("listener " + Next(listener));
        text.AppendLine("send " + Send(listener, atListener, 0, "back through the relay"));
        text.AppendLine("caller " + Next(caller));
        text.AppendLine("info " + Info(caller, connection));
        text.AppendLine("info " + Info(listener, atListener));
        text.AppendLine("leave " + Err(() => { NetworkTransport.DisconnectNetworkHost(listener, out error); return 0; }) + " " + RelayEvent(listener));
        config.Dispose();
        NetworkTransport.Shutdown();
        return text.ToString();
    }

    // The host announces itself to the receiver's port with the payload every 50 ms (the library
    // started inside a network namespace whose one broadcast address leads to the receiver).
    public static string StartDiscovery(int host, int receiverPort, int key, int version, int subversion, string payload)
    {
        error = 0;
        byte[] bytes = Encoding.ASCII.GetBytes(payload);
        return "start " + Err(() => NetworkTransport.StartBroadcastDiscoveryWithData(host, receiverPort, key, version, subversion, bytes, bytes.Length, 50, out error)) +
               " again " + Err(() => NetworkTransport.StartBroadcastDiscoveryWithoutData(host, receiverPort, key, version, subversion, 50, out error)) +
               " running " + NetworkTransport.IsBroadcastDiscoveryRunning();
    }

    // The stop, and the reactor's return to idle (waiting up to ten seconds).
    public static string StopDiscovery()
    {
        NetworkTransport.StopBroadcastDiscovery();
        bool pending = NetworkTransport.IsBroadcastDiscoveryRunning();
        DateTime end = DateTime.UtcNow.AddSeconds(10);
        while (NetworkTransport.IsBroadcastDiscoveryRunning() && DateTime.UtcNow < end)
            Thread.Sleep(1);
        return "pending " + pending + " running " + NetworkTransport.IsBroadcastDiscoveryRunning();
    }

    public static string ExpectCredentials(int host, int key, int version, int subversion)
    {
        return Err(() => { NetworkTransport.SetBroadcastCredentials(host, key, version, subversion, out error); return 0; });
    }

    // The broadcast events the host hears within the time: "sender port payload" each, the
    // payload read again into a buffer one byte too small.
    public static string HeardBroadcasts(int host, int milliseconds)
    {
        StringBuilder text = new StringBuilder();
        byte[] buffer = new byte[64];
        DateTime end = DateTime.UtcNow.AddMilliseconds(milliseconds);
        while (DateTime.UtcNow < end)
        {
            int connection, channel, size;
            NetworkEventType e = NetworkTransport.ReceiveFromHost(host, out connection, out channel, buffer, buffer.Length, out size, out error);
            if (e == NetworkEventType.Nothing)
            {
                Thread.Sleep(1);
                continue;
            }
            if (e != NetworkEventType.BroadcastEvent)
                continue;
            int port, received;
            string sender = NetworkTransport.GetBroadcastConnectionInfo(host, out port, out error);
            NetworkTransport.GetBroadcastConnectionMessage(host, buffer, buffer.Length, out received, out error);
            string line = sender + " " + port + " " + Encoding.ASCII.GetString(buffer, 0, received) + " e" + error;
            if (received > 0)
            {
                NetworkTransport.GetBroadcastConnectionMessage(host, new byte[received - 1], received - 1, out received, out error);
                line += " small " + received + " e" + error;
            }
            text.AppendLine(line);
        }
        return text.ToString();
    }
}
