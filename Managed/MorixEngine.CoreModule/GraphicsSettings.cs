using System.Runtime.CompilerServices;

namespace MorixEngine.Rendering
{
    // The built-in rendering features whose shaders the graphics settings name.
    public enum BuiltinShaderType
    {
        DeferredShading = 0,
        DeferredReflections = 1,
        LegacyDeferredLighting = 2,
        ScreenSpaceShadows = 3,
        DepthNormals = 4,
        MotionVectors = 5,
        LightHalo = 6,
        LensFlare = 7,
    }

    public enum BuiltinShaderMode { Disabled = 0, UseBuiltin = 1, UseCustom = 2 }

    public sealed partial class GraphicsSettings
    {
        public static extern TransparencySortMode transparencySortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Setting the axis it already has changes nothing.
        public static Vector3 transparencySortAxis
        {
            get { Vector3 value; INTERNAL_get_transparencySortAxis(out value); return value; }
            set { INTERNAL_set_transparencySortAxis(ref value); }
        }

        // A change makes every light refresh the data it renders with.
        public static extern bool lightsUseLinearIntensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool lightsUseColorTemperature { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The scriptable pipeline asset the game renders with; null for the built-in loops.
        public static ScriptableObject renderPipelineAsset
        {
            get { return INTERNAL_renderPipelineAsset; }
            set { INTERNAL_renderPipelineAsset = value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern BuiltinShaderMode GetShaderMode(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader GetCustomShader(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCustomShader(BuiltinShaderType type, Shader shader);

        // Whether the shader define (a bit number 0-31) is set for the tier on this platform.
        public static bool HasShaderDefine(GraphicsTier tier, int define) { return HasShaderDefineImpl(tier, define); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetGraphicsSettings();

        static extern ScriptableObject INTERNAL_renderPipelineAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_transparencySortAxis(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_transparencySortAxis(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool HasShaderDefineImpl(GraphicsTier tier, int define);
    }
}
