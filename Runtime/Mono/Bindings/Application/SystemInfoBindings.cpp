// The internal calls of MorixEngine.SystemInfo: the graphics capabilities record, the build
// settings' shadow switch, the platform's fixed facts and the machine's live ones, converted
// to their managed form. They follow the coroutine's call in the first core registrar (the
// ScriptableObject calls come with the script objects). Any thread for the machine facts; the
// device type reads the calling thread's device.

#include "Runtime/Mono/Bindings/Application/SystemInfoBindings.h"

#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Platform/Linux/DeviceIdentity.h"
#include "Runtime/Platform/Linux/SystemFacts.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"

namespace morix
{
namespace
{
constexpr int32_t kDeviceTypeDesktop = 3;

using Capabilities = GraphicsCapabilities;

// Turns a reader that takes the capabilities record into a function without parameters, as a
// static managed property needs. The reader is a template argument, so each use is a separate
// function with its own address. The record is fetched at every call and no copy is kept here.
template<class Result, Result (*Read)(const Capabilities&)>
Result Caps()
{
    return Read(GraphicsCapabilitiesInstance());
}

// Bit is a mask, not a bit number: with Bit 0x8, shaderCaps of 0x18 gives 0x8 and so true, while
// 0x10 gives false. A mask of several bits is true as soon as one is set.
template<uint32_t Bit>
bool Feature()
{
    return (GraphicsCapabilitiesInstance().shaderCaps & Bit) != 0;
}

MonoString* SystemInfoText(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length())); }

// clang-format off
int32_t DeviceID(const Capabilities& c) { return c.rendererID; }
int32_t VendorID(const Capabilities& c) { return c.vendorID; }
int32_t VideoMemory(const Capabilities& c) { return static_cast<int32_t>(c.videoMemoryMB); }
// Worked out from the same shaderCaps bits that Feature tests, so the level and the single
// features share one source.
int32_t ShaderLevel(const Capabilities& c) { return ShaderLevelFromCaps(c.shaderCaps); }
// Inverted on purpose: OpenGL texture coordinates start at the bottom, so a device that uses them
// answers false.
bool UVStartsAtTop(const Capabilities& c) { return !c.usesOpenGLTextureCoords; }
bool ReversedZ(const Capabilities& c) { return c.usesReverseZ; }
int32_t NpotSupport(const Capabilities& c) { return c.npotSupport; }
int32_t MaxTextureSize(const Capabilities& c) { return c.maxTextureSize; }
int32_t MaxCubemapSize(const Capabilities& c) { return c.maxCubemapSize; }
int32_t MaxRenderTextureSize(const Capabilities& c) { return c.maxRenderTextureSize; }
int32_t RenderTargetCount(const Capabilities& c) { return c.maxMRTs; }
// The native enum value crosses as a plain number, so renumbering the enum would change what
// scripts see.
int32_t CopyTextureSupport(const Capabilities& c) { return static_cast<int32_t>(c.copyTextureSupport); }
bool RenderToCubemap(const Capabilities& c) { return c.hasRenderToCubemap; }
// Depends on render textures whose sides are not powers of two, as a screen-sized target such as
// 1920 x 1080 needs. Any support level above 0 is enough.
bool ImageEffects(const Capabilities& c) { return c.npotRenderTextureSupport > 0; }
bool Textures3D(const Capabilities& c) { return c.has3DTexture; }
bool RenderTextures3D(const Capabilities& c) { return c.hasRenderTo3D; }
bool SparseTextures(const Capabilities& c) { return c.sparseTextureSupport != 0; }
bool MultisampledTextures(const Capabilities& c) { return c.supportsMultisampledTextures; }
bool MirrorOnce(const Capabilities& c) { return c.hasMirrorOnce; }
bool AsyncCompute(const Capabilities& c) { return c.supportsAsyncCompute; }
bool GPUFence(const Capabilities& c) { return c.supportsGPUFence; }
// clang-format on

MonoString* GraphicsDeviceName() { return SystemInfoText(GraphicsCapabilitiesInstance().rendererString); }
MonoString* GraphicsDeviceVendor() { return SystemInfoText(GraphicsCapabilitiesInstance().vendorString); }
MonoString* GraphicsDeviceVersion() { return SystemInfoText(GraphicsCapabilitiesInstance().fixedVersionString); }

// Without a device on the calling thread: the null device's kind.
int32_t GraphicsDeviceType()
{
    const GfxDevice* device = CurrentGfxDevice();
    return RendererNumber(device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::Null);
}

// True for this one threading mode; any other mode answers false.
bool GraphicsMultiThreaded() { return GetGfxThreadingMode() == kGfxThreadingModeThreaded; }
// A constant yes that reads neither the capabilities record nor the build settings.
bool Always() { return true; }
bool MotionVectors() { return SupportsMotionVectors(); }

// A build without "hasShadows" (or without build settings) has no shadows on any device.
bool BuildHasShadows()
{
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    return settings != nullptr && settings->hasShadows;
}
// Both the build and the device must have shadows; the build is asked first, and a no there
// settles the answer.
bool Shadows() { return BuildHasShadows() && GraphicsCapabilitiesInstance().hasShadows; }
// Goes through Shadows, so a device able to sample raw depth still answers false when the build
// has no shadows.
bool RawShadowDepthSampling() { return Shadows() && GraphicsCapabilitiesInstance().hasRawShadowDepthSampling; }

bool SupportsRenderTextureFormatCall(int32_t format)
{
    // The format indexes the array below, so the range is checked first: 0 to kRTFormatCount - 1
    // pass, while -1 and kRTFormatCount raise a managed ArgumentException. The lookup relies on
    // that throw not returning.
    if (format < 0 || format >= kRTFormatCount)
        ThrowArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    return GraphicsCapabilitiesInstance().supportsRenderTextureFormat[format];
}

bool SupportsBlendingOnRenderTextureFormatCall(int32_t format)
{
    if (format < 0 || format >= kRTFormatCount)
        ThrowArgumentException("Failed SupportsBlendingOnRenderTextureFormat; format is not a valid RenderTextureFormat");
    const Capabilities& caps = GraphicsCapabilitiesInstance();
    // The blending flag counts only together with support for the format itself, so a format that
    // cannot be rendered to is never reported as blendable.
    return caps.supportsRenderTextureFormat[format] && caps.supportsBlendingOnRenderTextureFormat[format];
}

bool SupportsTextureFormatCall(int32_t format)
{
    // Valid numbers start at 1 here, unlike the render texture formats: 0 is refused rather than
    // looked up.
    if (format < 1 || format >= kTextureFormatCount)
        ThrowArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return GraphicsCapabilitiesInstance().supportsTextureFormat[format];
}

int32_t DeviceType() { return kDeviceTypeDesktop; }
MonoString* DeviceModel() { return NewManagedString(GetDeviceModel()); }
MonoString* DeviceName() { return NewManagedString(GetHostName()); }
MonoString* DeviceUniqueIdentifier() { return NewManagedString(GetDeviceUniqueIdentifier()); }
MonoString* OperatingSystem() { return SystemInfoText(GetOperatingSystemDescription()); }
int32_t OperatingSystemFamily() { return GetOperatingSystemFamily(); }
MonoString* ProcessorType() { return SystemInfoText(GetProcessorModelName()); }
int32_t ProcessorFrequency() { return GetProcessorFrequencyMHz(); }
int32_t ProcessorCount()
{
    const int count = OnlineProcessorCount();
    // A count of 0 or below becomes 1, so a script that divides work by the processor count never
    // divides by zero; 8 stays 8.
    return count > 0 ? count : 1;
}
int32_t SystemMemorySize() { return GetPhysicalMemoryMB(); }
float BatteryLevel() { return GetBatteryLevel(); }
int32_t BatteryStatus() { return GetBatteryStatus(); }
bool Accelerometer() { return SupportsAccelerometer(); }
// Fixed, whereas the accelerometer, location and vibration answers come from calls to other
// functions.
bool Gyroscope() { return false; }
bool LocationService() { return SupportsLocationService(); }
bool Vibration() { return SupportsVibration(); }
bool Audio() { return SupportsAudio(); }

// clang-format off
const char* const kSystemInfoNames[] = {
#define MORIX_SYSTEM_INFO_BINDING(method, function) "MorixEngine.SystemInfo::" #method,
#include "Runtime/Mono/Bindings/Application/SystemInfoBindings.inc"
#undef MORIX_SYSTEM_INFO_BINDING
    nullptr,
};
// Built from the same list as the names, so both tables agree index by index. This one has no
// closing null: three bindings give four names and three functions. Code that walks the pair must
// therefore stop at the null name before it reads a function. The cast drops the signatures, so
// the compiler does not notice a function whose parameters differ from the managed declaration.
const void* const kSystemInfoFunctions[] = {
#define MORIX_SYSTEM_INFO_BINDING(method, function) reinterpret_cast<const void*>(&function),
#include "Runtime/Mono/Bindings/Application/SystemInfoBindings.inc"
#undef MORIX_SYSTEM_INFO_BINDING
};
// clang-format on
static_assert(sizeof(kSystemInfoNames) / sizeof(kSystemInfoNames[0]) == sizeof(kSystemInfoFunctions) / sizeof(kSystemInfoFunctions[0]) + 1,
              "one function per name");
} // namespace

// Both tables have static storage, so their addresses stay valid after registration returns.
void RegisterSystemInfoInternalCalls() { RegisterInternalCallTable(kSystemInfoNames, kSystemInfoFunctions); }
} // namespace morix
