using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A plane as a normal and a distance: points p with Dot(normal, p) + distance >= 0 are on
    // its positive side.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = inNormal;
            m_Distance = d;
        }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public float GetDistanceToPoint(Vector3 point) { return m_Normal.x * point.x + m_Normal.y * point.y + m_Normal.z * point.z + m_Distance; }
    }

    // Frustum planes and bounds for scripts.
    public sealed class GeometryUtility
    {
        // Left, right, bottom, top, near, far.
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            CalculateFrustumPlanes(worldToProjectionMatrix, planes);
            return planes;
        }

        public static void CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix, Plane[] planes)
        {
            if (planes == null)
                throw new ArgumentNullException("planes");
            if (planes.Length != 6)
                throw new ArgumentException("Planes array must be of length 6.", "planes");
            Internal_ExtractPlanes_Injected(planes, ref worldToProjectionMatrix);
        }

        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds) { return TestPlanesAABB_Injected(planes, ref bounds); }

        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            if (positions == null)
                throw new ArgumentNullException("positions");
            Bounds result;
            Internal_CalculateBounds_Injected(positions, ref transform, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExtractPlanes_Injected(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool TestPlanesAABB_Injected(Plane[] planes, ref Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalculateBounds_Injected(Vector3[] positions, ref Matrix4x4 transform, out Bounds ret);
    }
}
