using System;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts reading and setting the device's state through GL, dynamic resolution and frame
    // timing.
    public static class GLStateScripts
    {
        public static string Culling()
        {
            GL.invertCulling = true;
            string set = GL.invertCulling.ToString();
            GL.SetRevertBackfacing(false);
            string reverted = GL.invertCulling.ToString();
            GL.SetRevertBackfacing(true);
            return set + " " + reverted + " " + GL.invertCulling;
        }

        public static string Flags(bool value)
        {
            GL.wireframe = value;
            GL.sRGBWrite = value;
            return GL.wireframe + " " + GL.sRGBWrite;
        }

        public static string SetWireframe(bool value)
        {
            GL.wireframe = value;
            return GL.wireframe.ToString();
        }

        public static void MultMatrix(float x, float y, float z) { GL.MultMatrix(Matrix4x4.TRS(new Vector3(x, y, z), Quaternion.identity, Vector3.one)); }

        public static void SetView(float x) { GL.modelview = Matrix4x4.TRS(new Vector3(x, 0, 0), Quaternion.identity, Vector3.one); }
        public static float ModelviewX() { return GL.modelview[0, 3]; }

        public static void Viewport(float x, float y, float width, float height) { GL.Viewport(new Rect(x, y, width, height)); }

        public static void FlushAndBarrier()
        {
            GL.Flush();
            GL.RenderTargetBarrier();
        }

        public static string ClearWithSkybox(Camera camera) { return Outcome.Of(() => GL.ClearWithSkybox(true, camera)); }

        public static void PluginEvent(int id) { GL.IssuePluginEvent(id); }

        public static string Scales()
        {
            ScalableBufferManager.ResizeBuffers(0.5f, 0.25f);
            return ScalableBufferManager.widthScaleFactor + " " + ScalableBufferManager.heightScaleFactor;
        }

        public static string Timings()
        {
            FrameTimingManager.CaptureFrameTimings();
            FrameTiming[] timings = new FrameTiming[4];
            return FrameTimingManager.GetLatestTimings(4, timings) + " " + FrameTimingManager.GetLatestTimings(8, new FrameTiming[0]) + " " +
                   FrameTimingManager.GetVSyncsPerSecond() + " " + FrameTimingManager.GetGpuTimerFrequency() + " " +
                   FrameTimingManager.GetCpuTimerFrequency();
        }
    }
}
