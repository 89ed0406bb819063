using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    public enum GradientMode
    {
        Blend = 0,
        Fixed = 1,
    }

    // A colour key of a gradient: the native key record's layout.
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;

        public GradientColorKey(Color col, float time)
        {
            color = col;
            this.time = time;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;

        public GradientAlphaKey(float alpha, float time)
        {
            this.alpha = alpha;
            this.time = time;
        }
    }

    // Values (beside AnimationCurve) whose data lives in a native value of the same kind; the
    // managed object holds the native value's pointer right after its header, makes the value
    // when constructed and frees it when collected.
    [StructLayout(LayoutKind.Sequential)]
    public class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient()
        {
            Init();
        }

        ~Gradient()
        {
            Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        public Color Evaluate(float time)
        {
            Color value;
            INTERNAL_CALL_Evaluate(this, time, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Evaluate(Gradient self, float time, out Color value);

        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern GradientMode mode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);
    }

    // An offset either owns its native value or points into a style's, which the style owns:
    // only an owned one is freed.
    [StructLayout(LayoutKind.Sequential)]
    public class RectOffset
    {
        internal IntPtr m_Ptr;
        internal readonly object m_SourceStyle;

        public RectOffset()
        {
            Init();
        }

        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        internal RectOffset(object sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }

        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();

        public extern int left
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int right
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int top
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern int horizontal
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int vertical
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Rect Add(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Add(this, ref rect, out result);
            return result;
        }

        public Rect Remove(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Remove(this, ref rect, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Add(RectOffset self, ref Rect rect, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Remove(RectOffset self, ref Rect rect, out Rect result);

        public override string ToString()
        {
            return string.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom);
        }
    }
}
