using System;
using System.Globalization;

namespace Morix.Tests
{
    public enum CallKind
    {
        Zero,
        One,
        Two,
    }

    public struct Triple
    {
        public float x;
        public float y;
        public float z;
    }

    public class Calls
    {
        public int value;

        public static string Twelve(bool a, int b, float c, double d, string e, object f, Triple g, int[] h, CallKind i, long j, IntPtr k,
                                    ulong l)
        {
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4} {5} {6},{7},{8} {9} {10} {11} {12} {13}", a, b, c, d,
                                 e, f == null ? "null" : f.GetType().Name, g.x, g.y, g.z, h.Length, i, j, k.ToInt64(), l);
        }

        static int s_ThirteenCalls;

        // One parameter more than a native call's argument pack holds.
        public static void Thirteen(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l, int m)
        {
            ++s_ThirteenCalls;
        }

        public static int ThirteenCallCount()
        {
            return s_ThirteenCalls;
        }

        public static void Out(out int result, ref int doubled)
        {
            result = 42;
            doubled *= 2;
        }

        public static void Empty()
        {
        }

        public static bool True()
        {
            return true;
        }

        public static int FortyTwo()
        {
            return 42;
        }

        public static float Half()
        {
            return 0.5f;
        }

        public static string Hello()
        {
            return "hello";
        }

        public static bool ThrowsForBool()
        {
            throw new InvalidOperationException("no bool");
        }

        public static int TakesCalls(Calls calls)
        {
            return calls.value;
        }

        public int Instance()
        {
            return value;
        }

        public static int Add(int a, int b)
        {
            return a + b;
        }
    }
}
