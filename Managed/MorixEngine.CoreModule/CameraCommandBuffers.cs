using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine
{
    // The command buffers a camera runs at its events. The camera holds a reference to each
    // buffer it lists, so a buffer released by its script still runs until it is removed.
    public sealed partial class Camera
    {
        public extern int commandBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddCommandBuffer(CameraEvent evt, CommandBuffer buffer);
        // Every occurrence of the buffer at the event goes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffer(CameraEvent evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffers(CameraEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern CommandBuffer[] GetCommandBuffers(CameraEvent evt);
    }
}
