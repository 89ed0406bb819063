using System;
using MorixEngine;
using MorixEngine.Rendering;

namespace Morix.Tests
{
    // Scripts choosing render targets and drawing at once; each answers what its call came to
    // (Outcome), the render buffers handed in by the test.
    public static class ScriptDrawScripts
    {
        // count colour buffers: the first, then the second repeated; -1 passes no array.
        static RenderBuffer[] Colors(RenderBuffer first, RenderBuffer second, int count)
        {
            if (count < 0)
                return null;
            RenderBuffer[] colors = new RenderBuffer[count];
            for (int i = 0; i < count; ++i)
                colors[i] = i == 0 ? first : second;
            return colors;
        }

        public static string SetTarget(RenderBuffer color, RenderBuffer depth)
        {
            return Outcome.Of(() => Graphics.SetRenderTarget(color, depth));
        }

        public static string SetTargets(RenderBuffer first, RenderBuffer second, int count, RenderBuffer depth)
        {
            return Outcome.Of(() => Graphics.SetRenderTarget(Colors(first, second, count), depth));
        }

        // The actions given in arrays of their own lengths.
        public static string SetTargetsWithActions(RenderBuffer first, RenderBuffer second, int count, RenderBuffer depth, int actionCount)
        {
            RenderBufferLoadAction[] loads = new RenderBufferLoadAction[actionCount];
            RenderBufferStoreAction[] stores = new RenderBufferStoreAction[actionCount];
            for (int i = 0; i < actionCount; ++i)
            {
                loads[i] = RenderBufferLoadAction.DontCare;
                stores[i] = RenderBufferStoreAction.DontCare;
            }
            return Outcome.Of(() => Graphics.SetRenderTarget(Colors(first, second, count), depth, loads, stores, RenderBufferLoadAction.Clear,
                                                             RenderBufferStoreAction.DontCare));
        }

        // A pending load action set before the call is taken by it: read back as Load after.
        public static string PendingActionTaken(RenderBuffer color, RenderBuffer depth)
        {
            color.SetLoadAction(RenderBufferLoadAction.Clear);
            color.SetStoreAction(RenderBufferStoreAction.DontCare);
            string before = color.GetLoadAction() + "/" + color.GetStoreAction();
            Graphics.SetRenderTarget(color, depth);
            return before + " " + color.GetLoadAction() + "/" + color.GetStoreAction();
        }

        public static string ScreenBuffersAccepted()
        {
            return Outcome.Of(() => Graphics.SetRenderTarget(Graphics.activeColorBuffer, Graphics.activeDepthBuffer));
        }

        public static string DrawMeshNow(Mesh mesh) { return Outcome.Of(() => Graphics.DrawMeshNow(mesh, Matrix4x4.identity)); }

        public static string DrawMeshNowAt(Mesh mesh) { return Outcome.Of(() => Graphics.DrawMeshNow(mesh, Vector3.zero, Quaternion.identity)); }

        public static string DrawProcedural(int instances)
        {
            return Outcome.Of(() => Graphics.DrawProcedural(MeshTopology.Triangles, 3, instances));
        }

        // A copy with a missing texture logs and returns; it never throws.
        public static string CopyWithout(Texture texture)
        {
            return Outcome.Of(() => Graphics.CopyTexture(texture, null)) + " " + Outcome.Of(() => Graphics.CopyTexture(null, 0, 0, 0, 0, 1, 1, texture, 0, 0, 0, 0))
                   + " " + Outcome.Value(() => Graphics.ConvertTexture(texture, null));
        }

        public static string DrawProceduralIndirectWithoutBuffer()
        {
            return Outcome.Of(() => Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null));
        }
    }
}

namespace Morix.Tests
{
    // A script holding one GPU fence between calls.
    public static class GpuFenceScripts
    {
        static GPUFence s_Fence;

        static IntPtr Pointer(GPUFence fence)
        {
            return (IntPtr)typeof(GPUFence).GetField("m_Ptr", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .GetValue(fence);
        }

        // "null" or "fence", and whether it has passed.
        public static string Create()
        {
            s_Fence = Graphics.CreateGPUFence();
            return (Pointer(s_Fence) == IntPtr.Zero ? "null " : "fence ") + s_Fence.passed;
        }

        public static long Address() { return Pointer(s_Fence).ToInt64(); }

        public static string Passed() { return s_Fence.passed.ToString(); }

        public static string Wait() { return Outcome.Of(() => Graphics.WaitOnGPUFence(s_Fence)); }

        public static string WaitOnNone() { return Outcome.Of(() => Graphics.WaitOnGPUFence(new GPUFence())); }

        // The version of the fence held, or of none.
        public static string Version(bool none)
        {
            System.Reflection.MethodInfo method =
                typeof(GPUFence).GetMethod("GetVersionNumber", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            return Outcome.Value(() => method.Invoke(null, new object[] {none ? IntPtr.Zero : Pointer(s_Fence)}));
        }
    }
}
