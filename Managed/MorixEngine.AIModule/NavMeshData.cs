using System.Runtime.CompilerServices;

namespace MorixEngine.AI
{
    // Baked or run-time built navigation of one agent type. The placement is where the data goes
    // when it is added; instances added before a change keep theirs.
    public sealed class NavMeshData : Object
    {
        public NavMeshData() { Internal_Create(this, 0); }

        public NavMeshData(int agentTypeID) { Internal_Create(this, agentTypeID); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(NavMeshData mono, int agentTypeID);

        public Bounds sourceBounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_sourceBounds(out value);
                return value;
            }
        }

        public Vector3 position
        {
            get
            {
                Vector3 value;
                INTERNAL_get_position(out value);
                return value;
            }
            set { INTERNAL_set_position(ref value); }
        }

        public Quaternion rotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotation(out value);
                return value;
            }
            set { INTERNAL_set_rotation(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sourceBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);
    }
}
