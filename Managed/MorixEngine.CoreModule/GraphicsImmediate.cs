using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using MorixEngine.Rendering;

namespace MorixEngine.Rendering
{
    // What happens to a render target's contents when drawing into it starts.
    public enum RenderBufferLoadAction
    {
        Load = 0,
        Clear = 1,
        DontCare = 2,
    }

    // What happens to a render target's contents when drawing into it ends.
    public enum RenderBufferStoreAction
    {
        Store = 0,
        Resolve = 1,
        StoreAndResolve = 2,
        DontCare = 3,
    }
}

namespace MorixEngine
{
    // One colour or depth surface of a render texture or of the screen, as the targets of
    // Graphics.SetRenderTarget.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;

        // The device's native handle of the surface behind the buffer; zero for a surface the
        // device does not know.
        public IntPtr GetNativeRenderBufferPtr() { return RenderBufferHelper.GetNativeRenderBufferPtr(m_BufferPtr); }

        internal RenderBufferLoadAction loadAction
        {
            get
            {
                RenderBuffer self = this;
                return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref self);
            }
            set
            {
                RenderBuffer self = this;
                RenderBufferHelper.SetLoadAction(ref self, (int)value);
            }
        }

        internal RenderBufferStoreAction storeAction
        {
            get
            {
                RenderBuffer self = this;
                return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref self);
            }
            set
            {
                RenderBuffer self = this;
                RenderBufferHelper.SetStoreAction(ref self, (int)value);
            }
        }

        // Sets the action the next Graphics.SetRenderTarget takes for this buffer.
        public void SetLoadAction(RenderBufferLoadAction action) { loadAction = action; }
        public void SetStoreAction(RenderBufferStoreAction action) { storeAction = action; }
        public RenderBufferLoadAction GetLoadAction() { return loadAction; }
        public RenderBufferStoreAction GetStoreAction() { return storeAction; }
    }

    internal struct RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetLoadAction(ref RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetLoadAction(ref RenderBuffer buffer, int action);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetStoreAction(ref RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetStoreAction(ref RenderBuffer buffer, int action);

        internal static IntPtr GetNativeRenderBufferPtr(IntPtr bufferPtr)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeRenderBufferPtr(bufferPtr, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeRenderBufferPtr(IntPtr bufferPtr, out IntPtr value);
    }

    // Render targets and draws that take effect at once, with the pass Material.SetPass set.
    public sealed partial class Graphics
    {
        public static RenderBuffer activeColorBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetActiveColorBuffer(out buffer);
                return buffer;
            }
        }

        public static RenderBuffer activeDepthBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetActiveDepthBuffer(out buffer);
                return buffer;
            }
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer)
        {
            Internal_SetRTSimple(out colorBuffer, out depthBuffer, 0, -1, 0);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel)
        {
            Internal_SetRTSimple(out colorBuffer, out depthBuffer, mipLevel, -1, 0);
        }

        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, int face, int depthSlice)
        {
            Internal_SetRTSimple(out colorBuffer, out depthBuffer, mipLevel, face, depthSlice);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, out depthBuffer, 0, -1, 0);
        }

        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer, RenderBufferLoadAction[] colorLoadActions,
                                           RenderBufferStoreAction[] colorStoreActions, RenderBufferLoadAction depthLoadAction,
                                           RenderBufferStoreAction depthStoreAction)
        {
            int[] loads = colorLoadActions != null ? Array.ConvertAll(colorLoadActions, a => (int)a) : null;
            int[] stores = colorStoreActions != null ? Array.ConvertAll(colorStoreActions, a => (int)a) : null;
            Internal_SetMRTFullSetup(colorBuffers, out depthBuffer, 0, -1, 0, loads, stores, (int)depthLoadAction, (int)depthStoreAction);
        }

        // Draws the mesh now with the pass set last by Material.SetPass (a null mesh throws
        // NullReferenceException); sub-mesh -1 draws them all.
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation) { DrawMeshNow(mesh, position, rotation, -1); }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, materialIndex, ref position, ref rotation);
        }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix) { DrawMeshNow(mesh, matrix, -1); }

        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, ref matrix);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount);

        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset);

        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(topology, bufferWithArgs, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetActiveColorBuffer(out RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetActiveDepthBuffer(out RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRTSimple(out RenderBuffer color, out RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetMRTSimple(RenderBuffer[] color, out RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, out RenderBuffer depth, int mip, int face, int depthSlice,
                                                    int[] colorLoadActions, int[] colorStoreActions, int depthLoadAction,
                                                    int depthStoreAction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, int materialIndex, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, int materialIndex, ref Matrix4x4 matrix);
    }
}
