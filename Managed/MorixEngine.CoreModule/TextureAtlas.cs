using System;
using System.Runtime.CompilerServices;
using Generic = System.Collections.Generic;

namespace MorixEngine
{
    public partial class Texture2D
    {
        // Lays the sizes out in one square atlas of at most atlasMaximumSize pixels; false (and
        // results untouched) when they need more than one.
        public static bool GenerateAtlas(Vector2[] sizes, int padding, int atlasMaximumSize, Generic.List<Rect> results)
        {
            if (sizes == null)
                throw new ArgumentException("sizes array can not be null");
            if (results == null)
                throw new ArgumentException("results list cannot be null");
            if (padding < 0)
                throw new ArgumentException("padding can not be negative");
            if (atlasMaximumSize <= 0)
                throw new ArgumentException("atlas maximum size must be positive");
            return GenerateAtlasInternal(sizes, padding, atlasMaximumSize, results);
        }

        // Copies the readable textures into this one (made anew, at most maximumAtlasSize wide
        // and high) and returns where each went in 0..1 coordinates; null when they do not fit.
        public Rect[] PackTextures(Texture2D[] textures, int padding)
        {
            return PackTextures(textures, padding, 2048, false);
        }

        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize)
        {
            return PackTextures(textures, padding, maximumAtlasSize, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize, bool makeNoLongerReadable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GenerateAtlasInternal(Vector2[] sizes, int padding, int atlasMaximumSize, object resultList);
    }
}
