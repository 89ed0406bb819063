using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The name of a network view on every peer, laid out as the engine keeps it: the level
    // prefix, the number and the kind (1 scene, 0 allocated). All zero is the unassigned ID.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        internal int a;
        internal int b;
        internal int c;

        internal NetworkViewID(int levelPrefix, int id, int type)
        {
            a = levelPrefix;
            b = id;
            c = type;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_unassigned(out NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IsMine(ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetOwner(ref NetworkViewID value, out NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Compare(ref NetworkViewID lhs, ref NetworkViewID rhs);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string INTERNAL_CALL_Internal_GetString(ref NetworkViewID value);

        public static NetworkViewID unassigned
        {
            get
            {
                NetworkViewID value;
                INTERNAL_get_unassigned(out value);
                return value;
            }
        }

        public bool isMine
        {
            get { return INTERNAL_CALL_Internal_IsMine(ref this); }
        }

        public NetworkPlayer owner
        {
            get
            {
                NetworkPlayer player;
                INTERNAL_CALL_Internal_GetOwner(ref this, out player);
                return player;
            }
        }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs)
        {
            return INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs);
        }

        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs)
        {
            return !INTERNAL_CALL_Internal_Compare(ref lhs, ref rhs);
        }

        public override int GetHashCode()
        {
            return a ^ b ^ c;
        }

        public override bool Equals(object other)
        {
            if (!(other is NetworkViewID))
                return false;
            NetworkViewID rhs = (NetworkViewID)other;
            return INTERNAL_CALL_Internal_Compare(ref this, ref rhs);
        }

        public override string ToString()
        {
            return INTERNAL_CALL_Internal_GetString(ref this);
        }
    }
}
