#pragma once
// GraphicsCapabilities: the one record of what the running graphics device supports. It is
// made with conservative defaults at runtime initialisation, filled once by the chosen device
// while it initialises, completed by OnCapsReady, and read by everything that renders.
//
// Threads: written on the main thread during device creation only (activeTier by scripts
// later); read from any thread afterwards without a lock.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{

// The named bits of shaderCaps: those the engine reads itself and those a back end's capability
// set-up decides on top of its level's base mask.
enum ShaderRequirementBit : uint32_t
{
    // Four or more simultaneous render targets.
    kShaderRequireMRT4 = 1u << 4,
    kShaderRequireDeferredShading = 1u << 7,
    // The same bit: the soft shadow filters sample with it too.
    kShaderRequireSoftShadowSampling = 1u << 7,
    kShaderRequire2DArray = 1u << 10,
    kShaderRequireInstancing = 1u << 11,
    kShaderRequireGeometry = 1u << 12,
    kShaderRequireCubeArray = 1u << 13,
    kShaderRequireCompute = 1u << 14,
    kShaderRequireRandomWrite = 1u << 15,
    // Tessellation: both bits together; hull and domain programs need the second.
    kShaderRequireTessellation = 3u << 16,
    kShaderRequireTessellationStages = 1u << 17,
    kShaderRequireSparseTex = 1u << 18,
    // Eight simultaneous render targets.
    kShaderRequireMRT8 = 1u << 21,
};

// Usage bits of formatUsage, as every back end writes them. The render bit is also indexed
// usage 0: a usage index u tests bit (kFormatUsageFirstIndexedBit + u), u in 0..3.
enum GraphicsFormatUsageBit : uint32_t
{
    kFormatUsageSample = 1u << 1,      // 0x2
    kFormatUsageRandomWrite = 1u << 2, // 0x4
    kFormatUsageBlend = 1u << 3,       // 0x8: the third usage
    kFormatUsageRender = 1u << 4,      // 0x10
};
constexpr int kFormatUsageFirstIndexedBit = 4;
constexpr int kFormatUsageIndexedCount = 4;

// Whether a format-usage query accepts a format through its fallback chain.
enum FormatFallbackMode : int32_t
{
    kFormatWithoutFallback = 0,
    kFormatWithFallback = 1,
};

// Bits of copyTextureSupport: what Graphics.CopyTexture can copy on the device.
enum CopyTextureSupportBit : uint32_t
{
    kCopyTextureSupportNone = 0,
    kCopyTextureSupportBasic = 1u << 0,
    kCopyTextureSupport3D = 1u << 1,
    kCopyTextureSupportDifferentTypes = 1u << 2,
    kCopyTextureSupportTextureToRenderTexture = 1u << 3,
    kCopyTextureSupportRenderTextureToTexture = 1u << 4,
    kCopyTextureSupportAll = (1u << 5) - 1,
};

constexpr int kDepthBufferChoiceCount = 3;
// The depth-buffer formats of render surfaces: none, 16-bit, 24-bit with stencil.
constexpr int kDepthBufferFormatNone = 0;
constexpr int kDepthBufferFormat16 = 1;
constexpr int kDepthBufferFormat24 = 2;
constexpr int kDeviceLimitFieldCount = 13;

struct GraphicsCapabilities
{
    // Identity: the device name, vendor, the API's own version text, the version line shown to
    // users and the driver version.
    String rendererString{kMemGfxDevice};
    String vendorString{kMemGfxDevice};
    String apiVersionString{kMemGfxDevice};
    String fixedVersionString{kMemGfxDevice};
    String driverVersionString{kMemGfxDevice};
    int32_t vendorID = 0;
    int32_t rendererID = 0;

    uint32_t shaderCaps = 1;
    // The shader level shaderCaps maps to (20 ... 50), as the back end reports it.
    int32_t shaderLevel = 0;
    int32_t activeTier = 2;
    // Vertex channels a draw must feed even when the mesh lacks them (bit 2: colour).
    uint32_t vertexChannelsNeedingData = 4;
    // Per vertex format, the component counts the device reads: bit d-1 for dimension d. Meshes
    // convert channels of other counts to Float before upload.
    uint8_t vertexFormatDimensions[kVertexFormatCount] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    float videoMemoryMB = 16.0f;
    bool usesOpenGLTextureCoords = false;
    bool usesReverseZ = false;
    int32_t maxVSyncCount = 4;
    int32_t maxAnisoLevel = 1;
    int32_t maxTexUnits = 8;
    int32_t maxConstantBufferSize = 0;
    int32_t maxTextureSize = 256;
    // Dynamic textures (a font's glyph atlas) are updated through their CPU image and uploaded
    // whole, not written region by region: set by the Vulkan device.
    bool updatesDynamicTexturesThroughImage = false;
    int32_t maxCubemapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxTextureArraySlices = 1;
    int32_t maxMRTs = 1;
    int32_t maxRandomWriteTargets = 0;
    // The program types the device makes (GpuProgramType values), as many as the count says.
    static constexpr int kMaxSupportedGpuProgramTypes = 10;
    int32_t supportedGpuProgramTypes[kMaxSupportedGpuProgramTypes] = {};
    int32_t supportedGpuProgramTypeCount = 0;

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = true;
    bool hasMipMaxLevel = false;
    bool hasDebugLabels = false;
    bool hasMultiSample = false;
    bool hasMultiSampleAutoResolve = false;
    bool hasMultiSampleResolveDepth = false;
    bool hasMultiSampleOnArrayTargets = false;
    bool hasMultiview = false;
    bool hasFramebufferFetch = false;
    bool hasSeparateAlphaBlend = false;
    // Each colour target may blend with its own factors and operations.
    bool hasIndependentBlend = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = true;
    bool hasConservativeRaster = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool has32BitIndexBuffer = true;
    bool hasIndirectDraw = false;
    bool hasRenderTargetArrayIndexFromAnyShader = true;
    bool supportsMultisampledTextures = true;

    uint32_t formatUsage[kGraphicsFormatCount] = {};
    bool supportsTextureFormat[kTextureFormatCount] = {};
    bool supportsRenderTextureFormat[kRTFormatCount] = {};
    bool supportsBlendingOnRenderTextureFormat[kRTFormatCount] = {};
    bool supportsRandomWriteOnRenderTextureFormat[kRTFormatCount] = {};
    uint64_t msaaSampleCountMask[kRTFormatCount] = {};
    uint64_t msaaSampleCountMaskSRGB[kRTFormatCount] = {};
    uint64_t msaaSampleCountMaskDepth[kDepthBufferChoiceCount] = {};

    bool hasAnisotropicSamplers = true;
    bool hasSamplerBorderColor = true;
    bool hasSamplerLodBias = true;
    bool hasMirrorOnce = true;
    // Whether half-float, float and depth textures may be sampled with filtering; the sampler
    // settings fall back to point sampling where not.
    bool hasHalfTextureFiltering = true;
    bool hasFloatTextureFiltering = true;
    bool hasDepthTextureFiltering = true;
    bool hasShadows = false;
    bool hasDynamicBuffers = false;
    // Buffers can be mapped by range (glMapBufferRange on OpenGL): a streamed buffer is then
    // written in place rather than through a staging copy.
    bool hasBufferRangeMapping = false;
    bool has3DTexture = false;
    bool hasCubeRenderTexturesWithoutFormatCheck = false;
    int32_t npotSupport = 0;
    // Block-compressed textures must have power-of-two sides where npotSupport is below 2.
    bool requiresPowerOfTwoCompressedTextures = false;
    int32_t npotRenderTextureSupport = 0;
    bool hasTextureWithoutMips = false;
    bool hasSRGBReadWrite = false;
    bool hasComputeInFragment = false;
    bool hasViewportClear = true;
    bool hasSplashScreenBlit = false;
    bool hasRenderToCubemap = true;
    // Two drivers' quirks: a cube face drawn into by the cube filters is cleared first.
    bool clearsCubeFaceBeforeFilterDraw = false;
    bool clearsCubeFaceBeforeFilterDrawTiled = false;
    bool hasRenderTo3D = false;
    bool hasShadowCollectorPass = true;
    bool hasRawShadowDepthSampling = true;
    bool checkRandomWriteFormat = false;
    bool hasStereoTextureArrays = false;
    bool hasNativeDepthTexture = false;
    // The 2D depth-comparison shadow-map format.
    bool hasNativeShadowMap = true;
    // Point-light shadows in a depth cube map sampled with comparison; without, in 8-bit encoded
    // cube maps on devices that ask for them, else in a float red channel holding the distance.
    // No back end's rules set either yet.
    bool hasNativeShadowCubeMap = false;
    bool hasEncodedShadowCubeMap = false;
    bool clearColorWithDepth = false;
    bool hasRenderLoopDepthPrepass = false;
    bool hasStencil = true;
    bool hasGPUSkinning = false;
    // Quads drawn by the device itself; without, the dynamic geometry buffer turns them into
    // triangles (the OpenGL and Vulkan devices never draw quads).
    bool hasNativeQuads = false;
    bool hasMeshUploadFromJobs = false;
    // Thirteen values the back ends set: 15 each on the null device; the OpenGL device writes
    // its dimension masks of the thirteen vertex formats here (as in vertexFormatDimensions).
    int32_t deviceLimits[kDeviceLimitFieldCount] = {};
    bool hasDefaultVertexBuffers = false;
    bool hasTextRenderingTextures = false;
    bool hasLensFlareOcclusion = false;
    bool supportsAsyncCompute = false;
    bool supportsGPUFence = false;
    bool hasDynamicResolution = false;
    bool hasTimerQuery = false;
    bool hasNativeRenderPass = false;
    // Render targets that may live in tile memory only (surfaces made with flag 0x2000).
    bool hasMemorylessRenderTargets = false;
    bool mustBlitBackBufferToScreen = false;
    bool hasDeferredShading = false;
    bool hasDeferredShadingMRT4 = false;
    int32_t stereoRenderingModes = 0;
    int32_t sparseTextureSupport = 0;
    uint32_t copyTextureSupport = 0;
    bool hasShadowsOnArrays = false;
    bool hasRenderTextureMipGeneration = false;
    bool glesBackEndFlagA = false;
    bool glesBackEndFlagB = false;
    bool hasBuggyClear = false;
    // Derived: the legacy deferred lighting path can run (depth render textures).
    bool hasDeferredLighting = false;
    // A tile-based GPU that removes hidden surfaces itself: opaque objects need no front-to-back order.
    bool hasHiddenSurfaceRemovalGPU = false;
    // The deferred paths draw their leftovers into the depth texture with a depth bias of (1, 0).
    bool usesDepthBiasForDeferredLeftovers = false;
    bool hasShadowCascades = false;
    float lightProbeProxyVolumeScale = 1.0f;
    // Render-texture creation: mipmapped targets, whether 3D targets must go without mips, depth
    // cube maps, and a depth buffer sampled through a texture id of its own.
    bool hasMipMappedRenderTextures = true;
    bool noMipsOn3DRenderTextures = false;
    bool hasDepthCubeRenderTextures = true;
    bool hasSampleableDepthTextureID = false;

    // The OpenGL back end's level (1 ES 2.0, 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 with the extension pack)
    // and the driver's version; only the start-up check reads them outside the back end.
    int32_t glesLevel = 0;
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;

    // The light code multiplies this by 0.000001 for the epsilon of the infinite-far projection
    // of a light's shadows.
    float shadowProjectionEpsilonScale = 1.0f;

    // The Vulkan back end's section, read only by it. Formats are VkFormat values; the two
    // pointers are the process-wide copies of the device's properties and limits.
    int32_t vkDepthStencilFormat = 0;
    // The render-texture format of the default HDR format.
    int32_t vkDefaultHDRFormat = 0;
    bool vkDiscreteMemory = false;
    bool vkHasHostCachedMemory = false;
    bool vkSupportsDebugNames = false;
    bool vkIsQualcomm = false;
    bool vkIsARM = false;
    bool vkIsImagination = false;
    bool vkQualcommVertexInputWorkaround = false;
    bool vkRecreateCommandPoolOnReset = false;
    bool vkReadbackViaTemporaryImage = false;
    bool vkForceSingleSample = false;
    bool vkShaderClipDistance = false;
    // "VK_KHR_shader_draw_parameters" is on: vertex programs may read the draw's first instance.
    bool vkShaderDrawParameters = false;
    bool vkFillModeNonSolid = false;
    bool vkUseSecondaryCommandBuffers = false;
    float vkTimestampPeriod = 0.0f;
    int32_t vkARMProgramWorkaround = 0;
    const void* vkPhysicalDeviceLimits = nullptr;
    const void* vkPhysicalDeviceProperties = nullptr;
    // The depth-stencil format can be sampled (its stencil with it).
    bool hasStencilInDepthTexture = false;

    GraphicsCapabilities();

    // True when every requested bit is in shaderCaps and, when sparse textures are asked
    // for, the device has them.
    bool SupportsShaderRequirements(uint32_t requirements) const;
    // The deferred-shading flags from the filled record, then the caps-ready listeners.
    void OnCapsReady();
    // Empties the five identity strings and releases their memory.
    void ReleaseStrings();

    // Format-usage queries over formatUsage. The Find forms answer the format itself when it
    // has the usage, else the first format down its fallback chain that has it, else 0
    // (kFormatNone). The IsFormatSupported forms take a fallback mode: the format alone, or
    // also accepted when a format (other than none) on its chain has the usage.
    // A usage index outside 0..3 has no bit and is never supported.
    GraphicsFormat FindSupportedSampleFormat(GraphicsFormat format) const;
    GraphicsFormat FindSupportedRenderFormat(GraphicsFormat format) const;
    GraphicsFormat FindFormatForUsage(GraphicsFormat format, int usage) const;
    bool IsFormatSupportedForSampling(GraphicsFormat format, FormatFallbackMode fallbackMode) const;
    bool IsFormatSupportedForRender(GraphicsFormat format, FormatFallbackMode fallbackMode) const;
    bool IsFormatSupportedForThirdUsage(GraphicsFormat format, FormatFallbackMode fallbackMode) const;
    bool IsFormatSupportedForUsage(GraphicsFormat format, int usage, FormatFallbackMode fallbackMode) const;
    // The same walk for any bit set of formatUsage.
    GraphicsFormat FindFormatWithUsageBits(GraphicsFormat format, uint32_t bits) const;
    bool IsFormatSupportedWithUsageBits(GraphicsFormat format, uint32_t bits, FormatFallbackMode fallbackMode) const;
};

GraphicsCapabilities& GraphicsCapabilitiesInstance();
// Whether the type is among the device's supported program types.
bool IsGpuProgramTypeSupported(const GraphicsCapabilities& caps, int32_t type);
} // namespace morix
