using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The colour formats of render textures.
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGB64 = 10,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        RGB111110Float = 22,
        RG32 = 23,
        RGBAUShort = 24,
        RG16 = 25,
        BGRA10101010_XR = 26,
        BGR101010_XR = 27,
    }

    // How a render texture's colours are read and written: in the project's space, linear or sRGB.
    public enum RenderTextureReadWrite
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    }

    [Flags]
    public enum RenderTextureMemoryless
    {
        None = 0,
        Color = 1,
        Depth = 2,
        MSAA = 4,
    }

    public enum VRTextureUsage
    {
        None = 0,
        OneEye = 1,
        TwoEyes = 2,
    }

    // Everything that makes a render texture, in the engine's layout of twelve 32-bit fields.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTextureDescriptor
    {
        const int kMipMap = 0x1;
        const int kGenerateMips = 0x2;
        const int kSRGB = 0x4;
        const int kRandomWrite = 0x10;
        const int kDynamicScale = 0x400;

        int m_Width;
        int m_Height;
        int m_MsaaSamples;
        int m_VolumeDepth;
        int m_BindMS;
        int m_ColorFormat;
        int m_DepthBufferFormat;
        int m_Dimension;
        int m_ShadowSamplingMode;
        int m_VRUsage;
        int m_Flags;
        int m_Memoryless;

        public RenderTextureDescriptor(int width, int height) : this(width, height, RenderTextureFormat.Default, 0)
        {
        }

        public RenderTextureDescriptor(int width, int height, RenderTextureFormat colorFormat, int depthBufferBits)
        {
            m_Width = width;
            m_Height = height;
            m_MsaaSamples = 1;
            m_VolumeDepth = 1;
            m_BindMS = 0;
            m_ColorFormat = (int)colorFormat;
            m_DepthBufferFormat = DepthFormatOfBits(depthBufferBits);
            m_Dimension = (int)TextureDimension.Tex2D;
            m_ShadowSamplingMode = 2;
            m_VRUsage = 0;
            m_Flags = kGenerateMips | 0x80;
            m_Memoryless = 0;
        }

        internal static int DepthFormatOfBits(int bits) { return bits <= 0 ? 0 : bits <= 16 ? 1 : 2; }

        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int msaaSamples { get { return m_MsaaSamples; } set { m_MsaaSamples = value; } }
        public int volumeDepth { get { return m_VolumeDepth; } set { m_VolumeDepth = value; } }
        public bool bindMS { get { return m_BindMS != 0; } set { m_BindMS = value ? 1 : 0; } }
        public RenderTextureFormat colorFormat { get { return (RenderTextureFormat)m_ColorFormat; } set { m_ColorFormat = (int)value; } }
        public int depthBufferBits
        {
            get { return m_DepthBufferFormat == 2 ? 24 : m_DepthBufferFormat == 1 ? 16 : 0; }
            set { m_DepthBufferFormat = DepthFormatOfBits(value); }
        }
        public TextureDimension dimension { get { return (TextureDimension)m_Dimension; } set { m_Dimension = (int)value; } }
        public VRTextureUsage vrUsage { get { return (VRTextureUsage)m_VRUsage; } set { m_VRUsage = (int)value; } }
        public RenderTextureMemoryless memoryless { get { return (RenderTextureMemoryless)m_Memoryless; } set { m_Memoryless = (int)value; } }
        public bool sRGB { get { return (m_Flags & kSRGB) != 0; } set { SetFlag(kSRGB, value); } }
        public bool useMipMap { get { return (m_Flags & kMipMap) != 0; } set { SetFlag(kMipMap, value); } }
        public bool autoGenerateMips { get { return (m_Flags & kGenerateMips) != 0; } set { SetFlag(kGenerateMips, value); } }
        public bool enableRandomWrite { get { return (m_Flags & kRandomWrite) != 0; } set { SetFlag(kRandomWrite, value); } }
        public bool useDynamicScale { get { return (m_Flags & kDynamicScale) != 0; } set { SetFlag(kDynamicScale, value); } }

        void SetFlag(int flag, bool value) { m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag); }
    }

    // A texture cameras and image effects render into. Its surfaces are made when it first
    // becomes a target (or on Create); its descriptor can change only until then.
    public class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default)
        {
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format) : this(width, height, depth, format, RenderTextureReadWrite.Default)
        {
        }

        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            Internal_SetSRGBReadWrite(readWrite == RenderTextureReadWrite.sRGB);
        }

        public RenderTexture(RenderTextureDescriptor desc)
        {
            Internal_CreateRenderTexture(this);
            descriptor = desc;
        }

        public RenderTexture(RenderTexture textureToCopy) : this(textureToCopy.descriptor)
        {
        }

        protected internal RenderTexture()
        {
        }

        public static RenderTexture GetTemporary(RenderTextureDescriptor desc)
        {
            return INTERNAL_CALL_GetTemporary_Internal(ref desc);
        }

        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format)
        {
            return GetTemporary(new RenderTextureDescriptor(width, height, format, depthBuffer));
        }

        public static RenderTexture GetTemporary(int width, int height) { return GetTemporary(width, height, 0, RenderTextureFormat.Default); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReleaseTemporary(RenderTexture temp);

        // The current colour target; null for the back buffer.
        public static extern RenderTexture active { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern VRTextureUsage GetActiveVRUsage();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsStencil(RenderTexture rt);

        public RenderBuffer colorBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetColorBuffer(out buffer);
                return buffer;
            }
        }

        public RenderBuffer depthBuffer
        {
            get
            {
                RenderBuffer buffer;
                GetDepthBuffer(out buffer);
                return buffer;
            }
        }

        public bool Create() { return INTERNAL_CALL_Create(this); }
        public void Release() { INTERNAL_CALL_Release(this); }
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DiscardContents(bool discardColor, bool discardDepth);

        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        public void GenerateMips() { INTERNAL_CALL_GenerateMips(this); }

        public IntPtr GetNativeDepthBufferPtr()
        {
            IntPtr pointer;
            INTERNAL_CALL_GetNativeDepthBufferPtr(this, out pointer);
            return pointer;
        }

        public void ResolveAntiAliasedSurface() { Internal_ResolveAntiAliasedSurface(null); }
        public void ResolveAntiAliasedSurface(RenderTexture target) { Internal_ResolveAntiAliasedSurface(target); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalShaderProperty(string propertyName);

        public RenderTextureDescriptor descriptor
        {
            get
            {
                RenderTextureDescriptor desc;
                INTERNAL_CALL_GetDescriptor(this, out desc);
                return desc;
            }
            set { INTERNAL_CALL_SetRenderTextureDescriptor(this, ref value); }
        }

        public override int width { get { return Internal_GetWidth(); } set { Internal_SetWidth(value); } }
        public override int height { get { return Internal_GetHeight(); } set { Internal_SetHeight(value); } }
        public override TextureDimension dimension { get { return (TextureDimension)Internal_GetDimension(); } }
        public void SetDimension(TextureDimension value) { Internal_SetDimension((int)value); }
        public VRTextureUsage vrUsage { get { return (VRTextureUsage)Internal_GetVRUsage(); } set { Internal_SetVRUsage((int)value); } }

        public extern int antiAliasing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int volumeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTextureMemoryless memorylessMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Bits of the depth buffer: 0, 16 or 24.
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool bindTextureMS { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useMipMap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool autoGenerateMips { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool sRGB { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool enableRandomWrite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useDynamicScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPowerOfTwo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isCubemap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isVolume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [Obsolete("A render texture is always enabled.")]
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateRenderTexture(RenderTexture rt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RenderTexture INTERNAL_CALL_GetTemporary_Internal(ref RenderTextureDescriptor desc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetDepthBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Create(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Release(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_IsCreated(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DiscardContents(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MarkRestoreExpected(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GenerateMips(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeDepthBufferPtr(RenderTexture self, out IntPtr pointer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_ResolveAntiAliasedSurface(RenderTexture target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetDescriptor(RenderTexture self, out RenderTextureDescriptor desc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetRenderTextureDescriptor(RenderTexture self, ref RenderTextureDescriptor desc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetWidth();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetWidth(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetHeight(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetDimension();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetDimension(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetVRUsage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetVRUsage(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetSRGBReadWrite(bool sRGB);
    }
}
