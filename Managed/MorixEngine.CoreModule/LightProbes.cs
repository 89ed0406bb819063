using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine
{
    // One scene's baked light probes: positions in the scene, each with the lighting arriving
    // from every direction as second-order spherical harmonics. The set in use is that of the
    // lightmap settings (LightmapSettings.lightProbes).
    public sealed class LightProbes : Object
    {
        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The tetrahedra (and open outer cells) the probes are arranged in.
        public extern int cellCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Vector3[] positions { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // One per probe; a new array must have exactly count elements.
        public extern SphericalHarmonicsL2[] bakedProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The probes' blend at the position (the renderer, when given, tells where to start
        // looking); the scene's ambient probe when there are no probes.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInterpolatedProbe(ref Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe);

        // Whether the renderer may take its light from probes: not when it is lightmapped,
        // unless it sits in a lower level of detail and realtime lightmaps are on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool AreLightProbesAllowed(Renderer renderer);
    }

    // Its members are in LightmapSettings.cs.
    public sealed partial class LightmapSettings
    {
        // The light probe set the scene's dynamic objects are lit by; null for none.
        public static extern LightProbes lightProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
