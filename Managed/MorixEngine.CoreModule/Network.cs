using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Legacy peer-to-peer networking as scripts reach it: one player runs as server, others
    // connect to it; settings, connections, view IDs, remote call buffers and the clock.
    public sealed class Network
    {
        public static NetworkConnectionError InitializeServer(int connections, int listenPort)
        {
            return (NetworkConnectionError)Internal_InitializeServerDeprecated(connections, listenPort);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkConnectionError InitializeServer(int connections, int listenPort, bool useNat);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_InitializeServerDeprecated(int connections, int listenPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InitializeSecurity();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToSingleIP(string IP, int remotePort, int localPort, string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToIPs(string[] IP, int remotePort, int localPort, string password);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkConnectionError Internal_ConnectToGuid(string guid, string password);

        public static NetworkConnectionError Connect(string IP, int remotePort)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string IP, int remotePort, string password)
        {
            return Internal_ConnectToSingleIP(IP, remotePort, 0, password);
        }

        public static NetworkConnectionError Connect(string[] IPs, int remotePort)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, "");
        }

        public static NetworkConnectionError Connect(string[] IPs, int remotePort, string password)
        {
            return Internal_ConnectToIPs(IPs, remotePort, 0, password);
        }

        public static NetworkConnectionError Connect(string GUID)
        {
            return Internal_ConnectToGuid(GUID, "");
        }

        public static NetworkConnectionError Connect(string GUID, string password)
        {
            return Internal_ConnectToGuid(GUID, password);
        }

        public static NetworkConnectionError Connect(HostData hostData)
        {
            return Connect(hostData, "");
        }

        public static NetworkConnectionError Connect(HostData hostData, string password)
        {
            if (hostData == null)
                throw new System.NullReferenceException();
            if (hostData.guid.Length > 0 && hostData.useNat)
                return Connect(hostData.guid, password);
            return Connect(hostData.ip, hostData.port, password);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Disconnect(int timeout);

        public static void Disconnect()
        {
            Disconnect(200);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CloseConnection(ref NetworkPlayer target, bool sendDisconnectionNotification);

        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification)
        {
            INTERNAL_CALL_CloseConnection(ref target, sendDisconnectionNotification);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPlayer();

        public static NetworkPlayer player
        {
            get { return new NetworkPlayer(Internal_GetPlayer()); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_AllocateViewID(out NetworkViewID viewID);

        public static NetworkViewID AllocateViewID()
        {
            NetworkViewID viewID;
            Internal_AllocateViewID(out viewID);
            return viewID;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Instantiate(Object prefab, ref Vector3 position, ref Quaternion rotation, int group);

        public static Object Instantiate(Object prefab, Vector3 position, Quaternion rotation, int group)
        {
            return INTERNAL_CALL_Instantiate(prefab, ref position, ref rotation, group);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Destroy(ref NetworkViewID viewID);

        public static void Destroy(NetworkViewID viewID)
        {
            INTERNAL_CALL_Destroy(ref viewID);
        }

        public static void Destroy(GameObject gameObject)
        {
            if (gameObject == null)
                return;
            NetworkView view = gameObject.GetComponent(typeof(NetworkView)) as NetworkView;
            if (view != null)
                Destroy(view.viewID);
            else
                Debug.LogError("Couldn't destroy game object because no network view is attached to it.", gameObject);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DestroyPlayerObjects(ref NetworkPlayer playerID);

        public static void DestroyPlayerObjects(NetworkPlayer playerID)
        {
            INTERNAL_CALL_DestroyPlayerObjects(ref playerID);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_RemoveRPCs(ref NetworkPlayer playerID, ref NetworkViewID viewID, uint channelMask);

        public static void RemoveRPCs(NetworkPlayer playerID)
        {
            NetworkViewID any = NetworkViewID.unassigned;
            INTERNAL_CALL_Internal_RemoveRPCs(ref playerID, ref any, 0xFFFFFFFFu);
        }

        public static void RemoveRPCs(NetworkPlayer playerID, int group)
        {
            NetworkViewID any = NetworkViewID.unassigned;
            INTERNAL_CALL_Internal_RemoveRPCs(ref playerID, ref any, 1u << group);
        }

        public static void RemoveRPCs(NetworkViewID viewID)
        {
            NetworkPlayer any = NetworkPlayer.unassigned;
            INTERNAL_CALL_Internal_RemoveRPCs(ref any, ref viewID, 0xFFFFFFFFu);
        }

        public static void RemoveRPCsInGroup(int group)
        {
            NetworkPlayer any = NetworkPlayer.unassigned;
            NetworkViewID anyView = NetworkViewID.unassigned;
            INTERNAL_CALL_Internal_RemoveRPCs(ref any, ref anyView, 1u << group);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLevelPrefix(int prefix);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetLastPing(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetAveragePing(ref NetworkPlayer player);

        public static int GetLastPing(NetworkPlayer player)
        {
            return INTERNAL_CALL_GetLastPing(ref player);
        }

        public static int GetAveragePing(NetworkPlayer player)
        {
            return INTERNAL_CALL_GetAveragePing(ref player);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetReceivingEnabled(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetSendingGlobal(int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetSendingSpecific(ref NetworkPlayer player, int group, bool enabled);

        public static void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            INTERNAL_CALL_SetReceivingEnabled(ref player, group, enabled);
        }

        public static void SetSendingEnabled(int group, bool enabled)
        {
            Internal_SetSendingGlobal(group, enabled);
        }

        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled)
        {
            INTERNAL_CALL_Internal_SetSendingSpecific(ref player, group, enabled);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetTime(out double t);

        public static double time
        {
            get
            {
                double t;
                Internal_GetTime(out t);
                return t;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ConnectionTesterStatus TestConnection(bool forceTest);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ConnectionTesterStatus TestConnectionNAT(bool forceTest);

        public static ConnectionTesterStatus TestConnection()
        {
            return TestConnection(false);
        }

        public static ConnectionTesterStatus TestConnectionNAT()
        {
            return TestConnectionNAT(false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HavePublicAddress();

        public static extern string incomingPassword
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern NetworkLogLevel logLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern NetworkPlayer[] connections { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isClient { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isServer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern NetworkPeerType peerType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float sendRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool isMessageQueueRunning
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int minimumAllocatableViewIDs
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool useNat
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string natFacilitatorIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int natFacilitatorPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string connectionTesterIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int connectionTesterPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int maxConnections
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string proxyIP
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int proxyPort
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool useProxy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string proxyPassword
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
