using System;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A rectangle of the plane: the corner of the smallest coordinates, then width and height,
    // as the engine lays it out.
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        float m_XMin;
        float m_YMin;
        float m_Width;
        float m_Height;

        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x { get { return m_XMin; } set { m_XMin = value; } }
        public float y { get { return m_YMin; } set { m_YMin = value; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public float height { get { return m_Height; } set { m_Height = value; } }
        public Vector2 position { get { return new Vector2(m_XMin, m_YMin); } }
        public Vector2 size { get { return new Vector2(m_Width, m_Height); } }
        public float xMin { get { return m_XMin; } }
        public float yMin { get { return m_YMin; } }
        public float xMax { get { return m_XMin + m_Width; } }
        public float yMax { get { return m_YMin + m_Height; } }

        public override string ToString() { return String.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", x, y, width, height); }
    }
}
