using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // What the machine and its graphics device can do.
    public static class SystemInfo
    {
        public static extern string graphicsDeviceName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string graphicsDeviceVendor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string graphicsDeviceVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int graphicsDeviceID { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int graphicsDeviceVendorID { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int graphicsMemorySize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int graphicsDeviceType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int graphicsShaderLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool graphicsMultiThreaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool graphicsUVStartsAtTop { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool usesReversedZBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int npotSupport { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int maxTextureSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int maxCubemapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int maxRenderTextureSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int supportedRenderTargetCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int copyTextureSupport { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsRenderTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsStencil { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsRenderToCubemap { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsImageEffects { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supports3DTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supports3DRenderTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsSparseTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsMultisampledTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsTextureWrapMirrorOnce { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsAsyncCompute { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsGPUFence { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supports2DArrayTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsInstancing { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsCubemapArrayTextures { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsComputeShaders { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsMotionVectors { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsShadows { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsRawShadowDepthSampling { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsRenderTextureFormat(int format);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsBlendingOnRenderTextureFormat(int format);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsTextureFormat(int format);
        public static extern int deviceType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string deviceModel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string deviceName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string deviceUniqueIdentifier { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string operatingSystem { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int operatingSystemFamily { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string processorType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int processorFrequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int processorCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int systemMemorySize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern float batteryLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int batteryStatus { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsAccelerometer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsGyroscope { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsLocationService { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsVibration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool supportsAudio { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
