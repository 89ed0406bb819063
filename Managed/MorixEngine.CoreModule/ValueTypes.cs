using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The integer vectors, rectangles and bounds, the byte colour and the property name that
    // scripts keep in their fields (the float vectors, quaternion, matrix, rectangle, bounds,
    // colour and layer mask have files of their own). The engine reads and writes their
    // components in place, in the order declared here, so the layouts are fixed.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2Int
    {
        public int m_X;
        public int m_Y;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3Int
    {
        public int m_X;
        public int m_Y;
        public int m_Z;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RectInt
    {
        public int m_XMin;
        public int m_YMin;
        public int m_Width;
        public int m_Height;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoundsInt
    {
        public Vector3Int m_Position;
        public Vector3Int m_Size;
    }

    // Column by column: m<row><column>, the first column first.

    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }
    }

    // A name interned by the engine, held as its id.

    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        public int id;
    }
}
