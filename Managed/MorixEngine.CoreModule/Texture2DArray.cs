using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // An array of equally sized 2D textures, each with its own mip chain, sampled as one.
    public class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap) : this(width, height, depth, format, mipmap, false)
        {
        }

        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, width, height, depth, (int)format, mipmap, linear);
        }

        // The number of elements.
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Color[] GetPixels(int arrayElement) { return GetPixels(arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int arrayElement, int miplevel);

        public Color32[] GetPixels32(int arrayElement) { return GetPixels32(arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int arrayElement, int miplevel);

        public void SetPixels(Color[] colors, int arrayElement) { SetPixels(colors, arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, int arrayElement, int miplevel);

        public void SetPixels32(Color32[] colors, int arrayElement) { SetPixels32(colors, arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int arrayElement, int miplevel);

        public void Apply() { Apply(true, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2DArray self, int width, int height, int depth, int format, bool mipmap, bool linear);
    }
}
