using System;
using System.Text;
using MorixEngine;

namespace Morix.LegacyNetworkTests
{
    // Scripts that drive legacy networking's scripting classes for the binding tests. Each
    // returns what it saw as text (values space-separated); thrown exceptions are caught and
    // named, "!Class:message", so the test reads them as values.
    public static partial class NetworkBindingScripts
    {
        static string B(bool value) { return value ? "1" : "0"; }

        static string Thrown(Action call)
        {
            try
            {
                call();
                return "none";
            }
            catch (Exception exception)
            {
                return "!" + exception.GetType().Name + ":" + exception.Message;
            }
        }

        // Network's settings.
        public static void SetSettings()
        {
            Network.sendRate = 23.5F;
            Network.logLevel = NetworkLogLevel.Informational;
            Network.proxyIP = "127.0.0.5";
            Network.proxyPort = 4321;
            Network.useProxy = true;
            Network.proxyPassword = "secret";
            Network.minimumAllocatableViewIDs = 250;
            Network.isMessageQueueRunning = false;
            Network.natFacilitatorIP = "127.0.0.6";
            Network.natFacilitatorPort = 5005;
            Network.connectionTesterIP = "127.0.0.7";
            Network.connectionTesterPort = 1073;
        }

        public static string ReadSettings()
        {
            return Network.sendRate.ToString("R") + " " + (int)Network.logLevel + " " + Network.proxyIP + " " + Network.proxyPort + " " +
                   B(Network.useProxy) + " " + Network.proxyPassword + " " + Network.minimumAllocatableViewIDs + " " +
                   B(Network.isMessageQueueRunning) + " " + Network.natFacilitatorIP + " " + Network.natFacilitatorPort + " " +
                   Network.connectionTesterIP + " " + Network.connectionTesterPort;
        }

        public static void SetNullTexts()
        {
            Network.proxyPassword = null;
            Network.incomingPassword = null;
        }

        public static string Passwords()
        {
            return "[" + Network.proxyPassword + "] [" + Network.incomingPassword + "]";
        }

        public static void SetIncomingPassword(string text) { Network.incomingPassword = text; }

        public static string SetMaxConnections(int count)
        {
            Network.maxConnections = count;
            return Network.maxConnections.ToString();
        }

        public static void SetUseNat(bool value) { Network.useNat = value; }
        public static bool UseNat() { return Network.useNat; }

        // The peer's state: peer type, server, client, player.
        public static string PeerState()
        {
            return (int)Network.peerType + " " + B(Network.isServer) + " " + B(Network.isClient) + " " + Network.player;
        }

        public static int StartServer(int connections, int port, bool deprecated)
        {
            Network.InitializeSecurity();
            return (int)(deprecated ? Network.InitializeServer(connections, port) : Network.InitializeServer(connections, port, false));
        }

        public static int ConnectTo(string ip, int port) { return (int)Network.Connect(ip, port); }
        public static int ConnectToList(string[] ips, int port) { return (int)Network.Connect(ips, port, null); }
        public static int ConnectToGuid(string guid) { return (int)Network.Connect(guid, (string)null); }
        public static void Disconnect() { Network.Disconnect(200); }

        public static string Connections()
        {
            NetworkPlayer[] players = Network.connections;
            if (players == null)
                return "null";
            StringBuilder text = new StringBuilder(players.Length.ToString());
            foreach (NetworkPlayer player in players)
                text.Append(' ').Append(player);
            return text.ToString();
        }

        public static void CloseConnection(int index) { Network.CloseConnection(new NetworkPlayer(index), true); }

        // A player's address, port and GUID, and this peer's own and external ones.
        public static string Player(int index)
        {
            NetworkPlayer player = new NetworkPlayer(index);
            return "[" + player.ipAddress + "] " + player.port + " " + player.guid;
        }

        public static string Self()
        {
            NetworkPlayer self = Network.player;
            return self + " [" + self.ipAddress + "] " + self.port + " " + self.guid + " [" + self.externalIP + "] " + self.externalPort;
        }

        public static string Pings(int index)
        {
            NetworkPlayer player = new NetworkPlayer(index);
            return Network.GetLastPing(player) + " " + Network.GetAveragePing(player);
        }

        public static void Groups(int index)
        {
            NetworkPlayer player = new NetworkPlayer(index);
            Network.SetReceivingEnabled(player, 3, false);
            Network.SetSendingEnabled(4, false);
            Network.SetSendingEnabled(player, 5, false);
        }

        public static void RemoveRPCs(int index)
        {
            Network.RemoveRPCs(new NetworkPlayer(index));
            Network.RemoveRPCs(new NetworkPlayer(index), 2);
            Network.RemoveRPCs(NetworkViewID.unassigned);
            Network.RemoveRPCsInGroup(3);
        }

        public static void SetLevelPrefix(int prefix) { Network.SetLevelPrefix(prefix); }
        public static double Time() { return Network.time; }
        public static int TestConnection(bool nat, bool force) { return (int)(nat ? Network.TestConnectionNAT(force) : Network.TestConnection(force)); }
        public static bool HavePublicAddress() { return Network.HavePublicAddress(); }

        // View IDs: allocated, unassigned, ownership and comparison.
        public static string ViewIDs()
        {
            NetworkViewID allocated = Network.AllocateViewID();
            NetworkViewID same = allocated;
            NetworkViewID none = NetworkViewID.unassigned;
            return allocated + "|" + B(allocated.isMine) + " " + allocated.owner + " " + B(allocated == same) + " " + B(allocated != none) +
                   " " + B(none == new NetworkViewID()) + "|" + none;
        }

        // A network view's calls.
        public static string ViewCalls(NetworkView view)
        {
            StringBuilder text = new StringBuilder();
            view.stateSynchronization = NetworkStateSynchronization.Unreliable;
            text.Append((int)view.stateSynchronization);
            view.group = 7;
            view.group = 40;
            text.Append(' ').Append(view.group);
            Component observed = view.observed;
            text.Append(' ').Append(observed == null ? "null" : observed.GetType().Name);
            view.observed = null;
            text.Append(' ').Append(view.observed == null ? "null" : "kept");
            view.observed = observed;
            text.Append(' ').Append(view.observed == observed ? "back" : "lost");
            NetworkViewID id = Network.AllocateViewID();
            view.viewID = id;
            text.Append('|').Append(view.viewID);
            text.Append('|').Append(NetworkView.Find(id) == view ? "found" : "missing");
            text.Append(' ').Append(B(view.SetScope(new NetworkPlayer(9), false)));
            return text.ToString();
        }

        public static bool SetScope(NetworkView view, int index, bool relevant) { return view.SetScope(new NetworkPlayer(index), relevant); }

        public static string FindMissing() { return NetworkView.Find(Network.AllocateViewID()) == null ? "null" : "found"; }

        public static void Call(NetworkView view, string name, int mode, object[] arguments) { view.RPC(name, (RPCMode)mode, arguments); }
        public static void CallPlayer(NetworkView view, string name, int index, object[] arguments)
        {
            view.RPC(name, new NetworkPlayer(index), arguments);
        }
        public static object[] NullElement() { return new object[] { null }; }
        public static object[] OneString(string text) { return new object[] { text }; }

        // Every instance call of a view whose native object is gone.
        public static string DeadViewCalls(NetworkView view)
        {
            StringBuilder text = new StringBuilder();
            text.Append(Thrown(delegate { view.stateSynchronization = NetworkStateSynchronization.Off; })).Append('|');
            text.Append(Thrown(delegate { NetworkStateSynchronization s = view.stateSynchronization; })).Append('|');
            text.Append(Thrown(delegate { int g = view.group; })).Append('|');
            text.Append(Thrown(delegate { view.group = 1; })).Append('|');
            text.Append(Thrown(delegate { Component c = view.observed; })).Append('|');
            text.Append(Thrown(delegate { view.observed = null; })).Append('|');
            text.Append(Thrown(delegate { NetworkViewID v = view.viewID; })).Append('|');
            text.Append(Thrown(delegate { view.viewID = NetworkViewID.unassigned; })).Append('|');
            text.Append(Thrown(delegate { view.SetScope(new NetworkPlayer(1), true); })).Append('|');
            text.Append(Thrown(delegate { view.RPC("TakeInt", RPCMode.All, 1); })).Append('|');
            text.Append(Thrown(delegate { view.RPC("TakeInt", new NetworkPlayer(1), 1); }));
            return text.ToString();
        }

        public static string NullNetworkView()
        {
            NetworkMessageInfo info = new NetworkMessageInfo();
            return info.view == null ? "null" : "view";
        }

        // A bit stream: every kind written, then every kind read back.
        public static string WriteAll(BitStream stream)
        {
            bool b = true;
            char c = 'A';
            short s = -3;
            int i = 123456;
            float f = 1.5F;
            Quaternion q = new Quaternion(0.5F, -0.5F, 0.5F, 0.5F);
            Vector3 v = new Vector3(1, -2, 3.25F);
            NetworkViewID id = Network.AllocateViewID();
            string text = "h\u00e9llo";
            NetworkPlayer player = new NetworkPlayer(5);
            stream.Serialize(ref b);
            stream.Serialize(ref c);
            stream.Serialize(ref s);
            stream.Serialize(ref i);
            stream.Serialize(ref f);
            stream.Serialize(ref q);
            stream.Serialize(ref v, 0.001F);
            stream.Serialize(ref id);
            stream.Serialize(ref text);
            stream.Serialize(ref player);
            return B(stream.isWriting) + " " + B(stream.isReading) + " " + b + " " + c + " " + text + " " + id;
        }

        public static string ReadAll(BitStream stream)
        {
            bool b = false;
            char c = 'z';
            short s = 0;
            int i = 0;
            float f = 0;
            Quaternion q = new Quaternion(0, 0, 0, 1);
            Vector3 v = new Vector3(0, 0, 0);
            NetworkViewID id = NetworkViewID.unassigned;
            string text = "before";
            NetworkPlayer player = new NetworkPlayer(0);
            stream.Serialize(ref b);
            stream.Serialize(ref c);
            stream.Serialize(ref s);
            stream.Serialize(ref i);
            stream.Serialize(ref f);
            stream.Serialize(ref q);
            stream.Serialize(ref v, 0.001F);
            stream.Serialize(ref id);
            stream.Serialize(ref text);
            stream.Serialize(ref player);
            return B(stream.isWriting) + " " + B(stream.isReading) + " " + b + " " + c + " " + s + " " + i + " " + f.ToString("R") + " " +
                   q.x.ToString("R") + "," + q.y.ToString("R") + "," + q.z.ToString("R") + "," + q.w.ToString("R") + " " +
                   v.x.ToString("R") + "," + v.y.ToString("R") + "," + v.z.ToString("R") + " " + id + " " + text + " " + player;
        }

        // Every call of a stream that holds no packer.
        public static string EmptyStreamCalls()
        {
            BitStream stream = new BitStream();
            bool b = false;
            char c = 'a';
            short s = 0;
            int i = 0;
            float f = 0;
            Quaternion q = new Quaternion(0, 0, 0, 1);
            Vector3 v = new Vector3(0, 0, 0);
            NetworkViewID id = NetworkViewID.unassigned;
            string text = "";
            StringBuilder result = new StringBuilder();
            result.Append(Thrown(delegate { bool r = stream.isReading; })).Append('|');
            result.Append(Thrown(delegate { bool w = stream.isWriting; })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref b); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref c); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref s); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref i); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref f); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref q); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref v); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref id); })).Append('|');
            result.Append(Thrown(delegate { stream.Serialize(ref text); }));
            return result.ToString();
        }

        // Writes the floats through the stream one call at a time, for the benchmark.
        public static void SerializeFloats(BitStream stream, int count)
        {
            float value = 0.25F;
            for (int i = 0; i < count; ++i)
            {
                stream.Serialize(ref value);
                value += 1.0F;
            }
        }

        // Pings.
        public static Ping StartPing(string address) { return new Ping(address); }
        public static string PingState(Ping ping) { return B(ping.isDone) + " " + ping.time + " " + ping.ip; }
        public static string DestroyedPing(Ping ping)
        {
            ping.DestroyPing();
            ping.DestroyPing();
            return B(ping.isDone) + "|" + Thrown(delegate { int t = ping.time; }) + "|" + Thrown(delegate { string a = ping.ip; });
        }
    }
}
