using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A font asset: a static glyph table over a texture, or a dynamic font whose glyphs the
    // engine renders into its own texture on demand.
    public sealed class Font : NamedObject
    {
        // Raised whenever the engine rebuilt the texture of any dynamic font: glyph rectangles
        // read before are stale and text built from them must be laid out again.
        public static event Action<Font> textureRebuilt;

        // Called by the engine after a dynamic font's texture was rebuilt.
        static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handlers = textureRebuilt;
            if (handlers != null)
                handlers(font);
        }
    }

    // One glyph of a font as the font calls read and write it (52 bytes).
    [StructLayout(LayoutKind.Explicit, Size = 52)]
    public struct CharacterInfo
    {
        [FieldOffset(0)] public int index;
        [FieldOffset(4)] public Rect uv;
        [FieldOffset(20)] public Rect vert;
        [FieldOffset(36)] public float advance;
        [FieldOffset(40)] public int size;
        [FieldOffset(44)] public FontStyle style;
        [FieldOffset(48)] public bool flipped;
    }

    public enum FontStyle
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    }
}
