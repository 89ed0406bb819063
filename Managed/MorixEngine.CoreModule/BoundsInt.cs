using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // An integer box: its position (the minimum corner) and its size, as the engine lays them out.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundsInt
    {
        Vector3Int m_Position;
        Vector3Int m_Size;

        public BoundsInt(Vector3Int position, Vector3Int size)
        {
            m_Position = position;
            m_Size = size;
        }

        public BoundsInt(int xMin, int yMin, int zMin, int sizeX, int sizeY, int sizeZ)
            : this(new Vector3Int(xMin, yMin, zMin), new Vector3Int(sizeX, sizeY, sizeZ))
        {
        }

        public Vector3Int position { get { return m_Position; } set { m_Position = value; } }
        public Vector3Int size { get { return m_Size; } set { m_Size = value; } }
        public int x { get { return m_Position.x; } set { m_Position.x = value; } }
        public int y { get { return m_Position.y; } set { m_Position.y = value; } }
        public int z { get { return m_Position.z; } set { m_Position.z = value; } }
        public Vector3Int min { get { return m_Position; } }
        public Vector3Int max { get { return m_Position + m_Size; } }
        public int xMin { get { return m_Position.x; } }
        public int yMin { get { return m_Position.y; } }
        public int zMin { get { return m_Position.z; } }
        public int xMax { get { return m_Position.x + m_Size.x; } }
        public int yMax { get { return m_Position.y + m_Size.y; } }
        public int zMax { get { return m_Position.z + m_Size.z; } }

        // Both ends count: the box's maximum corner is inside it.
        public bool Contains(Vector3Int position)
        {
            Vector3Int end = max;
            return position.x >= m_Position.x && position.y >= m_Position.y && position.z >= m_Position.z && position.x <= end.x &&
                   position.y <= end.y && position.z <= end.z;
        }

        public override string ToString() { return String.Format("Position: {0}, Size: {1}", m_Position, m_Size); }
    }
}
