using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // An opening baked as a portal. Closing it blocks visibility through it in the next cull of
    // every camera while it is part of the loaded baked data; an inactive portal counts as open.
    public sealed class OcclusionPortal : Component
    {
        public extern bool open { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
