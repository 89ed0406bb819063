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

    public partial class Texture
    {
        // The size of the texels the texture holds (not its padded size on the device).
        public virtual int width { get { return Internal_GetWidth(this); } }
        public virtual int height { get { return Internal_GetHeight(this); } }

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
