using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The device's state as scripts read and set it: wireframe, sRGB write, inverted culling,
    // the matrices and viewport, the sky clear and plug-in render events.
    public sealed partial class GL
    {
        public static extern bool wireframe
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool sRGBWrite
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool invertCulling
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static Matrix4x4 modelview
        {
            get
            {
                Matrix4x4 result;
                GetWorldViewMatrix_Injected(out result);
                return result;
            }
            set { SetViewMatrix_Injected(ref value); }
        }

        // The same flag as invertCulling.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetRevertBackfacing(bool revertBackFaces);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Flush();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RenderTargetBarrier();

        // Sets the world matrix to the given one.
        public static void MultMatrix(Matrix4x4 m) { MultMatrix_Injected(ref m); }

        // In pixels; the edges rounded to whole pixels.
        public static void Viewport(Rect pixelRect) { Viewport_Injected(ref pixelRect); }

        // Draws the camera's sky into the active target (nothing when it has none), clearing
        // depth and stencil first when asked.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearWithSkybox(bool clearDepth, Camera camera);

        // Calls every loaded native plug-in's render-event function with the event id.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IssuePluginEvent(int eventID);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetWorldViewMatrix_Injected(out Matrix4x4 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetViewMatrix_Injected(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void MultMatrix_Injected(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Viewport_Injected(ref Rect pixelRect);
    }

    // Dynamic resolution: the scale of the render targets that follow it. This player never
    // changes it, so both factors stay 1.
    public static class ScalableBufferManager
    {
        public static float widthScaleFactor { get { return GetWidthScaleFactor(); } }
        public static float heightScaleFactor { get { return GetHeightScaleFactor(); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResizeBuffers(float widthScale, float heightScale);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetWidthScaleFactor();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetHeightScaleFactor();
    }

    // One captured frame's CPU and GPU times.
    public struct FrameTiming
    {
        public ulong cpuTimePresentCalled;
        public ulong cpuTimeFrameComplete;
        public double cpuFrameTime;
        public double gpuFrameTime;
        public float heightScale;
        public float widthScale;
        public uint syncInterval;
    }

    // Frame timings captured from the GPU and CPU; this player has no timing source, so it
    // captures nothing and every query answers 0.
    public static class FrameTimingManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureFrameTimings();
        // Fills up to numFrames entries of the array; returns how many it filled.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetLatestTimings(uint numFrames, FrameTiming[] timings);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetVSyncsPerSecond();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ulong GetGpuTimerFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ulong GetCpuTimerFrequency();
    }
}
