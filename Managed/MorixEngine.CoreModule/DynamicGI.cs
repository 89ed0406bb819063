using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Steers realtime global illumination. Without realtime GI running, only the indirect scale,
    // the update threshold and UpdateEnvironment (which still recomputes the ambient lighting)
    // have an effect.
    public sealed class DynamicGI
    {
        // Clamped to 0..5 with a warning.
        public static extern float indirectScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float updateThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool isConverged { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool synchronousMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Six faces of N x N RGBA texels, N the environment's face resolution.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEnvironmentData(float[] input);

        public static void SetEmissive(Renderer renderer, Color color) { INTERNAL_CALL_SetEmissive(renderer, ref color); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateEnvironment();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);
    }
}

namespace MorixEngineInternal
{
    // The realtime GI's debug view: the texture kind it shows and its cycle through the GI
    // instances and systems. Nothing happens while it has no debug view.
    public sealed class GIDebugVisualisation
    {
        public static extern int texType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool cycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool pauseCycleMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StopCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipSystems(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetRuntimeInputTextures();
    }
}
