using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // An axis-aligned box as the engine keeps it: centre and half extent.
    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
    {
        Vector3 m_Center;
        Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = size * 0.5f;
        }

        public Vector3 center
        {
            get { return m_Center; }
            set { m_Center = value; }
        }

        public Vector3 extents
        {
            get { return m_Extents; }
            set { m_Extents = value; }
        }

        public Vector3 size
        {
            get { return m_Extents * 2f; }
            set { m_Extents = value * 0.5f; }
        }

        public Vector3 min { get { return m_Center - m_Extents; } }
        public Vector3 max { get { return m_Center + m_Extents; } }

        // Points on the box count as inside.
        public bool Contains(Vector3 point) { return INTERNAL_CALL_Internal_Contains(ref this, ref point); }

        public float SqrDistance(Vector3 point) { return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point); }

        public bool IntersectRay(Ray ray) { float distance; return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }

        public bool IntersectRay(Ray ray, out float distance) { return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }

        // A point inside is its own closest point.
        public Vector3 ClosestPoint(Vector3 point)
        {
            Vector3 result;
            INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point, out Vector3 result);
    }
}
