using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine
{
    // A light in the scene, the managed twin of the engine's Light component. The light holds a
    // reference to each command buffer it lists, so a buffer released by its script still runs
    // at the light's events until it is removed.
    public sealed class Light : Behaviour
    {
        public extern int commandBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void AddCommandBuffer(LightEvent evt, CommandBuffer buffer) { AddCommandBuffer(evt, buffer, ShadowMapPass.All); }
        // At the pass events the buffer runs only around the passes its mask names.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddCommandBuffer(LightEvent evt, CommandBuffer buffer, ShadowMapPass shadowPassMask);
        // Every occurrence of the buffer at the event goes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffer(LightEvent evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffers(LightEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern CommandBuffer[] GetCommandBuffers(LightEvent evt);
    }
}
