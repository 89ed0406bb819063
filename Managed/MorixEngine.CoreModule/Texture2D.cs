using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A two-dimensional texture read from an asset file or made at run time. Its pixels can be
    // read and changed while it is readable; the changes reach the device with Apply. A texture
    // that is not readable throws MorixException from the pixel calls.
    public partial class Texture2D : Texture
    {
        public Texture2D(int width, int height) : this(width, height, TextureFormat.RGBA32, true, false)
        {
        }

        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain) : this(width, height, textureFormat, mipChain, false)
        {
        }

        // linear: the texels are linear values rather than sRGB ones.
        public Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain, bool linear)
        {
            Internal_Create(this, width, height, (int)textureFormat, mipChain, linear, IntPtr.Zero);
        }

        // Over a native texture made outside the engine; UpdateExternalTexture rebinds it.
        public static Texture2D CreateExternalTexture(int width, int height, TextureFormat format, bool mipChain, bool linear, IntPtr nativeTex)
        {
            return new Texture2D(width, height, format, mipChain, linear, nativeTex);
        }

        internal Texture2D(int width, int height, TextureFormat textureFormat, bool mipChain, bool linear, IntPtr nativeTex)
        {
            Internal_Create(this, width, height, (int)textureFormat, mipChain, linear, nativeTex);
        }

        public static extern Texture2D whiteTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Texture2D blackTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateExternalTexture(IntPtr nativeTex);

        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetPixel(int x, int y, Color color)
        {
            INTERNAL_CALL_SetPixel(this, x, y, ref color);
        }

        public Color GetPixel(int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, x, y, out color);
            return color;
        }

        public Color GetPixelBilinear(float u, float v)
        {
            Color color;
            INTERNAL_CALL_GetPixelBilinear(this, u, v, out color);
            return color;
        }

        public void SetPixels(Color[] colors)
        {
            SetPixels(colors, 0);
        }

        public void SetPixels(Color[] colors, int miplevel)
        {
            SetPixels(0, 0, MipSize(width, miplevel), MipSize(height, miplevel), colors, miplevel);
        }

        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors)
        {
            SetPixels(x, y, blockWidth, blockHeight, colors, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);

        public Color[] GetPixels()
        {
            return GetPixels(0);
        }

        public Color[] GetPixels(int miplevel)
        {
            return GetPixels(0, 0, MipSize(width, miplevel), MipSize(height, miplevel), miplevel);
        }

        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight)
        {
            return GetPixels(x, y, blockWidth, blockHeight, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel);

        public void SetPixels32(Color32[] colors)
        {
            SetPixels32(colors, 0);
        }

        public void SetPixels32(Color32[] colors, int miplevel)
        {
            SetAllPixels32(colors, miplevel);
        }

        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors)
        {
            SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0);
        }

        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel)
        {
            SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel);
        }

        public Color32[] GetPixels32()
        {
            return GetPixels32(0);
        }

        // Block formats fill at least the format's smallest mip (16 colours for a 2 x 2 DXT1).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);

        public void Apply()
        {
            Apply(true, false);
        }

        public void Apply(bool updateMipmaps)
        {
            Apply(updateMipmaps, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        // In the current format and mip setting; the new texels are undefined until set.
        public bool Resize(int width, int height)
        {
            return Internal_ResizeWH(width, height);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Resize(int width, int height, TextureFormat format, bool hasMipMap);

        // A rectangle of the current render target into mip 0 at (destX, destY); Apply sends it
        // to the device.
        public void ReadPixels(Rect source, int destX, int destY)
        {
            ReadPixels(source, destX, destY, true);
        }

        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps)
        {
            INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps);
        }

        // Exactly the texels of the format's layout; throws when data holds less than one image.
        public void LoadRawTextureData(byte[] data)
        {
            LoadRawTextureData_ImplArray(data);
        }

        public void LoadRawTextureData(IntPtr data, int size)
        {
            LoadRawTextureData_ImplPointer(data, size);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte[] GetRawTextureData();

        // DXT5 when the format has alpha, else DXT1; nothing on a device without DXT.
        public void Compress(bool highQuality)
        {
            INTERNAL_CALL_Compress(this, highQuality);
        }

        static int MipSize(int size, int miplevel)
        {
            int mip = miplevel < 0 ? 0 : miplevel > 30 ? 30 : miplevel;
            return Math.Max(1, size >> mip);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D self, int width, int height, int format, bool mipmap, bool linear, IntPtr nativeTex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPixel(Texture2D self, int x, int y, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixel(Texture2D self, int x, int y, out Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPixelBilinear(Texture2D self, float u, float v, out Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetAllPixels32(Color32[] colors, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_ResizeWH(int width, int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY, bool recalculateMipMaps);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void LoadRawTextureData_ImplArray(byte[] data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void LoadRawTextureData_ImplPointer(IntPtr data, int size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Compress(Texture2D self, bool highQuality);
    }
}
