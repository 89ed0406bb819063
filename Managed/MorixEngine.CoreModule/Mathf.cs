using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Scalar math: the engine's power-of-two rounding, half floats, colour-space conversions,
    // colour temperature and Perlin noise, with plain helpers beside them.
    public struct Mathf
    {
        public const float PI = 3.14159274f;
        public const float Deg2Rad = PI * 2f / 360f;
        public const float Rad2Deg = 1f / Deg2Rad;
        public const float Epsilon = 1.401298E-45f;
        public const float Infinity = float.PositiveInfinity;
        public const float NegativeInfinity = float.NegativeInfinity;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ClosestPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NextPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float HalfToFloat(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ushort FloatToHalf(float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GammaToLinearSpace(float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float LinearToGammaSpace(float value);
        // Roughly 0 to 1; the same at (x, y), (-x, y) and (x, -y).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float PerlinNoise(float x, float y);

        // Kelvin clamped to 1000..40000.
        public static Color CorrelatedColorTemperatureToRGB(float kelvin)
        {
            Color result;
            INTERNAL_CALL_CorrelatedColorTemperatureToRGB(kelvin, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CorrelatedColorTemperatureToRGB(float kelvin, out Color result);

        public static float Abs(float f) { return Math.Abs(f); }
        public static float Min(float a, float b) { return a < b ? a : b; }
        public static float Max(float a, float b) { return a > b ? a : b; }
        public static float Sqrt(float f) { return (float)Math.Sqrt(f); }
        public static float Sin(float f) { return (float)Math.Sin(f); }
        public static float Cos(float f) { return (float)Math.Cos(f); }

        public static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            return value > max ? max : value;
        }

        public static float Clamp01(float value)
        {
            if (value < 0f)
                return 0f;
            return value > 1f ? 1f : value;
        }

        public static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

        public static bool Approximately(float a, float b)
        {
            return Math.Abs(b - a) < Math.Max(1e-6f * Math.Max(Math.Abs(a), Math.Abs(b)), Epsilon * 8f);
        }
    }
}
