using System;
using System.Collections.Generic;
using MorixEngine;

namespace Morix.UITests
{
    // The UI vertex stream helpers for the UI tests: each answers a string the test reads
    // ("exception <type> [<parameter or message>]" when a call threw).
    public static class StreamCalls
    {
        static string Threw(Exception e)
        {
            ArgumentNullException missing = e as ArgumentNullException;
            return "exception " + e.GetType().FullName + " [" + (missing != null ? missing.ParamName : e.Message) + "]";
        }

        static UIVertex Vertex(int i)
        {
            UIVertex v = new UIVertex();
            v.position = new Vector3(i, i * 2, i * 3);
            v.normal = new Vector3(0, 0, -i);
            v.color = new Color32((byte)(10 * i), (byte)(20 + i), 30, 255);
            v.uv0 = new Vector2(i, 0.5f);
            v.uv1 = new Vector2(1, i);
            v.uv2 = new Vector2(2, i);
            v.uv3 = new Vector2(3, i);
            v.tangent = new Vector4(i, 1, 0, -1);
            return v;
        }

        static bool Same(UIVertex a, UIVertex b)
        {
            return a.position == b.position && a.normal == b.normal && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
                   a.color.a == b.color.a && a.uv0 == b.uv0 && a.uv1 == b.uv1 && a.uv2 == b.uv2 && a.uv3 == b.uv3 && a.tangent == b.tangent;
        }

        static List<UIVertex> Vertices(int n)
        {
            List<UIVertex> verts = new List<UIVertex>();
            for (int i = 0; i < n; ++i)
                verts.Add(Vertex(i));
            return verts;
        }

        // "<indices> | <count>" of six vertices split.
        public static string SplitIndices()
        {
            List<int> indices = new List<int>();
            indices.Add(9);
            CanvasRenderer.SplitUIVertexStreams(Vertices(6), new List<Vector3>(), new List<Color32>(), new List<Vector2>(), new List<Vector2>(),
                                                new List<Vector2>(), new List<Vector2>(), new List<Vector3>(), new List<Vector4>(), indices);
            return string.Join(" ", indices) + " | " + indices.Count;
        }

        // Four vertices' channels made into six by the indices 0, 1, 2, 2, 3, 0.
        public static string CreateFromIndices()
        {
            List<UIVertex> start = Vertices(4);
            List<Vector3> positions = new List<Vector3>(), normals = new List<Vector3>();
            List<Color32> colors = new List<Color32>();
            List<Vector2> uv0 = new List<Vector2>(), uv1 = new List<Vector2>(), uv2 = new List<Vector2>(), uv3 = new List<Vector2>();
            List<Vector4> tangents = new List<Vector4>();
            List<int> ignored = new List<int>();
            CanvasRenderer.SplitUIVertexStreams(start, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, ignored);
            List<UIVertex> made = new List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(made, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, new List<int> { 0, 1, 2, 2, 3, 0 });
            return made.Count + " " + Same(made[3], start[2]) + " " + Same(made[5], start[0]) + " " + Same(made[4], start[3]) + " " +
                   Same(made[1], start[1]) + " " + Same(made[1], start[2]);
        }

        // Split and create again with the split indices: the start list back, element by element.
        public static string RoundTrip()
        {
            List<UIVertex> start = Vertices(5);
            List<Vector3> positions = new List<Vector3>(), normals = new List<Vector3>();
            List<Color32> colors = new List<Color32>();
            List<Vector2> uv0 = new List<Vector2>(), uv1 = new List<Vector2>(), uv2 = new List<Vector2>(), uv3 = new List<Vector2>();
            List<Vector4> tangents = new List<Vector4>();
            List<int> indices = new List<int>();
            CanvasRenderer.SplitUIVertexStreams(start, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
            List<UIVertex> again = new List<UIVertex>();
            CanvasRenderer.CreateUIVertexStream(again, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
            int same = 0;
            for (int i = 0; i < again.Count && i < start.Count; ++i)
                same += Same(again[i], start[i]) ? 1 : 0;
            return again.Count + " " + same + " " + positions[4].z + " " + colors[3].r + " " + uv3[2].y + " " + tangents[1].x;
        }

        // A long enough backing array is kept (capacity unchanged), a short one replaced by one of
        // exactly the length; an enumerator from before the call sees the version move.
        public static string Backing()
        {
            List<int> roomy = new List<int>(32);
            roomy.Add(7);
            IEnumerator<int> before = roomy.GetEnumerator();
            List<UIVertex> verts = Vertices(6);
            List<int> tight = new List<int>(2);
            CallSplitIndices(verts, roomy);
            CallSplitIndices(verts, tight);
            bool moved;
            try
            {
                before.MoveNext();
                moved = false;
            }
            catch (InvalidOperationException)
            {
                moved = true;
            }
            return roomy.Capacity + " " + roomy.Count + " " + tight.Capacity + " " + tight.Count + " " + moved;
        }

        static void CallSplitIndices(List<UIVertex> verts, List<int> indices)
        {
            CanvasRenderer.SplitUIVertexStreams(verts, new List<Vector3>(), new List<Color32>(), new List<Vector2>(), new List<Vector2>(),
                                                new List<Vector2>(), new List<Vector2>(), new List<Vector3>(), new List<Vector4>(), indices);
        }

        // The faults: an index past a channel list, a negative index, a null list.
        public static string Faults()
        {
            string answers = "";
            List<UIVertex> made = Vertices(2);
            List<Vector3> three = new List<Vector3> { Vector3.zero, Vector3.zero, Vector3.zero };
            List<Color32> colors = new List<Color32> { new Color32(), new Color32(), new Color32() };
            List<Vector2> uv = new List<Vector2> { Vector2.zero, Vector2.zero, Vector2.zero };
            List<Vector2> shortUV = new List<Vector2> { Vector2.zero };
            List<Vector4> tangents = new List<Vector4> { new Vector4(0, 0, 0, 0), new Vector4(0, 0, 0, 0), new Vector4(0, 0, 0, 0) };
            try
            {
                CanvasRenderer.CreateUIVertexStream(made, three, colors, uv, uv, shortUV, uv, three, tangents, new List<int> { 0, 2 });
                answers += "no exception";
            }
            catch (Exception e)
            {
                answers += Threw(e);
            }
            answers += " " + made.Count + " | ";
            try
            {
                CanvasRenderer.CreateUIVertexStream(made, three, colors, uv, uv, uv, uv, three, tangents, new List<int> { 0, -1 });
                answers += "no exception";
            }
            catch (Exception e)
            {
                answers += Threw(e);
            }
            answers += " | ";
            try
            {
                CanvasRenderer.SplitUIVertexStreams(made, null, colors, uv, uv, uv, uv, three, tangents, new List<int>());
                answers += "no exception";
            }
            catch (Exception e)
            {
                answers += Threw(e);
            }
            return answers;
        }
    }
}
