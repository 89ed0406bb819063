using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine.AI
{
    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2,
    }

    // A computed path: the native path behind it (first field) and its corners, made on first use.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshPath
    {
        internal IntPtr m_Ptr;
        internal Vector3[] m_corners;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern NavMeshPath();

        ~NavMeshPath()
        {
            DestroyNavMeshPath();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyNavMeshPath();

        // The corners written into results; 0 for a null array or one shorter than 2.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetCornersNonAlloc(Vector3[] results);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector3[] CalculateCornersInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ClearCornersInternal();

        public void ClearCorners()
        {
            ClearCornersInternal();
            m_corners = null;
        }

        public Vector3[] corners
        {
            get
            {
                if (m_corners == null)
                    m_corners = CalculateCornersInternal();
                return m_corners;
            }
        }

        public extern NavMeshPathStatus status
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
