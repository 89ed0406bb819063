using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A 2D texture whose tiles are made resident on the device one at a time.
    public class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount) : this(width, height, format, mipCount, false)
        {
        }

        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
        {
            Internal_Create(this, width, height, (int)format, mipCount, linear);
        }

        public extern int tileWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int tileHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isCreated { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateTile(int tileX, int tileY, int miplevel, Color32[] data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UnloadTile(int tileX, int tileY, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(SparseTexture self, int width, int height, int format, int mipCount, bool linear);
    }
}
