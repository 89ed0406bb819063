using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public enum SpriteDrawMode
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
    }

    // How a tiled sprite fills its size: whole tiles continuously, or stretched below a threshold.
    public enum SpriteTileMode
    {
        Continuous = 0,
        Adaptive = 1,
    }

    // Where a renderer shows relative to the sprite masks sorted around it.
    public enum SpriteMaskInteraction
    {
        None = 0,
        VisibleInsideMask = 1,
        VisibleOutsideMask = 2,
    }

    // Draws a sprite in the scene: simple, sliced or tiled, tinted and flipped.
    public sealed class SpriteRenderer : Renderer
    {
        public Sprite sprite
        {
            get { return GetSprite_INTERNAL(); }
            set { SetSprite_INTERNAL(value); }
        }

        public extern SpriteDrawMode drawMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool shouldSupportTiling { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The drawn size in sliced and tiled mode, in local units.
        public Vector2 size
        {
            get
            {
                Vector2 value;
                INTERNAL_get_size(out value);
                return value;
            }
            set { INTERNAL_set_size(ref value); }
        }

        public extern float adaptiveModeThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SpriteTileMode tileMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color color
        {
            get
            {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
            set { INTERNAL_set_color(ref value); }
        }

        public extern bool flipX { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool flipY { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern SpriteMaskInteraction maskInteraction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The local box drawn in the current draw mode.
        public Bounds GetSpriteBounds()
        {
            Bounds value;
            INTERNAL_CALL_GetSpriteBounds(this, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Sprite GetSprite_INTERNAL();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetSprite_INTERNAL(Sprite sprite);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSpriteBounds(SpriteRenderer self, out Bounds value);
    }
}
