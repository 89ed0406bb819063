using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A sphere a culling group tests: the engine reads the array's elements as four floats.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad)
        {
            position = pos;
            radius = rad;
        }

        public BoundingSphere(Vector4 packedSphere)
        {
            position = new Vector3(packedSphere.x, packedSphere.y, packedSphere.z);
            radius = packedSphere.w;
        }
    }

    // One sphere's change of state, as the engine writes it: index, then the previous and
    // the current state byte (bit 7 visible, bits 0-6 the distance band).
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        internal CullingGroupEvent(int index, byte previousState, byte currentState)
        {
            m_Index = index;
            m_PrevState = previousState;
            m_ThisState = currentState;
        }

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    internal enum CullingQueryOptions
    {
        Normal = 0,
        IgnoreVisibility = 1,
        IgnoreDistance = 2,
    }

    // Visibility and distance bands of the script's own spheres, worked out during the
    // target camera's cull. A group must be disposed from the main thread.
    [StructLayout(LayoutKind.Sequential)]
    public class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup()
        {
            Init();
        }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        // Native: frees the group and clears m_Ptr; nothing when already disposed.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern Camera targetCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The group reads the array in place until another one is set.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSpheres(BoundingSphere[] array);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSphereCount(int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EraseSwapBack(int index);

        public static void EraseSwapBack<T>(int index, T[] myArray, ref int size)
        {
            size--;
            myArray[index] = myArray[size];
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, 0, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }

        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }

        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result, int firstIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsVisible(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetDistance(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDistanceReferencePoint(Transform transform);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void FinalizerFailure();

        // Called by the engine after the target camera's cull, twice per group; the events
        // stay valid for the call only.
        static void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count)
        {
            StateChanged handler = cullingGroup.m_OnStateChanged;
            if (handler == null)
                return;
            for (int i = 0; i < count; ++i)
            {
                IntPtr at = new IntPtr(eventsPtr.ToInt64() + 8L * i);
                handler(new CullingGroupEvent(Marshal.ReadInt32(at), Marshal.ReadByte(at, 4), Marshal.ReadByte(at, 5)));
            }
        }
    }
}
