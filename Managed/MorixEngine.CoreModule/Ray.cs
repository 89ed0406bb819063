using System.Runtime.InteropServices;

namespace MorixEngine
{
    // An origin and a direction of unit length.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        Vector3 m_Origin;
        Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction.normalized;
        }

        public Vector3 origin
        {
            get { return m_Origin; }
            set { m_Origin = value; }
        }

        public Vector3 direction
        {
            get { return m_Direction; }
            set { m_Direction = value.normalized; }
        }

        public Vector3 GetPoint(float distance) { return m_Origin + m_Direction * distance; }
    }
}
