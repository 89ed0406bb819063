using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A font asset: a static glyph table over a texture, or a dynamic font whose glyphs the
    // engine renders into its own texture on demand.
    public sealed class Font : NamedObject
    {
        public Font() { Internal_CreateFont(this, null); }

        public Font(string name) { Internal_CreateFont(this, name); }

        Font(string[] names, int size) { Internal_CreateDynamicFont(this, names, size); }

        // A dynamic font over the installed families, tried in order.
        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size) { return new Font(fontnames, size); }

        public static Font CreateDynamicFontFromOSFont(string fontname, int size) { return new Font(new string[] { fontname }, size); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetOSInstalledFontNames();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateFont(Font self, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateDynamicFont(Font self, string[] names, int size);

        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string[] fontNames { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CharacterInfo[] characterInfo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool dynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int ascent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasCharacter(char c);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RequestCharactersInTexture(string characters, int size, FontStyle style);

        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }

        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, FontStyle style);

        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size) { return GetCharacterInfo(ch, out info, size, FontStyle.Normal); }

        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }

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
