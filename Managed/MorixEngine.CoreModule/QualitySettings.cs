using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // The colour space of the player settings; Uninitialized before they are loaded.
    public enum ColorSpace
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1,
    }

    // Bones per vertex.
    public enum BlendWeights
    {
        OneBone = 1,
        TwoBones = 2,
        FourBones = 4,
    }

    // The fields of the current quality level, read and changed one by one; a setter clamps
    // the value to what the level accepts and applies it.
    public partial class QualitySettings
    {
        public static extern int pixelLightCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int shadows
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int shadowProjection
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int shadowCascades
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float shadowDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int shadowResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int shadowmaskMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float shadowNearPlaneOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float shadowCascade2Split
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float lodBias
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int masterTextureLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int maximumLODLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int particleRaycastBudget
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool softParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool softVegetation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int vSyncCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int antiAliasing
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int asyncUploadTimeSlice
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int asyncUploadBufferSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool realtimeReflectionProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern bool billboardsFaceCameraPosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float resolutionScalingFixedDPIFactor
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern ColorSpace desiredColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern ColorSpace activeColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The index of the current level.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetQualityLevel();

        // Clamps the index to the levels there are, stores it as the player preference
        // "MorixGraphicsQuality" and applies the level; changes that need a new back buffer
        // (anti-aliasing, vertical sync) only when asked.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetQualityLevel(int index, bool applyExpensiveChanges);
        public static void SetQualityLevel(int index) { SetQualityLevel(index, true); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IncreaseLevel(bool applyExpensiveChanges);
        public static void IncreaseLevel() { IncreaseLevel(false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DecreaseLevel(bool applyExpensiveChanges);
        public static void DecreaseLevel() { DecreaseLevel(false); }

        // The levels' names in order, a new array on every read.
        public static extern string[] names { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The split fractions of four cascades, each 0..1.
        public static Vector3 shadowCascade4Split
        {
            get
            {
                Vector3 value;
                INTERNAL_get_shadowCascade4Split(out value);
                return value;
            }
            set { INTERNAL_set_shadowCascade4Split(ref value); }
        }

        public static extern AnisotropicFiltering anisotropicFiltering
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // How many bones may move a vertex.
        public static extern BlendWeights blendWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Frames the device may queue ahead: 0 to 10, -1 for the platform's default.
        public static extern int maxQueuedFrames
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_shadowCascade4Split(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_shadowCascade4Split(ref Vector3 value);
    }
}
