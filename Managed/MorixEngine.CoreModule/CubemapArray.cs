using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // An array of cube textures of one face size, format and mip chain, sampled as one.
    public class CubemapArray : Texture
    {
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap) : this(faceSize, cubemapCount, format, mipmap, false)
        {
        }

        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear)
        {
            Internal_Create(this, faceSize, cubemapCount, (int)format, mipmap, linear);
        }

        public extern int cubemapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Color[] GetPixels(CubemapFace face, int arrayElement) { return GetPixels(face, arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(CubemapFace face, int arrayElement, int miplevel);

        public Color32[] GetPixels32(CubemapFace face, int arrayElement) { return GetPixels32(face, arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(CubemapFace face, int arrayElement, int miplevel);

        public void SetPixels(Color[] colors, CubemapFace face, int arrayElement) { SetPixels(colors, face, arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, CubemapFace face, int arrayElement, int miplevel);

        public void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement) { SetPixels32(colors, face, arrayElement, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement, int miplevel);

        public void Apply() { Apply(true, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(CubemapArray self, int ext, int count, int format, bool mipmap, bool linear);
    }
}
