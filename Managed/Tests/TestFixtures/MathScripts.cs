using System;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts computing with the engine's math types. Call runs one entry point of the public
    // API on floats packed in the order of its arguments and answers its results as floats
    // (a bool as 0 or 1), so that the test can hold every bit against the native function.
    public static class MathScripts
    {
        static Vector3 V3(float[] a, int i) { return new Vector3(a[i], a[i + 1], a[i + 2]); }
        static Quaternion Q(float[] a, int i) { return new Quaternion(a[i], a[i + 1], a[i + 2], a[i + 3]); }

        static unsafe Matrix4x4 M(float[] a, int i)
        {
            Matrix4x4 m = new Matrix4x4();
            float* p = &m.m00;
            for (int k = 0; k < 16; ++k)
                p[k] = a[i + k];
            return m;
        }

        // The fields as given: the constructors would normalise the direction or halve the size.
        static unsafe Ray R(float[] a, int i)
        {
            Ray ray = new Ray();
            float* p = (float*)&ray;
            for (int k = 0; k < 6; ++k)
                p[k] = a[i + k];
            return ray;
        }

        static unsafe Bounds B(float[] a, int i)
        {
            Bounds bounds = new Bounds();
            float* p = (float*)&bounds;
            for (int k = 0; k < 6; ++k)
                p[k] = a[i + k];
            return bounds;
        }

        static float[] Of(Vector3 v) { return new float[] { v.x, v.y, v.z }; }
        static float[] Of(Quaternion q) { return new float[] { q.x, q.y, q.z, q.w }; }
        static float[] Of(Color c) { return new float[] { c.r, c.g, c.b, c.a }; }
        static float[] Of(bool b) { return new float[] { b ? 1f : 0f }; }

        static float[] Of(Matrix4x4 m)
        {
            float[] result = new float[16];
            for (int k = 0; k < 16; ++k)
                result[k] = m[k];
            return result;
        }

        static float[] Join(float[] a, float[] b)
        {
            float[] result = new float[a.Length + b.Length];
            a.CopyTo(result, 0);
            b.CopyTo(result, a.Length);
            return result;
        }

        public static float[] Call(string name, float[] a)
        {
            switch (name)
            {
                case "Quaternion.Inverse": return Of(Quaternion.Inverse(Q(a, 0)));
                case "Quaternion.Lerp": return Of(Quaternion.Lerp(Q(a, 0), Q(a, 4), a[8]));
                case "Quaternion.LerpUnclamped": return Of(Quaternion.LerpUnclamped(Q(a, 0), Q(a, 4), a[8]));
                case "Quaternion.Slerp": return Of(Quaternion.Slerp(Q(a, 0), Q(a, 4), a[8]));
                case "Quaternion.SlerpUnclamped": return Of(Quaternion.SlerpUnclamped(Q(a, 0), Q(a, 4), a[8]));
                case "Quaternion.FromToRotation": return Of(Quaternion.FromToRotation(V3(a, 0), V3(a, 3)));
                case "Quaternion.LookRotation": return Of(Quaternion.LookRotation(V3(a, 0), V3(a, 3)));
                case "Quaternion.EulerRotation": return Of(Quaternion.EulerRotation(V3(a, 0)));
                case "Quaternion.ToEulerAngles": return Of(Q(a, 0).ToEulerAngles());
                case "Quaternion.AngleAxis": return Of(Quaternion.AngleAxis(a[0], V3(a, 1)));
                case "Quaternion.AxisAngle": return Of(Quaternion.AxisAngle(V3(a, 0), a[3]));
                case "Quaternion.ToAxisAngle":
                {
                    Vector3 axis;
                    float angle;
                    Q(a, 0).ToAxisAngle(out axis, out angle);
                    return Join(Of(axis), new float[] { angle });
                }
                case "Vector3.Slerp": return Of(Vector3.Slerp(V3(a, 0), V3(a, 3), a[6]));
                case "Vector3.SlerpUnclamped": return Of(Vector3.SlerpUnclamped(V3(a, 0), V3(a, 3), a[6]));
                case "Vector3.OrthoNormalize2":
                {
                    Vector3 normal = V3(a, 0), tangent = V3(a, 3);
                    Vector3.OrthoNormalize(ref normal, ref tangent);
                    return Join(Of(normal), Of(tangent));
                }
                case "Vector3.OrthoNormalize3":
                {
                    Vector3 normal = V3(a, 0), tangent = V3(a, 3), binormal = V3(a, 6);
                    Vector3.OrthoNormalize(ref normal, ref tangent, ref binormal);
                    return Join(Join(Of(normal), Of(tangent)), Of(binormal));
                }
                case "Vector3.RotateTowards": return Of(Vector3.RotateTowards(V3(a, 0), V3(a, 3), a[6], a[7]));
                case "Matrix4x4.Inverse": return Of(M(a, 0).inverse);
                case "Matrix4x4.Invert":
                {
                    Matrix4x4 inverse;
                    bool inverted = Matrix4x4.Invert(M(a, 0), out inverse);
                    return Join(Of(inverse), Of(inverted));
                }
                case "Matrix4x4.Transpose": return Of(M(a, 0).transpose);
                case "Mathf.Atan2": return new float[] { Mathf.Atan2(a[0], a[1]) };
                case "Mathf.Repeat": return new float[] { Mathf.Repeat(a[0], a[1]) };
                case "Mathf.PingPong": return new float[] { Mathf.PingPong(a[0], a[1]) };
                case "Mathf.DeltaAngle": return new float[] { Mathf.DeltaAngle(a[0], a[1]) };
                case "Mathf.MoveTowardsAngle": return new float[] { Mathf.MoveTowardsAngle(a[0], a[1], a[2]) };
                case "Mathf.InverseLerp": return new float[] { Mathf.InverseLerp(a[0], a[1], a[2]) };
                case "Mathf.SmoothStep": return new float[] { Mathf.SmoothStep(a[0], a[1], a[2]) };
                case "Mathf.RoundToInt": return new float[] { Mathf.RoundToInt(a[0]) };
                case "Mathf.Sign": return new float[] { Mathf.Sign(a[0]) };
                case "Vector2.constants":
                    return new float[] { Vector2.up.x, Vector2.up.y, Vector2.down.y, Vector2.left.x, Vector2.right.x };
                case "Vector2.normalized":
                {
                    Vector2 n = new Vector2(a[0], a[1]).normalized;
                    return new float[] { n.x, n.y };
                }
                case "Vector2.SignedAngle": return new float[] { Vector2.SignedAngle(new Vector2(a[0], a[1]), new Vector2(a[2], a[3])) };
                case "Vector2.MoveTowards":
                {
                    Vector2 m = Vector2.MoveTowards(new Vector2(a[0], a[1]), new Vector2(a[2], a[3]), a[4]);
                    return new float[] { m.x, m.y };
                }
                case "Vector3.MoveTowards": return Of(Vector3.MoveTowards(V3(a, 0), V3(a, 3), a[6]));
                case "Vector3.Normalize":
                {
                    Vector3 v = V3(a, 0);
                    v.Normalize();
                    return Of(v);
                }
                case "Color.Lerp":
                {
                    Color c = Color.Lerp(new Color(a[0], a[1], a[2], a[3]), new Color(a[4], a[5], a[6], a[7]), a[8]);
                    return new float[] { c.r, c.g, c.b, c.a };
                }
                case "Vector3Int":
                {
                    Vector3Int v = new Vector3Int((int)a[0], (int)a[1], (int)a[2]) + Vector3Int.up * 2 - Vector3Int.one;
                    v[2] = v[2] * 10;
                    return new float[] { v.x, v.y, v.z, v == new Vector3Int(v.x, v.y, v.z) ? 1 : 0 };
                }
                case "BoundsInt.Contains":
                {
                    BoundsInt box = new BoundsInt((int)a[0], (int)a[1], (int)a[2], (int)a[3], (int)a[4], (int)a[5]);
                    return new float[] { box.Contains(new Vector3Int((int)a[6], (int)a[7], (int)a[8])) ? 1 : 0, box.xMax, box.max.z };
                }
                case "Color.named":
                {
                    string[] names = { "red", "cyan", "blue", "darkblue", "lightblue", "purple", "yellow", "lime", "fuchsia", "white", "silver",
                                       "grey", "black", "orange", "brown", "maroon", "green", "olive", "navy", "teal", "aqua", "magenta" };
                    float[] differences = new float[names.Length];
                    for (int i = 0; i < names.Length; ++i)
                    {
                        Color named = (Color)typeof(Color).GetProperty(names[i]).GetValue(null, null);
                        Color parsed;
                        bool found = ColorUtility.TryParseHtmlString(names[i], out parsed);
                        differences[i] = found ? Math.Abs(named.r - parsed.r) + Math.Abs(named.g - parsed.g) + Math.Abs(named.b - parsed.b) +
                                                     Math.Abs(named.a - parsed.a)
                                               : 1;
                    }
                    return differences;
                }
                case "Vector2.Reflect":
                {
                    Vector2 r = Vector2.Reflect(new Vector2(a[0], a[1]), new Vector2(a[2], a[3]));
                    return new float[] { r.x, r.y };
                }
                case "Matrix4x4.rotation": return Of(M(a, 0).rotation);
                case "Matrix4x4.lossyScale": return Of(M(a, 0).lossyScale);
                case "Matrix4x4.ValidTRS": return Of(M(a, 0).ValidTRS());
                case "Matrix4x4.isIdentity": return Of(M(a, 0).isIdentity);
                case "Matrix4x4.Determinant": return new float[] { M(a, 0).determinant };
                case "Matrix4x4.TRS": return Of(Matrix4x4.TRS(V3(a, 0), Q(a, 3), V3(a, 7)));
                case "Matrix4x4.Ortho": return Of(Matrix4x4.Ortho(a[0], a[1], a[2], a[3], a[4], a[5]));
                case "Matrix4x4.Perspective": return Of(Matrix4x4.Perspective(a[0], a[1], a[2], a[3]));
                case "Matrix4x4.Frustum": return Of(Matrix4x4.Frustum(a[0], a[1], a[2], a[3], a[4], a[5]));
                case "Matrix4x4.decomposeProjection":
                {
                    FrustumPlanes planes = M(a, 0).decomposeProjection;
                    return new float[] { planes.left, planes.right, planes.bottom, planes.top, planes.zNear, planes.zFar };
                }
                case "Matrix4x4.LookAt": return Of(Matrix4x4.LookAt(V3(a, 0), V3(a, 3), V3(a, 6)));
                case "Bounds.Contains": return Of(B(a, 0).Contains(V3(a, 6)));
                case "Bounds.SqrDistance": return new float[] { B(a, 0).SqrDistance(V3(a, 6)) };
                case "Bounds.IntersectRay":
                {
                    float distance = -12345f;
                    bool hit = B(a, 6).IntersectRay(R(a, 0), out distance);
                    return new float[] { hit ? 1f : 0f, distance };
                }
                case "Bounds.ClosestPoint": return Of(B(a, 0).ClosestPoint(V3(a, 6)));
                case "Mathf.GammaToLinearSpace": return new float[] { Mathf.GammaToLinearSpace(a[0]) };
                case "Mathf.LinearToGammaSpace": return new float[] { Mathf.LinearToGammaSpace(a[0]) };
                case "Mathf.HalfToFloat": return new float[] { Mathf.HalfToFloat((ushort)a[0]) };
                case "Mathf.FloatToHalf": return new float[] { Mathf.FloatToHalf(a[0]) };
                case "Mathf.CorrelatedColorTemperatureToRGB": return Of(Mathf.CorrelatedColorTemperatureToRGB(a[0]));
                case "Mathf.PerlinNoise": return new float[] { Mathf.PerlinNoise(a[0], a[1]) };
            }
            throw new ArgumentException("no math call " + name);
        }

        // The integer forms: ClosestPowerOfTwo, NextPowerOfTwo and IsPowerOfTwo (0 or 1) of each value.
        public static int[] PowersOfTwo(int[] values)
        {
            int[] result = new int[values.Length * 3];
            for (int i = 0; i < values.Length; ++i)
            {
                result[3 * i] = Mathf.ClosestPowerOfTwo(values[i]);
                result[3 * i + 1] = Mathf.NextPowerOfTwo(values[i]);
                result[3 * i + 2] = Mathf.IsPowerOfTwo(values[i]) ? 1 : 0;
            }
            return result;
        }
    }
}
