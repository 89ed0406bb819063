using System;
using System.Reflection;
using System.Text;
using MorixEngine;
using Generic = System.Collections.Generic;

namespace Morix.Tests
{
    // Scripts simplifying lines through LineUtility.
    public static class LineScripts
    {
        static Generic.List<Vector3> Points3D(float[] xyz)
        {
            Generic.List<Vector3> points = new Generic.List<Vector3>();
            for (int i = 0; i + 2 < xyz.Length; i += 3)
                points.Add(new Vector3(xyz[i], xyz[i + 1], xyz[i + 2]));
            return points;
        }

        static Generic.List<Vector2> Points2D(float[] xy)
        {
            Generic.List<Vector2> points = new Generic.List<Vector2>();
            for (int i = 0; i + 1 < xy.Length; i += 2)
                points.Add(new Vector2(xy[i], xy[i + 1]));
            return points;
        }

        public static int[] Keep3D(float[] xyz, float tolerance)
        {
            Generic.List<int> kept = new Generic.List<int>();
            LineUtility.Simplify(Points3D(xyz), tolerance, kept);
            return kept.ToArray();
        }

        public static int[] Keep2D(float[] xy, float tolerance)
        {
            Generic.List<int> kept = new Generic.List<int>();
            LineUtility.Simplify(Points2D(xy), tolerance, kept);
            return kept.ToArray();
        }

        // The kept points, flattened.
        public static float[] Simplified3D(float[] xyz, float tolerance)
        {
            Generic.List<Vector3> simplified = new Generic.List<Vector3>();
            LineUtility.Simplify(Points3D(xyz), tolerance, simplified);
            float[] flat = new float[simplified.Count * 3];
            for (int i = 0; i < simplified.Count; ++i)
            {
                flat[3 * i] = simplified[i].x;
                flat[3 * i + 1] = simplified[i].y;
                flat[3 * i + 2] = simplified[i].z;
            }
            return flat;
        }

        public static float[] Simplified2D(float[] xy, float tolerance)
        {
            Generic.List<Vector2> simplified = new Generic.List<Vector2>();
            LineUtility.Simplify(Points2D(xy), tolerance, simplified);
            float[] flat = new float[simplified.Count * 2];
            for (int i = 0; i < simplified.Count; ++i)
            {
                flat[2 * i] = simplified[i].x;
                flat[2 * i + 1] = simplified[i].y;
            }
            return flat;
        }

        static string Items(Generic.List<int> list)
        {
            int[] items = (int[])typeof(Generic.List<int>).GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(list);
            StringBuilder text = new StringBuilder();
            text.Append("count ").Append(list.Count).Append(" items");
            foreach (int item in items)
                text.Append(' ').Append(item);
            return text.ToString();
        }

        static string EnumeratorAfterCall(Generic.List<int> list, Action call)
        {
            Generic.List<int>.Enumerator enumerator = list.GetEnumerator();
            call();
            try
            {
                enumerator.MoveNext();
                return "enumerator goes on";
            }
            catch (InvalidOperationException)
            {
                return "enumerator stopped";
            }
        }

        // Output lists whose item array is longer and shorter than the kept count, and the
        // version: an enumerator made before the call notices it.
        public static string OutputLists()
        {
            Generic.List<Vector3> line = Points3D(new float[] { 0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0 });
            Generic.List<int> roomy = new Generic.List<int>(6);
            for (int i = 0; i < 5; ++i)
                roomy.Add(7);
            Generic.List<int> cramped = new Generic.List<int>(1);
            cramped.Add(9);
            string roomyEnumerator = EnumeratorAfterCall(roomy, () => LineUtility.Simplify(line, 0.5f, roomy));
            string crampedEnumerator = EnumeratorAfterCall(cramped, () => LineUtility.Simplify(line, 0.5f, cramped));
            return Items(roomy) + ", " + roomyEnumerator + "; " + Items(cramped) + ", " + crampedEnumerator;
        }

        public static string NullLists()
        {
            Generic.List<Vector3> line = Points3D(new float[] { 0, 0, 0, 1, 1, 1 });
            Generic.List<Vector2> flat = Points2D(new float[] { 0, 0, 1, 1 });
            return string.Join("; ", new string[] {
                Outcome.Of(() => LineUtility.Simplify((Generic.List<Vector3>)null, 1f, new Generic.List<int>())),
                Outcome.Of(() => LineUtility.Simplify(line, 1f, (Generic.List<int>)null)),
                Outcome.Of(() => LineUtility.Simplify(flat, 1f, (Generic.List<Vector2>)null)),
                Outcome.Of(() => LineUtility.Simplify((Generic.List<Vector2>)null, 1f, new Generic.List<Vector2>())),
            });
        }
    }
}
