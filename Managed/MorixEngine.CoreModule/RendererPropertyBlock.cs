using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // One reflection probe that lights a renderer and how much of the renderer's reflection
    // it gives.
    public struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }
}

namespace MorixEngine
{
    // The renderer's own property values, drawn on top of its materials, and the reflection
    // probes that light it.
    public partial class Renderer
    {
        // Copies the renderer's values into the block (an empty block when it has none).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetPropertyBlock(MaterialPropertyBlock dest);
        // The renderer takes a copy of the block's values; null removes them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPropertyBlock(MaterialPropertyBlock properties);

        // Fills the list with the probes and their weights, best first.
        public void GetClosestReflectionProbes(List<MorixEngine.Rendering.ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetClosestReflectionProbesInternal(object result);
    }

    public static class RendererExtensions
    {
        // Asks realtime global illumination to take in the renderer's changed materials.
        public static void UpdateGIMaterials(this Renderer renderer) { UpdateGIMaterialsForRenderer(renderer); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void UpdateGIMaterialsForRenderer(Renderer renderer);
    }

    public partial class SkinnedMeshRenderer
    {
        // The transforms that deform the mesh, one per bone of its bind poses.
        public extern Transform[] bones
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
