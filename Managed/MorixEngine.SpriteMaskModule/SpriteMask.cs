using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Writes its sprite's shape into the stencil buffer over a range of the sorting order, so
    // that sprite renderers with a mask interaction show only inside or only outside it.
    public sealed class SpriteMask : Renderer
    {
        public extern Sprite sprite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float alphaCutoff { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isCustomRangeActive { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int frontSortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int frontSortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int backSortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int backSortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The sprite's bounds in the mask's own space (zero without a sprite).
        internal Bounds GetSpriteBounds()
        {
            Bounds bounds;
            INTERNAL_CALL_GetSpriteBounds(this, out bounds);
            return bounds;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetSpriteBounds(SpriteMask self, out Bounds bounds);
    }
}
