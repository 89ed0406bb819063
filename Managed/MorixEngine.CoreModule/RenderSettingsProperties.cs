using System.Runtime.CompilerServices;
using MorixEngine.Rendering;

namespace MorixEngine
{
    public enum FogMode
    {
        Linear = 1,
        Exponential = 2,
        ExponentialSquared = 3,
    }

    // The active scene's fog, ambient light, reflection, halo, flare, sky and sun. Setting a value
    // applies it at once: the fog and ambient light are rebuilt, the lights and probes are told.
    public sealed partial class RenderSettings
    {
        public static extern bool fog { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern FogMode fogMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Color fogColor
        {
            get { Color value; get_fogColor_Injected(out value); return value; }
            set { set_fogColor_Injected(ref value); }
        }

        public static extern float fogDensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float fogStartDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float fogEndDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern AmbientMode ambientMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Color ambientSkyColor
        {
            get { Color value; get_ambientSkyColor_Injected(out value); return value; }
            set { set_ambientSkyColor_Injected(ref value); }
        }

        // The older name of ambientSkyColor: the same colour.
        public static Color ambientLight
        {
            get { Color value; get_ambientLight_Injected(out value); return value; }
            set { set_ambientLight_Injected(ref value); }
        }

        public static Color ambientEquatorColor
        {
            get { Color value; get_ambientEquatorColor_Injected(out value); return value; }
            set { set_ambientEquatorColor_Injected(ref value); }
        }

        public static Color ambientGroundColor
        {
            get { Color value; get_ambientGroundColor_Injected(out value); return value; }
            set { set_ambientGroundColor_Injected(ref value); }
        }

        public static extern float ambientIntensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Color subtractiveShadowColor
        {
            get { Color value; get_subtractiveShadowColor_Injected(out value); return value; }
            set { set_subtractiveShadowColor_Injected(ref value); }
        }

        public static extern Material skybox { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The light set as the sun, else the brightest directional light.
        public static extern Light sun { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float reflectionIntensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int reflectionBounces { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern DefaultReflectionMode defaultReflectionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int defaultReflectionResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float haloStrength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float flareStrength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern float flareFadeSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The stored ambient probe (what the custom ambient mode lights with). Setting one within
        // 1e-5 of the stored probe in every coefficient changes nothing.
        public static SphericalHarmonicsL2 ambientProbe
        {
            get { SphericalHarmonicsL2 value; INTERNAL_get_ambientProbe(out value); return value; }
            set { INTERNAL_set_ambientProbe(ref value); }
        }

        // The cube map the custom default reflection mode reflects.
        public static extern Cubemap customReflection { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The defaults again, applied as a freshly loaded manager applies them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Reset();
        // The active scene's render settings object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetRenderSettings();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_ambientProbe(out SphericalHarmonicsL2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientProbe(ref SphericalHarmonicsL2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_fogColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_fogColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_ambientSkyColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_ambientSkyColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_ambientLight_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_ambientLight_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_ambientEquatorColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_ambientEquatorColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_ambientGroundColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_ambientGroundColor_Injected(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_subtractiveShadowColor_Injected(out Color ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void set_subtractiveShadowColor_Injected(ref Color value);
    }
}

namespace MorixEngine.Rendering
{
    // Where ambient light comes from: the sky's probe, a sky/equator/ground gradient, one colour,
    // or a custom probe.
    public enum AmbientMode
    {
        Skybox = 0,
        Trilight = 1,
        Flat = 3,
        Custom = 4,
    }

    public enum DefaultReflectionMode
    {
        Skybox = 0,
        Custom = 1,
    }
}
