using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A cell or pixel position in the plane: two ints x, y, as the engine lays them out (the
    // engine reads and writes the fields in place, in this order).
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2Int
    {
        int m_X;
        int m_Y;

        public Vector2Int(int x, int y)
        {
            m_X = x;
            m_Y = y;
        }

        public int x { get { return m_X; } set { m_X = value; } }
        public int y { get { return m_Y; } set { m_Y = value; } }

        public int this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return m_X;
                    case 1: return m_Y;
                    default: throw new IndexOutOfRangeException("Invalid Vector2Int index addressed: " + index + "!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: m_X = value; break;
                    case 1: m_Y = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Vector2Int index addressed: " + index + "!");
                }
            }
        }

        public static Vector2Int zero { get { return new Vector2Int(0, 0); } }
        public static Vector2Int one { get { return new Vector2Int(1, 1); } }
        public static Vector2Int up { get { return new Vector2Int(0, 1); } }
        public static Vector2Int down { get { return new Vector2Int(0, -1); } }
        public static Vector2Int left { get { return new Vector2Int(-1, 0); } }
        public static Vector2Int right { get { return new Vector2Int(1, 0); } }

        public static Vector2Int operator +(Vector2Int a, Vector2Int b) { return new Vector2Int(a.m_X + b.m_X, a.m_Y + b.m_Y); }
        public static Vector2Int operator -(Vector2Int a, Vector2Int b) { return new Vector2Int(a.m_X - b.m_X, a.m_Y - b.m_Y); }
        public static Vector2Int operator *(Vector2Int a, Vector2Int b) { return new Vector2Int(a.m_X * b.m_X, a.m_Y * b.m_Y); }
        public static Vector2Int operator *(Vector2Int a, int d) { return new Vector2Int(a.m_X * d, a.m_Y * d); }
        public static bool operator ==(Vector2Int a, Vector2Int b) { return a.m_X == b.m_X && a.m_Y == b.m_Y; }
        public static bool operator !=(Vector2Int a, Vector2Int b) { return !(a == b); }
        public static implicit operator Vector2(Vector2Int v) { return new Vector2(v.m_X, v.m_Y); }

        public override bool Equals(object other) { return other is Vector2Int && this == (Vector2Int)other; }
        public override int GetHashCode() { return m_X.GetHashCode() ^ (m_Y.GetHashCode() << 2); }
        public override string ToString() { return String.Format("({0}, {1})", m_X, m_Y); }
    }
}
