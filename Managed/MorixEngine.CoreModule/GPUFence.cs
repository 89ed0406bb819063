using System;
using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // The GPU work a fence follows, or that waits for one.
    public enum SynchronisationStage
    {
        VertexProcessing = 0,
        PixelProcessing = 1,
    }

    // A point in the GPU's work that later work can wait for (Graphics.CreateGPUFence). The
    // version taken at creation moves on once the fence has been seen to pass.
    public struct GPUFence
    {
        internal IntPtr m_Ptr;
        internal int m_Version;

        public bool passed
        {
            get
            {
                if (m_Ptr != IntPtr.Zero && GetVersionNumber(m_Ptr) != m_Version)
                    return true;
                return HasFencePassed_Internal(m_Ptr);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool HasFencePassed_Internal(IntPtr fence);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetVersionNumber(IntPtr fence);
    }
}

namespace MorixEngine
{
    using MorixEngine.Rendering;

    public sealed partial class Graphics
    {
        public static GPUFence CreateGPUFence() { return CreateGPUFence(SynchronisationStage.PixelProcessing); }

        public static GPUFence CreateGPUFence(SynchronisationStage stage)
        {
            GPUFence fence = new GPUFence();
            INTERNAL_CALL_Internal_CreateGPUFence(stage, out fence.m_Ptr);
            if (fence.m_Ptr != IntPtr.Zero)
                fence.m_Version = GPUFence.GetVersionNumber(fence.m_Ptr);
            return fence;
        }

        public static void WaitOnGPUFence(GPUFence fence) { WaitOnGPUFence(fence, SynchronisationStage.VertexProcessing); }

        public static void WaitOnGPUFence(GPUFence fence, SynchronisationStage stage) { WaitOnGPUFence_Internal(fence.m_Ptr, stage); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CreateGPUFence(SynchronisationStage stage, out IntPtr fence);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void WaitOnGPUFence_Internal(IntPtr fence, SynchronisationStage stage);
    }
}
