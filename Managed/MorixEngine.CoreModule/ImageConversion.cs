using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Textures to PNG, JPEG and OpenEXR bytes, and PNG or JPEG bytes into a texture. The encoders
    // answer null after a logged refusal; LoadImage answers true also for bytes that are no image
    // (the texture then shows a red question sign).
    public static class ImageConversion
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToPNG(Texture2D tex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToJPG(Texture2D tex, int quality);

        public static byte[] EncodeToJPG(Texture2D tex)
        {
            return EncodeToJPG(tex, 75);
        }

        // flags: 1 float channels (else half); 2 ZIP, 4 RLE, 8 PIZ compression.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern byte[] EncodeToEXR(Texture2D tex, int flags);

        public static byte[] EncodeToEXR(Texture2D tex)
        {
            return EncodeToEXR(tex, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool LoadImage(Texture2D tex, byte[] data, bool markNonReadable);

        public static bool LoadImage(Texture2D tex, byte[] data)
        {
            return LoadImage(tex, data, false);
        }
    }
}
