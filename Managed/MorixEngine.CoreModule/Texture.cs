using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // How texture coordinates outside 0..1 are addressed, by sampling and by pixel access.
    public enum TextureWrapMode
    {
        Repeat = 0,
        Clamp = 1,
        Mirror = 2,
        MirrorOnce = 3,
    }

    // How texels are filtered when sampled.
    public enum FilterMode
    {
        Point = 0,
        Bilinear = 1,
        Trilinear = 2,
    }

    // The anisotropic filtering of the project: off, per texture, or forced on.
    public enum AnisotropicFiltering
    {
        Disable = 0,
        Enable = 1,
        ForceEnable = 2,
    }

    // The shape of a texture.
    public enum TextureDimension
    {
        Unknown = -1,
        None = 0,
        Any = 1,
        Tex2D = 2,
        Tex3D = 3,
        Cube = 4,
        Tex2DArray = 5,
        CubeArray = 6,
    }

    public partial class Texture
    {
        // Mips skipped by every texture upload (0 full size, 1 half, ...); textures reload.
        public static extern int masterTextureLimit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern AnisotropicFiltering anisotropicFiltering { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // -1 for either stands for its default (9 and 16).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax);

        public virtual TextureDimension dimension { get { return (TextureDimension)Internal_GetDimension(this); } }
        public extern FilterMode filterMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int anisoLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float mipMapBias { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 texelSize
        {
            get
            {
                Vector2 size;
                INTERNAL_get_texelSize(out size);
                return size;
            }
        }

        public IntPtr GetNativeTexturePtr()
        {
            IntPtr pointer;
            INTERNAL_CALL_GetNativeTexturePtr(this, out pointer);
            return pointer;
        }

        [Obsolete("Use GetNativeTexturePtr instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetNativeTextureID();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetDimension(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_texelSize(out Vector2 size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeTexturePtr(Texture self, out IntPtr pointer);

        // The size of the texels the texture holds (not its padded size on the device).
        // Only a render texture's size can be set, and only before it is created.
        public virtual int width { get { return Internal_GetWidth(this); } set { throw new NotSupportedException("the size of this texture is fixed"); } }
        public virtual int height { get { return Internal_GetHeight(this); } set { throw new NotSupportedException("the size of this texture is fixed"); } }

        // Reads the U mode; sets all three.
        public extern TextureWrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextureWrapMode wrapModeU { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextureWrapMode wrapModeV { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextureWrapMode wrapModeW { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetWidth(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHeight(Texture texture);
    }
}
