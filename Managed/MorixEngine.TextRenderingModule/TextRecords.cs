using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // One vertex of laid-out text (76 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector2 uv2;
        public Vector2 uv3;
        public Vector4 tangent;
    }

    // A character's cursor position and advance in laid-out text (12 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    // A line of laid-out text (16 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
        public float leading;
    }

    public enum VerticalWrapMode
    {
        Truncate = 0,
        Overflow = 1,
    }

    public enum HorizontalWrapMode
    {
        Wrap = 0,
        Overflow = 1,
    }

    // What a TextGenerator lays a text out with.
    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays text out for scripts; the native generator is behind the handle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }

        ~TextGenerator() { Dispose_cpp(); }

        public void Dispose()
        {
            Dispose_cpp();
            GC.SuppressFinalize(this);
        }

        // The error word of the last populate: 1 size and 2 style asked of a static font, 4 no font.
        public int lastErrors;

        public bool Populate(string str, TextGenerationSettings settings)
        {
            int error;
            bool valid = INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref settings.color, settings.fontSize, settings.scaleFactor,
                                                             settings.lineSpacing, (int)settings.fontStyle, settings.richText,
                                                             settings.resizeTextForBestFit, settings.resizeTextMinSize, settings.resizeTextMaxSize,
                                                             (int)settings.verticalOverflow, (int)settings.horizontalOverflow, settings.updateBounds,
                                                             (int)settings.textAnchor, settings.generationExtents.x, settings.generationExtents.y,
                                                             settings.pivot.x, settings.pivot.y, settings.generateOutOfBounds, settings.alignByGeometry,
                                                             out error);
            lastErrors = error;
            return valid;
        }

        public Rect rectExtents { get { Rect value; INTERNAL_get_rectExtents(out value); return value; } }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSizeUsedForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UIVertex[] GetVerticesArray();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UICharInfo[] GetCharactersArray();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UILineInfo[] GetLinesArray();

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }

        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }

        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Dispose_cpp();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self, string str, Font font, ref Color color, int fontSize,
                                                               float scaleFactor, float lineSpacing, int style, bool richText, bool resizeTextForBestFit,
                                                               int resizeTextMinSize, int resizeTextMaxSize, int verticalOverFlow,
                                                               int horizontalOverflow, bool updateBounds, int anchor, float extentsX, float extentsY,
                                                               float pivotX, float pivotY, bool generateOutOfBounds, bool alignByGeometry, out int error);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rectExtents(out Rect value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(object vertices);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCharactersInternal(object characters);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLinesInternal(object lines);
    }
}
