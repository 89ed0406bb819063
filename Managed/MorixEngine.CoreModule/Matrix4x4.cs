using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The extents of a projection: what a projection matrix maps to the clip box.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrustumPlanes
    {
        public float left;
        public float right;
        public float bottom;
        public float top;
        public float zNear;
        public float zFar;
    }

    // A 4x4 matrix of sixteen floats in column order, as the engine lays it out: mRC is row
    // R, column C, and column 3 is the translation. Vectors are columns multiplied on the
    // right. Projections follow OpenGL; the field of view is in degrees.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        public float m00;
        public float m10;
        public float m20;
        public float m30;
        public float m01;
        public float m11;
        public float m21;
        public float m31;
        public float m02;
        public float m12;
        public float m22;
        public float m32;
        public float m03;
        public float m13;
        public float m23;
        public float m33;

        public static Matrix4x4 zero { get { return new Matrix4x4(); } }

        public static Matrix4x4 identity
        {
            get
            {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = m.m11 = m.m22 = m.m33 = 1f;
                return m;
            }
        }

        // Index in memory order: column * 4 + row.
        public float this[int index]
        {
            get
            {
                if (index < 0 || index > 15)
                    throw new IndexOutOfRangeException("Invalid matrix index!");
                unsafe
                {
                    fixed (float* first = &m00)
                        return first[index];
                }
            }
            set
            {
                if (index < 0 || index > 15)
                    throw new IndexOutOfRangeException("Invalid matrix index!");
                unsafe
                {
                    fixed (float* first = &m00)
                        first[index] = value;
                }
            }
        }

        public float this[int row, int column]
        {
            get { return this[row + column * 4]; }
            set { this[row + column * 4] = value; }
        }

        public Vector4 GetColumn(int index) { return new Vector4(this[0, index], this[1, index], this[2, index], this[3, index]); }
        public Vector4 GetRow(int index) { return new Vector4(this[index, 0], this[index, 1], this[index, 2], this[index, 3]); }

        public Vector3 MultiplyPoint3x4(Vector3 point)
        {
            return new Vector3(m00 * point.x + m01 * point.y + m02 * point.z + m03, m10 * point.x + m11 * point.y + m12 * point.z + m13,
                               m20 * point.x + m21 * point.y + m22 * point.z + m23);
        }

        public Vector3 MultiplyVector(Vector3 vector)
        {
            return new Vector3(m00 * vector.x + m01 * vector.y + m02 * vector.z, m10 * vector.x + m11 * vector.y + m12 * vector.z,
                               m20 * vector.x + m21 * vector.y + m22 * vector.z);
        }

        // A singular matrix gives the zero matrix.
        public Matrix4x4 inverse { get { return Inverse(this); } }

        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Inverse(ref m, out result);
            return result;
        }

        // False for a singular matrix, whose result is the zero matrix.
        public static bool Invert(Matrix4x4 m, out Matrix4x4 result)
        {
            return INTERNAL_CALL_Invert(ref m, out result);
        }

        public Matrix4x4 transpose { get { return Transpose(this); } }

        public static Matrix4x4 Transpose(Matrix4x4 m)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Transpose(ref m, out result);
            return result;
        }

        public Quaternion rotation
        {
            get
            {
                Quaternion result;
                INTERNAL_get_rotation(ref this, out result);
                return result;
            }
        }

        public Vector3 lossyScale
        {
            get
            {
                Vector3 result;
                INTERNAL_get_lossyScale(ref this, out result);
                return result;
            }
        }

        public FrustumPlanes decomposeProjection
        {
            get
            {
                FrustumPlanes result;
                INTERNAL_get_decomposeProjection(ref this, out result);
                return result;
            }
        }

        public float determinant { get { return Determinant(this); } }

        public static float Determinant(Matrix4x4 m) { return INTERNAL_CALL_Determinant(ref m); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ValidTRS();

        // Within 1e-5 of the identity in every element.
        public extern bool isIdentity
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale)
        {
            Matrix4x4 result;
            INTERNAL_CALL_TRS(ref position, ref rotation, ref scale, out result);
            return result;
        }

        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out result);
            return result;
        }

        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out result);
            return result;
        }

        public static Matrix4x4 Frustum(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 result;
            INTERNAL_CALL_FrustumInternal(left, right, bottom, top, zNear, zFar, out result);
            return result;
        }

        public static Matrix4x4 Frustum(FrustumPlanes planes)
        {
            return Frustum(planes.left, planes.right, planes.bottom, planes.top, planes.zNear, planes.zFar);
        }

        // Placed at from, looking at to.
        public static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up)
        {
            Matrix4x4 result;
            INTERNAL_CALL_LookAt(ref from, ref to, ref up, out result);
            return result;
        }

        public static Matrix4x4 operator *(Matrix4x4 a, Matrix4x4 b)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                    result[row, column] = a[row, 0] * b[0, column] + a[row, 1] * b[1, column] + a[row, 2] * b[2, column] +
                                          a[row, 3] * b[3, column];
            }
            return result;
        }

        public static bool operator ==(Matrix4x4 a, Matrix4x4 b)
        {
            for (int i = 0; i < 16; ++i)
            {
                if (a[i] != b[i])
                    return false;
            }
            return true;
        }
        public static bool operator !=(Matrix4x4 a, Matrix4x4 b) { return !(a == b); }

        public override bool Equals(object other) { return other is Matrix4x4 && this == (Matrix4x4)other; }
        public override int GetHashCode() { return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^ (GetColumn(3).GetHashCode() >> 1); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Invert(ref Matrix4x4 m, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_rotation(ref Matrix4x4 m, out Quaternion result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_lossyScale(ref Matrix4x4 m, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Determinant(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TRS(ref Vector3 position, ref Quaternion rotation, ref Vector3 scale, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FrustumInternal(float left, float right, float bottom, float top, float zNear, float zFar,
                                                         out Matrix4x4 result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_decomposeProjection(ref Matrix4x4 m, out FrustumPlanes result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(ref Vector3 from, ref Vector3 to, ref Vector3 up, out Matrix4x4 result);
    }
}
