using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A volume texture: width x height x depth texels of one uncompressed format.
    public class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, (int)format, mipmap);
        }

        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Color[] GetPixels() { return GetPixels(0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int miplevel);

        public Color32[] GetPixels32() { return GetPixels32(0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);

        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, int miplevel);

        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int miplevel);

        public void Apply() { Apply(true, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture3D self, int width, int height, int depth, int format, bool mipmap);
    }
}
