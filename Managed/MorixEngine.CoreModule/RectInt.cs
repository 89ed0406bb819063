using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A rectangle of cells or pixels: ints x, y, width, height, as the engine lays them out.
    [StructLayout(LayoutKind.Sequential)]
    public struct RectInt
    {
        int m_XMin;
        int m_YMin;
        int m_Width;
        int m_Height;

        public RectInt(int x, int y, int width, int height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public int x { get { return m_XMin; } set { m_XMin = value; } }
        public int y { get { return m_YMin; } set { m_YMin = value; } }
        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }

        public override string ToString() { return String.Format("(x:{0}, y:{1}, width:{2}, height:{3})", m_XMin, m_YMin, m_Width, m_Height); }
    }
}
