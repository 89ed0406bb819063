using System;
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

    // Lays text out for scripts; the native generator is behind the handle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator
    {
        internal IntPtr m_Ptr;
    }
}
