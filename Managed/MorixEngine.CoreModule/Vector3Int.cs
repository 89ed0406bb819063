using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A cell position in space: three ints x, y, z, as the engine lays them out (the engine
    // reads and writes the fields in place, in this order).
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3Int
    {
        int m_X;
        int m_Y;
        int m_Z;

        public Vector3Int(int x, int y, int z)
        {
            m_X = x;
            m_Y = y;
            m_Z = z;
        }

        public int x { get { return m_X; } set { m_X = value; } }
        public int y { get { return m_Y; } set { m_Y = value; } }
        public int z { get { return m_Z; } set { m_Z = value; } }

        public int this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m_X;
                    case 1: return m_Y;
                    case 2: return m_Z;
                    default: throw new IndexOutOfRangeException("Invalid Vector3Int index addressed: " + index + "!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m_X = value; break;
                    case 1: m_Y = value; break;
                    case 2: m_Z = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector3Int index addressed: " + index + "!");
                }
            }
        }

        public static Vector3Int zero { get { return new Vector3Int(0, 0, 0); } }
        public static Vector3Int one { get { return new Vector3Int(1, 1, 1); } }
        public static Vector3Int up { get { return new Vector3Int(0, 1, 0); } }
        public static Vector3Int down { get { return new Vector3Int(0, -1, 0); } }
        public static Vector3Int left { get { return new Vector3Int(-1, 0, 0); } }
        public static Vector3Int right { get { return new Vector3Int(1, 0, 0); } }

        public static Vector3Int operator +(Vector3Int a, Vector3Int b) { return new Vector3Int(a.m_X + b.m_X, a.m_Y + b.m_Y, a.m_Z + b.m_Z); }
        public static Vector3Int operator -(Vector3Int a, Vector3Int b) { return new Vector3Int(a.m_X - b.m_X, a.m_Y - b.m_Y, a.m_Z - b.m_Z); }
        public static Vector3Int operator *(Vector3Int a, Vector3Int b) { return new Vector3Int(a.m_X * b.m_X, a.m_Y * b.m_Y, a.m_Z * b.m_Z); }
        public static Vector3Int operator *(Vector3Int a, int d) { return new Vector3Int(a.m_X * d, a.m_Y * d, a.m_Z * d); }
        public static bool operator ==(Vector3Int a, Vector3Int b) { return a.m_X == b.m_X && a.m_Y == b.m_Y && a.m_Z == b.m_Z; }
        public static bool operator !=(Vector3Int a, Vector3Int b) { return !(a == b); }
        public static implicit operator Vector3(Vector3Int v) { return new Vector3(v.m_X, v.m_Y, v.m_Z); }

        public override bool Equals(object other) { return other is Vector3Int && this == (Vector3Int)other; }
        public override int GetHashCode() { return m_X.GetHashCode() ^ (m_Y.GetHashCode() << 4) ^ (m_Z.GetHashCode() >> 4); }
        public override string ToString() { return String.Format("({0}, {1}, {2})", m_X, m_Y, m_Z); }
    }
}
