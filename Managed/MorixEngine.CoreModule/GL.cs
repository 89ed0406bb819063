using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Low-level drawing on the graphics device: the device's matrices saved and restored,
    // standard projections and immediate-mode primitives.
    public sealed partial class GL
    {
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;
        public const int LINES = 1;
        public const int LINE_STRIP = 2;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PopMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadPixelMatrix();
        public static void LoadPixelMatrix(float left, float right, float bottom, float top) { GLLoadPixelMatrixScript(left, right, bottom, top); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LoadIdentity();
        public static void LoadProjectionMatrix(Matrix4x4 mat) { LoadProjectionMatrix_Injected(ref mat); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Vertex3(float x, float y, float z);
        public static void Vertex(Vector3 v) { Vertex3(v.x, v.y, v.z); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TexCoord3(float x, float y, float z);
        public static void TexCoord(Vector3 v) { TexCoord3(v.x, v.y, v.z); }
        public static void TexCoord2(float x, float y) { TexCoord3(x, y, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MultiTexCoord3(int unit, float x, float y, float z);
        public static void MultiTexCoord2(int unit, float x, float y) { MultiTexCoord3(unit, x, y, 0.0f); }
        public static void Color(Color c) { ImmediateColor(c.r, c.g, c.b, c.a); }

        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor) { Clear(clearDepth, clearColor, backgroundColor, 1.0f); }
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth) { GLClear_Injected(clearDepth, clearColor, ref backgroundColor, depth); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InvalidateState();

        public static void IssuePluginEvent(IntPtr callback, int eventID)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            GLIssuePluginEvent(callback, eventID);
        }

        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 result;
            GetGPUProjectionMatrix_Injected(ref proj, renderIntoTexture, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ImmediateColor(float r, float g, float b, float a);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GLLoadPixelMatrixScript(float left, float right, float bottom, float top);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void LoadProjectionMatrix_Injected(ref Matrix4x4 mat);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GLClear_Injected(bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GLIssuePluginEvent(IntPtr callback, int eventID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGPUProjectionMatrix_Injected(ref Matrix4x4 proj, bool renderIntoTexture, out Matrix4x4 ret);
    }
}
