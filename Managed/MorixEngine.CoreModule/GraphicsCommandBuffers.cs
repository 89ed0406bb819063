using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine.Rendering
{
    // The asynchronous compute queues a command buffer can be sent to.
    public enum ComputeQueueType
    {
        Default = 0,
        Background = 1,
        Urgent = 2,
    }
}

namespace MorixEngine
{
    // Command buffers run at once, outside any camera: on the global shader state, with the
    // device state put back and the buffer's temporary textures returned when the call ends.
    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBuffer(CommandBuffer buffer);

        // Commands a compute queue cannot run still run, and the first such is reported.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBufferAsync(CommandBuffer buffer, ComputeQueueType queueType);
    }
}
