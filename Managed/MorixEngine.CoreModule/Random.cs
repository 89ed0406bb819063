using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The engine's one random number generator (xorshift128), seeded from the clock at start.
    // Saving state and setting it back replays a sequence exactly.
    public sealed class Random
    {
        // The generator's four words, written and read by the engine only.
        [Serializable]
        [StructLayout(LayoutKind.Sequential)]
        public struct State
        {
            int s0;
            int s1;
            int s2;
            int s3;

            public override bool Equals(object other)
            {
                if (!(other is State))
                    return false;
                State state = (State)other;
                return s0 == state.s0 && s1 == state.s1 && s2 == state.s2 && s3 == state.s3;
            }

            public override int GetHashCode() { return s0 ^ (s1 << 2) ^ (s2 >> 2) ^ (s3 << 4); }
        }

        Random()
        {
        }

        // The seed only until the first draw.
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InitState(int seed);

        public static State state
        {
            get
            {
                State result;
                INTERNAL_get_state(out result);
                return result;
            }
            set { INTERNAL_set_state(ref value); }
        }

        // Both ends included.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // min included, max excluded (for max below min, counted downwards).
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }

        public static extern float value
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Vector3 insideUnitSphere
        {
            get
            {
                Vector3 result;
                INTERNAL_get_insideUnitSphere(out result);
                return result;
            }
        }

        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 result;
                GetRandomUnitCircle(out result);
                return result;
            }
        }

        public static Vector3 onUnitSphere
        {
            get
            {
                Vector3 result;
                INTERNAL_get_onUnitSphere(out result);
                return result;
            }
        }

        public static Quaternion rotation
        {
            get
            {
                Quaternion result;
                INTERNAL_get_rotation(out result);
                return result;
            }
        }

        public static Quaternion rotationUniform
        {
            get
            {
                Quaternion result;
                INTERNAL_get_rotationUniform(out result);
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_state(out State state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_state(ref State state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_insideUnitSphere(out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRandomUnitCircle(out Vector2 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_onUnitSphere(out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_rotation(out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_rotationUniform(out Quaternion result);
    }
}
