using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The faces of a cube texture, in the engine's face order.
    public enum CubemapFace
    {
        Unknown = -1,
        PositiveX = 0,
        NegativeX = 1,
        PositiveY = 2,
        NegativeY = 3,
        PositiveZ = 4,
        NegativeZ = 5,
    }

    // A cube texture: six square faces of one size, format and mip chain.
    public class Cubemap : Texture
    {
        public Cubemap(int width, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, (int)format, mipmap, IntPtr.Zero);
        }

        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetPixel(CubemapFace face, int x, int y, Color color)
        {
            INTERNAL_CALL_SetPixel(this, (int)face, x, y, ref color);
        }

        public Color GetPixel(CubemapFace face, int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, (int)face, x, y, out color);
            return color;
        }

        public Color[] GetPixels(CubemapFace face) { return GetPixels(face, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(CubemapFace face, int miplevel);

        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, face, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, CubemapFace face, int miplevel);

        public void Apply() { Apply(true, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        // Blends the faces' texels across the seams over the given width.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothEdges(int smoothRegionWidthInPixels);

        public void SmoothEdges() { SmoothEdges(1); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Cubemap self, int ext, int format, bool mipmap, IntPtr nativeTex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPixel(Cubemap self, int face, int x, int y, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(Cubemap self, int face, int x, int y, out Color color);
    }
}
