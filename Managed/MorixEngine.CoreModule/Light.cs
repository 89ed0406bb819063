using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine
{
    public enum LightType
    {
        Spot = 0,
        Directional = 1,
        Point = 2,
        Area = 3,
    }

    public enum LightShadows
    {
        None = 0,
        Hard = 1,
        Soft = 2,
    }

    // FromQualitySettings takes the current quality level's shadow resolution.
    public enum LightShadowResolution
    {
        FromQualitySettings = -1,
        Low = 0,
        Medium = 1,
        High = 2,
        VeryHigh = 3,
    }

    public enum LightRenderMode
    {
        Auto = 0,
        ForcePixel = 1,
        ForceVertex = 2,
    }

    public enum LightmapBakeType
    {
        Mixed = 1,
        Baked = 2,
        Realtime = 4,
    }

    public enum MixedLightingMode
    {
        IndirectOnly = 0,
        Subtractive = 1,
        Shadowmask = 2,
    }

    public struct LightBakingOutput
    {
        public int probeOcclusionLightIndex;
        public int occlusionMaskChannel;
        public LightmapBakeMode lightmapBakeMode;
        public bool isBaked;
    }

    public struct LightmapBakeMode
    {
        public LightmapBakeType lightmapBakeType;
        public MixedLightingMode mixedLightingMode;
    }

    // A light in the scene, the managed twin of the engine's Light component. The light holds a
    // reference to each command buffer it lists, so a buffer released by its script still runs
    // at the light's events until it is removed.
    public sealed class Light : Behaviour
    {
        public extern LightType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color color
        {
            get { Color value; get_color_Injected(out value); return value; }
            set { set_color_Injected(ref value); }
        }

        // Negative intensities are stored as 0.
        public extern float intensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float spotAngle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // An area light answers the range its size and intensity give; negative ranges are stored as 0.
        public extern float range { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float colorTemperature { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bounceIntensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int shadowCustomResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float shadowBias { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float shadowNormalBias { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float shadowNearPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public LightBakingOutput bakingOutput
        {
            get { LightBakingOutput value; get_bakingOutput_Injected(out value); return value; }
            set { set_bakingOutput_Injected(ref value); }
        }

        public extern Flare flare { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern LightShadows shadows { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Clamped to 0..1 with a warning.
        public extern float shadowStrength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LightShadowResolution shadowResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float cookieSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern LightRenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Texture cookie { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Kept for old scripts: constant, and setting them does nothing.
        public extern float shadowSoftness { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float shadowSoftnessFade { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The current quality level's.
        public static extern int pixelLightCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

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

        // Every active light's falloff: the older fixed-function curve, or the inverse square law.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAllLightsFalloffToMorixLegacy();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAllLightsFalloffToInverseSquared();
        // 13 values in 0..1, or none for the default attenuation.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetFalloffTable(float[] values);
        // The active lights of the type that light the layer, oldest first.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Light[] GetLights(LightType type, int layer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_color_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_color_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void get_bakingOutput_Injected(out LightBakingOutput ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void set_bakingOutput_Injected(ref LightBakingOutput value);
    }
}
