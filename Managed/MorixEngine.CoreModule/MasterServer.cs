using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // One game server of the master server's list, filled by PollHostList in field order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        bool m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        bool m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat; } set { m_Nat = value; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected; } set { m_PasswordProtected = value; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }

    // The master server that lists running games: this server's registration and the host
    // list queries; outcomes arrive as "OnMasterServerEvent".
    public sealed class MasterServer
    {
        public static extern string ipAddress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int port
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int updateRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool dedicatedServer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RequestHostList(string gameTypeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern HostData[] PollHostList();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterHost(string gameTypeName, string gameName, string comment);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnregisterHost();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearHostList();

        public static void RegisterHost(string gameTypeName, string gameName)
        {
            RegisterHost(gameTypeName, gameName, "");
        }
    }
}
