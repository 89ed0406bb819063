using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // Makes the renderers of its game object and of its descendants sort as one unit at the
    // group's own sorting layer and order.
    public sealed class SortingGroup : Behaviour
    {
        public extern string sortingLayerName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The group it is nested in (0xFFFFF for a root group), its place in its root group and
        // its own ID.
        public extern int sortingGroupID { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int sortingGroupOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int index { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
