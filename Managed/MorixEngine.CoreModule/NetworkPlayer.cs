using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A player of legacy networking by its index: 0 the server, then the clients in arrival
    // order, -1 none. Remote procedure calls carry it as its index.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(int index)
        {
            this.index = index;
        }

        public override string ToString()
        {
            return index.ToString();
        }
    }
}
