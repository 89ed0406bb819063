using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Put on a tree prefab's renderers: animates them in the wind of the scene's wind zones.
    public sealed class Tree : Component
    {
        // Kept for older scripts: always null, and setting it changes nothing.
        public extern Object data { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Whether the tree names a SpeedTree wind asset that can be had.
        public extern bool hasSpeedTreeWind { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
