using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // How a curve or animation continues before its first key and after its last.
    public enum WrapMode
    {
        Once = 1,
        Loop = 2,
        PingPong = 4,
        Default = 0,
        ClampForever = 8,
        Clamp = 1,
    }

    // One key of a curve: 16 bytes, the engine's own layout, so key arrays cross in one copy.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;

        public Keyframe(float time, float value)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = 0f;
            m_OutTangent = 0f;
        }

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    // A float curve of keys joined by cubic segments. The curve itself lives in the engine:
    // this object owns it (its first field holds its address), makes it when constructed and
    // frees it when collected. Keys are kept sorted by time; keys with infinite or NaN time
    // or value are dropped.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys)
        {
            Init(keys);
        }

        public AnimationCurve()
        {
            Init(null);
        }

        ~AnimationCurve()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetKeys(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Keyframe[] GetKeys();

        public Keyframe[] keys
        {
            get { return GetKeys(); }
            set { SetKeys(value); }
        }

        public Keyframe this[int index] { get { return GetKey_Internal(index); } }

        public extern int length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);

        // The key's index, or -1 when a key has that time already.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int AddKey(float time, float value);

        public int AddKey(Keyframe key)
        {
            return INTERNAL_CALL_AddKey_Internal(this, ref key);
        }

        // A move onto another key's time keeps the old time.
        public int MoveKey(int index, Keyframe key)
        {
            return INTERNAL_CALL_MoveKey(this, index, ref key);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveKey(int index);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothTangents(int index, float weight);

        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        Keyframe GetKey_Internal(int index)
        {
            Keyframe key;
            INTERNAL_CALL_GetKey_Internal(this, index, out key);
            return key;
        }

        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float tangent = (valueEnd - valueStart) / (timeEnd - timeStart);
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0f, tangent), new Keyframe(timeEnd, valueEnd, tangent, 0f));
        }

        public static AnimationCurve Constant(float timeStart, float timeEnd, float value)
        {
            return new AnimationCurve(new Keyframe(timeStart, value, 0f, 0f), new Keyframe(timeEnd, value, 0f, 0f));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, out Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);
    }
}
