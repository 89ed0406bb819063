using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // What a remote procedure call's receiver learns about the call: when it was sent (seconds
    // of the sender's network clock, -1 for none), who sent it and from which view. The engine
    // fills it; it never travels.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern NetworkView NullNetworkView();

        public double timestamp
        {
            get { return m_TimeStamp; }
        }

        public NetworkPlayer sender
        {
            get { return m_Sender; }
        }

        public NetworkViewID networkView
        {
            get { return m_ViewID; }
        }

        // The view the call came through, or null for a call without one.
        public NetworkView view
        {
            get { return m_ViewID == NetworkViewID.unassigned ? NullNetworkView() : NetworkView.Find(m_ViewID); }
        }
    }
}
