using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A box of the scene the occlusion bake uses; stored only, it has no effect on culling.
    public sealed class OcclusionArea : Component
    {
        public Vector3 center
        {
            get { Vector3 value; get_center_Injected(out value); return value; }
            set { set_center_Injected(ref value); }
        }

        public Vector3 size
        {
            get { Vector3 value; get_size_Injected(out value); return value; }
            set { set_size_Injected(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_center_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_center_Injected(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_size_Injected(out Vector3 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_size_Injected(ref Vector3 value);
    }
}
