using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The math and colour values scripts keep in their fields. The engine reads and writes
    // their components in place, in the order declared here, so the layouts are fixed.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        public float x;
        public float y;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;
    }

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
    public struct Rect
    {
        public float m_XMin;
        public float m_YMin;
        public float m_Width;
        public float m_Height;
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
    public struct Bounds
    {
        public Vector3 m_Center;
        public Vector3 m_Extents;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoundsInt
    {
        public Vector3Int m_Position;
        public Vector3Int m_Size;
    }

    // Column by column: m<row><column>, the first column first.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00;
        public float m10;
        public float m20;
        public float m30;
        public float m01;
        public float m11;
        public float m21;
        public float m31;
        public float m02;
        public float m12;
        public float m22;
        public float m32;
        public float m03;
        public float m13;
        public float m23;
        public float m33;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        public int m_Mask;
    }

    // A name interned by the engine, held as its id.
    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        public int id;
    }
}
