using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The component that networks its game object: its view ID, group, state synchronisation
    // and observed component, and the remote procedure calls its scripts send.
    public sealed class NetworkView : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_RPC(NetworkView view, string name, RPCMode mode, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_RPC_Target(NetworkView view, string name, ref NetworkPlayer target, object[] args);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetViewID(out NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetViewID(NetworkView self, ref NetworkViewID viewID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetScope(NetworkView self, ref NetworkPlayer player, bool relevancy);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern NetworkView INTERNAL_CALL_Find(ref NetworkViewID viewID);

        public void RPC(string name, RPCMode mode, params object[] args)
        {
            Internal_RPC(this, name, mode, args);
        }

        public void RPC(string name, NetworkPlayer target, params object[] args)
        {
            INTERNAL_CALL_Internal_RPC_Target(this, name, ref target, args);
        }

        public extern Component observed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern NetworkStateSynchronization stateSynchronization
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public NetworkViewID viewID
        {
            get
            {
                NetworkViewID value;
                Internal_GetViewID(out value);
                return value;
            }
            set { INTERNAL_CALL_Internal_SetViewID(this, ref value); }
        }

        public extern int group
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public bool isMine
        {
            get { return viewID.isMine; }
        }

        public NetworkPlayer owner
        {
            get { return viewID.owner; }
        }

        public bool SetScope(NetworkPlayer player, bool relevancy)
        {
            return INTERNAL_CALL_SetScope(this, ref player, relevancy);
        }

        public static NetworkView Find(NetworkViewID viewID)
        {
            return INTERNAL_CALL_Find(ref viewID);
        }
    }
}
