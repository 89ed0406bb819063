using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // A rotation: four floats x, y, z, w, as the engine lays them out. Euler angles are in
    // degrees here and applied in the order z, x, y; the forms named after radians pass
    // radians to the engine unchanged.
    [StructLayout(LayoutKind.Sequential)]
    public struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        // The components by index, in field order.
        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
            set
            {
                switch (index)
                {
                    case 0: x = value; break;
                    case 1: y = value; break;
                    case 2: z = value; break;
                    case 3: w = value; break;
                    default: throw new IndexOutOfRangeException("Invalid Quaternion index!");
                }
            }
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        public static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        // The conjugate: for a unit quaternion the inverse rotation.
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion result;
            INTERNAL_CALL_Inverse(ref rotation, out result);
            return result;
        }

        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Lerp(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion result;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out result);
            return result;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion result;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out result);
            return result;
        }

        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion result;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out result);
            return result;
        }

        public static Quaternion LookRotation(Vector3 forward)
        {
            return LookRotation(forward, Vector3.up);
        }

        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion result;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out result);
            return result;
        }

        public static Quaternion AxisAngle(Vector3 axis, float angle)
        {
            Quaternion result;
            INTERNAL_CALL_AxisAngle(ref axis, angle, out result);
            return result;
        }

        public static Quaternion Euler(float x, float y, float z)
        {
            return EulerRotation(new Vector3(x, y, z) * Mathf.Deg2Rad);
        }

        public static Quaternion Euler(Vector3 euler)
        {
            return EulerRotation(euler * Mathf.Deg2Rad);
        }

        public static Quaternion EulerRotation(Vector3 euler)
        {
            Quaternion result;
            INTERNAL_CALL_Internal_FromEulerRad(ref euler, out result);
            return result;
        }

        public Vector3 ToEulerAngles()
        {
            Vector3 result;
            INTERNAL_CALL_Internal_ToEulerRad(ref this, out result);
            return result;
        }

        // Degrees, each in 0 to 360.
        public Vector3 eulerAngles
        {
            get
            {
                Vector3 degrees = ToEulerAngles() * Mathf.Rad2Deg;
                return new Vector3(PositiveAngle(degrees.x), PositiveAngle(degrees.y), PositiveAngle(degrees.z));
            }
            set { this = Euler(value); }
        }

        public void ToAxisAngle(out Vector3 axis, out float angle)
        {
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis, out angle);
        }

        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis, out angle);
            angle *= Mathf.Rad2Deg;
        }

        static float PositiveAngle(float degrees)
        {
            degrees %= 360f;
            return degrees < 0f ? degrees + 360f : degrees;
        }

        public static Quaternion operator *(Quaternion a, Quaternion b)
        {
            return new Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
        }

        public static Vector3 operator *(Quaternion q, Vector3 v)
        {
            float x2 = q.x * 2f, y2 = q.y * 2f, z2 = q.z * 2f;
            float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
            float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
            float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
            return new Vector3((1f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                               (xy + wz) * v.x + (1f - (xx + zz)) * v.y + (yz - wx) * v.z,
                               (xz - wy) * v.x + (yz + wx) * v.y + (1f - (xx + yy)) * v.z);
        }

        public static bool operator ==(Quaternion a, Quaternion b) { return Dot(a, b) > 0.999999f; }
        public static bool operator !=(Quaternion a, Quaternion b) { return !(a == b); }

        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1); }
        public override string ToString() { return String.Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", x, y, z, w); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(ref Vector3 fromDirection, ref Vector3 toDirection, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AxisAngle(ref Vector3 axis, float angle, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToAxisAngleRad(ref Quaternion q, out Vector3 axis, out float angle);
    }
}
