using System;
using System.Runtime.InteropServices;
using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts making textures and reading and changing their pixels, for the texture binding
    // tests. Colours are written as text with "R" floats so the tests compare them exactly.
    public static class TextureScripts
    {
        static string F(float value) { return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }
        static string C(Color color) { return F(color.r) + "," + F(color.g) + "," + F(color.b) + "," + F(color.a); }
        static string C(Color32 color) { return color.r + "," + color.g + "," + color.b + "," + color.a; }

        static string Join(Color[] colors)
        {
            if (colors == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Color color in colors)
                text.Append(text.Length > 0 ? " " : "").Append(C(color));
            return text.ToString();
        }

        static string Join(Color32[] colors)
        {
            if (colors == null)
                return "null";
            StringBuilder text = new StringBuilder();
            foreach (Color32 color in colors)
                text.Append(text.Length > 0 ? " " : "").Append(C(color));
            return text.ToString();
        }

        public static object Create(int width, int height, int format, bool mipChain, bool linear)
        {
            return new Texture2D(width, height, (TextureFormat)format, mipChain, linear);
        }

        public static object CreateDefault(int width, int height) { return new Texture2D(width, height); }

        public static string CreateOutcome(int width, int height, int format)
        {
            return Outcome.Value(() => new Texture2D(width, height, (TextureFormat)format, false));
        }

        // width, height, format, mip count and wrap modes as scripts read them.
        public static string Describe(Texture2D texture)
        {
            return texture.width + "x" + texture.height + " " + texture.format + " " + texture.mipmapCount + " " + texture.wrapMode + " " +
                   texture.wrapModeU + " " + texture.wrapModeV + " " + texture.wrapModeW;
        }

        public static void SetWrap(Texture2D texture, int u, int v)
        {
            texture.wrapModeU = (TextureWrapMode)u;
            texture.wrapModeV = (TextureWrapMode)v;
        }

        public static void SetWrapAll(Texture2D texture, int mode) { texture.wrapMode = (TextureWrapMode)mode; }

        public static void SetPixel(Texture2D texture, int x, int y, float r, float g, float b, float a)
        {
            texture.SetPixel(x, y, new Color(r, g, b, a));
        }

        public static string GetPixel(Texture2D texture, int x, int y) { return C(texture.GetPixel(x, y)); }
        public static string GetPixelBilinear(Texture2D texture, float u, float v) { return C(texture.GetPixelBilinear(u, v)); }

        // A block whose colour i is (i / 100, 0.5, 1 - i / 100, 1).
        public static void SetBlock(Texture2D texture, int x, int y, int width, int height, int count, int miplevel)
        {
            Color[] colors = new Color[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color(i / 100f, 0.5f, 1f - i / 100f, 1f);
            texture.SetPixels(x, y, width, height, colors, miplevel);
        }

        public static string GetBlock(Texture2D texture, int x, int y, int width, int height, int miplevel)
        {
            return Join(texture.GetPixels(x, y, width, height, miplevel));
        }

        public static string GetMip(Texture2D texture, int miplevel) { return Join(texture.GetPixels(miplevel)); }

        // count colours whose colour i is (i, 2i, 3i, 255 - i) bytes.
        static Color32[] Colors32(int count)
        {
            Color32[] colors = new Color32[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color32((byte)i, (byte)(2 * i), (byte)(3 * i), (byte)(255 - i));
            return colors;
        }

        public static void SetAll32(Texture2D texture, int count, int miplevel) { texture.SetPixels32(Colors32(count), miplevel); }

        public static void SetBlock32(Texture2D texture, int x, int y, int width, int height, int count, int miplevel)
        {
            texture.SetPixels32(x, y, width, height, Colors32(count), miplevel);
        }

        public static string GetAll32(Texture2D texture, int miplevel) { return Join(texture.GetPixels32(miplevel)); }

        public static string Count32(Texture2D texture, int miplevel)
        {
            Color32[] colors = texture.GetPixels32(miplevel);
            return colors == null ? "null" : colors.Length.ToString();
        }

        public static string CountBlock(Texture2D texture, int width, int height)
        {
            Color[] colors = texture.GetPixels(0, 0, width, height, 0);
            return colors == null ? "null" : colors.Length.ToString();
        }

        public static string Apply(Texture2D texture, bool updateMipmaps, bool makeNoLongerReadable)
        {
            return Outcome.Of(() => texture.Apply(updateMipmaps, makeNoLongerReadable));
        }

        public static string Resize(Texture2D texture, int width, int height)
        {
            return Outcome.Value(() => texture.Resize(width, height));
        }

        public static string ResizeTo(Texture2D texture, int width, int height, int format, bool mipmaps)
        {
            return Outcome.Value(() => texture.Resize(width, height, (TextureFormat)format, mipmaps));
        }

        public static string ReadPixels(Texture2D texture, float x, float y, float width, float height, int destX, int destY, bool mips)
        {
            return Outcome.Of(() => texture.ReadPixels(new Rect(x, y, width, height), destX, destY, mips));
        }

        // count bytes whose byte i is (i * 7 + 3) & 255, through the array or a pinned pointer.
        public static string LoadRaw(Texture2D texture, int count, bool throughPointer)
        {
            byte[] bytes = count < 0 ? null : new byte[count];
            for (int i = 0; i < count; ++i)
                bytes[i] = (byte)(i * 7 + 3);
            if (!throughPointer)
                return Outcome.Of(() => texture.LoadRawTextureData(bytes));
            GCHandle pinned = GCHandle.Alloc(bytes ?? new byte[0], GCHandleType.Pinned);
            try
            {
                IntPtr address = bytes == null ? IntPtr.Zero : pinned.AddrOfPinnedObject();
                return Outcome.Of(() => texture.LoadRawTextureData(address, count < 0 ? 0 : count));
            }
            finally
            {
                pinned.Free();
            }
        }

        public static string RawBytes(Texture2D texture)
        {
            byte[] bytes = texture.GetRawTextureData();
            return bytes == null ? "null" : bytes.Length + ":" + BitConverter.ToString(bytes);
        }

        public static string Compress(Texture2D texture, bool highQuality) { return Outcome.Of(() => texture.Compress(highQuality)); }

        // One pixel call by name, for the tables of refused textures; "returned" or the exception.
        public static string Call(Texture2D texture, string name)
        {
            Color[] colors = new Color[4];
            Color32[] colors32 = new Color32[4];
            switch (name)
            {
                case "SetPixel": return Outcome.Of(() => texture.SetPixel(0, 0, Color32ToColor(255)));
                case "GetPixel": return Outcome.Of(() => texture.GetPixel(0, 0));
                case "GetPixelBilinear": return Outcome.Of(() => texture.GetPixelBilinear(0.5f, 0.5f));
                case "SetPixels": return Outcome.Of(() => texture.SetPixels(0, 0, 2, 2, colors, 0));
                case "GetPixels": return Outcome.Of(() => texture.GetPixels(0, 0, 2, 2, 0));
                case "SetPixels32": return Outcome.Of(() => texture.SetPixels32(colors32, 0));
                case "SetPixels32Block": return Outcome.Of(() => texture.SetPixels32(0, 0, 2, 2, colors32, 0));
                case "GetPixels32": return Outcome.Of(() => texture.GetPixels32(0));
                case "Apply": return Outcome.Of(() => texture.Apply(false, false));
                case "ResizeWH": return Outcome.Of(() => texture.Resize(2, 2));
                case "Resize": return Outcome.Of(() => texture.Resize(2, 2, TextureFormat.RGBA32, false));
                case "ReadPixels": return Outcome.Of(() => texture.ReadPixels(new Rect(0, 0, 2, 2), 0, 0, false));
                case "LoadRawArray": return LoadRaw(texture, 16, false);
                case "LoadRawPointer": return LoadRaw(texture, 16, true);
                case "GetRawTextureData": return Outcome.Of(() => texture.GetRawTextureData());
                case "Compress": return Outcome.Of(() => texture.Compress(false));
                case "width": return Outcome.Value(() => texture.width);
                case "format": return Outcome.Value(() => texture.format);
                case "mipmapCount": return Outcome.Value(() => texture.mipmapCount);
                case "wrapMode": return Outcome.Of(() => texture.wrapMode = TextureWrapMode.Clamp);
            }
            return "unknown call " + name;
        }

        static Color Color32ToColor(byte value) { return new Color(value / 255f, 0f, 0f, 1f); }
    }
}
