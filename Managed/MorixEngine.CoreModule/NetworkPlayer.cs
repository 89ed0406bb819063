using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A player of legacy networking by its index: 0 the server, then the clients in arrival
    // order, -1 none, -2 the server as the proxy relays it. Remote procedure calls carry it as
    // its index; the engine's calls take it by value or as the structure itself.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(int index)
        {
            this.index = index;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetIPAddress(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPort(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetGUID(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetExternalIP();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetExternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetLocalIP();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetLocalPort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetLocalGUID();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetPlayerIndex();

        // This peer's own player's answers come from the peer itself.
        public string ipAddress
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalIP() : Internal_GetIPAddress(index); }
        }

        public int port
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalPort() : Internal_GetPort(index); }
        }

        public string guid
        {
            get { return index == Internal_GetPlayerIndex() ? Internal_GetLocalGUID() : Internal_GetGUID(index); }
        }

        public string externalIP
        {
            get { return Internal_GetExternalIP(); }
        }

        public int externalPort
        {
            get { return Internal_GetExternalPort(); }
        }

        internal static NetworkPlayer unassigned
        {
            get { return new NetworkPlayer(-1); }
        }

        public static bool operator ==(NetworkPlayer lhs, NetworkPlayer rhs)
        {
            return lhs.index == rhs.index;
        }

        public static bool operator !=(NetworkPlayer lhs, NetworkPlayer rhs)
        {
            return lhs.index != rhs.index;
        }

        public override int GetHashCode()
        {
            return index.GetHashCode();
        }

        public override bool Equals(object other)
        {
            return other is NetworkPlayer && ((NetworkPlayer)other).index == index;
        }

        public override string ToString()
        {
            return index.ToString();
        }
    }
}
