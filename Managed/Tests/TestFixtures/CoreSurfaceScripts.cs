using System;
using MorixEngine;
using Object = MorixEngine.Object;

namespace Morix.Tests
{
    // The small surfaces of the core module as scripts use them: a hash's text both ways, a
    // line to the log, the event queue, HTML colours, gizmos, undo and the file send.
    public static class CoreSurfaceScripts
    {
        public static string ParseAndPrint(string text) { return Hash128.Parse(text).ToString(); }

        public static string PrintWords(uint a, uint b, uint c, uint d) { return new Hash128(a, b, c, d).ToString(); }

        public static void WriteToLog(string text) { MorixLogWriter.WriteStringToMorixLog(text); }

        public static string GlobalEventQueue()
        {
            return MorixEventQueueSystem.GetGlobalEventQueue() == IntPtr.Zero ? "null" : "set";
        }

        // "<answer> r g b a", the bytes read back from the colour; the colour out-argument starts
        // out black so that a binding that left it alone shows.
        public static string ParseHtmlColor(string text)
        {
            Color color = new Color(0f, 0f, 0f, 0f);
            bool parsed = ColorUtility.TryParseHtmlString(text, out color);
            return parsed + " " + Byte(color.r) + " " + Byte(color.g) + " " + Byte(color.b) + " " + Byte(color.a);
        }

        static int Byte(float channel) { return (int)Math.Round(channel * 255f); }

        // Every drawing call accepted, then the colour and matrix read back after being set.
        public static string Gizmos()
        {
            string drawn = Outcome.Of(() =>
            {
                MorixEngine.Gizmos.DrawLine(new Vector3(0, 0, 0), new Vector3(1, 2, 3));
                MorixEngine.Gizmos.DrawWireSphere(new Vector3(1, 1, 1), 2f);
                MorixEngine.Gizmos.DrawSphere(new Vector3(1, 1, 1), 2f);
                MorixEngine.Gizmos.DrawWireCube(new Vector3(1, 1, 1), new Vector3(2, 2, 2));
                MorixEngine.Gizmos.DrawCube(new Vector3(1, 1, 1), new Vector3(2, 2, 2));
                MorixEngine.Gizmos.DrawMesh(null, 0, new Vector3(1, 1, 1), new Quaternion(0, 0, 0, 1), new Vector3(1, 1, 1));
                MorixEngine.Gizmos.DrawWireMesh(null, 0, new Vector3(1, 1, 1), new Quaternion(0, 0, 0, 1), new Vector3(1, 1, 1));
                MorixEngine.Gizmos.DrawIcon(new Vector3(1, 1, 1), "icon.png", true);
                MorixEngine.Gizmos.DrawGUITexture(new Rect(0, 0, 10, 10), null, 1, 2, 3, 4, null);
                MorixEngine.Gizmos.DrawFrustum(new Vector3(0, 0, 0), 60f, 100f, 0.3f, 1.5f);
            });
            MorixEngine.Gizmos.color = new Color(1f, 0f, 0f, 0.5f);
            Color color = MorixEngine.Gizmos.color;
            Matrix4x4 moved = Matrix4x4.identity;
            moved.m03 = 5f;
            moved.m11 = 2f;
            MorixEngine.Gizmos.matrix = moved;
            Matrix4x4 matrix = MorixEngine.Gizmos.matrix;
            return drawn + " / " + color.r + " " + color.g + " " + color.b + " " + color.a + " / " + (matrix == Matrix4x4.identity);
        }

        // The profiler's public lookups and a debug line as scripts call them: "<line drawn> /
        // <sampler> <names counted> <list length> / <custom sampler> / <recorder>", null as "null".
        public static string ProfilingAndDebugLine()
        {
            string drawn = Outcome.Of(() => Debug.DrawLine(new Vector3(0, 0, 0), new Vector3(1, 2, 3), new Color(1f, 0f, 0f, 1f), 2.5f, false));
            var names = new System.Collections.Generic.List<string> { "kept" };
            string samplers = Outcome.Value(() => MorixEngine.Profiling.Sampler.Get("Update")) + " " + MorixEngine.Profiling.Sampler.GetNames(names) + " " + names.Count;
            return drawn + " / " + samplers + " / " + Outcome.Value(() => MorixEngine.Profiling.CustomSampler.Create("Mine")) + " / " +
                   Outcome.Value(() => new MorixEngine.Profiling.Sampler().GetRecorder());
        }

        // The transform's parent after the undo call that would change it.
        public static string RuntimeUndo()
        {
            GameObject parent = new GameObject("UndoParent");
            GameObject child = new GameObject("UndoChild");
            string calls = Outcome.Of(() =>
            {
                MorixEngine.RuntimeUndo.SetTransformParent(child.transform, parent.transform, "Parent");
                MorixEngine.RuntimeUndo.RecordObject(child, "Record");
                MorixEngine.RuntimeUndo.RecordObjects(new Object[] { child, parent }, "Records");
                MorixEngine.RuntimeUndo.RecordObjects(null, null);
            });
            string result = calls + " / " + (child.transform.parent == null ? "no parent" : "parented");
            Object.DestroyImmediate(child);
            Object.DestroyImmediate(parent);
            return result;
        }

        public static int PropertyToID(string name) { return Shader.PropertyToID(name); }

        public static string SendFile()
        {
            return Outcome.Of(() =>
            {
                MorixEngine.Diagnostics.PlayerConnection.SendFile("remote/file.txt", new byte[] { 1, 2, 3 });
                MorixEngine.Diagnostics.PlayerConnection.SendFile(null, null);
            });
        }
    }
}
