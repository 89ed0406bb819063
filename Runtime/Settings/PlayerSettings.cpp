/*
 * Gives the player settings their defaults, their stored layout and their effects on the running
 * program. Construction and Reset share one routine for defaults; a load then fills the fields
 * through Transfer, CheckConsistency brings some of them into range, and AwakeFromLoad passes the
 * stack trace types to logging and the cursor to the display layer. The setters keep rules of
 * their own, such as never leaving auto-rotation without an orientation. Other code reaches the
 * object through the manager slot, where it may be absent, so the lookups at the end can answer
 * null.
 */
#include "Runtime/Settings/PlayerSettings.h"

#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Settings/PlayerDisplayServices.h"

namespace morix
{
namespace
{
// Both limits are allowed values themselves. The reset value of 0 lies below them, so a new object
// holds 0 until CheckConsistency raises it to 30.
constexpr int32_t kMinimumTargetPixelDensity = 30;
constexpr int32_t kMaximumTargetPixelDensity = 1000;
constexpr uint32_t kMaximumPresentImmediateThreshold = 100;
// What an entry of "m_StackTraceTypes" added by a resize holds (script-only traces).
constexpr int32_t kAddedStackTraceType = 1;
constexpr float kAspectRatioTolerance = 0.05f;

// Resizes to six entries; the added ones are 1, those beyond the sixth are dropped.
void EnsureSixStackTraceTypes(dynamic_array<int32_t>& types)
{
    // Works from the end, so the entries that stay keep their index, which is the log type. A list
    // of 2, 0 becomes 2, 0, 1, 1, 1, 1.
    while (types.size() > static_cast<size_t>(kPlayerSettingsStackTraceTypeCount))
        types.pop_back();
    while (types.size() < static_cast<size_t>(kPlayerSettingsStackTraceTypeCount))
        types.push_back(kAddedStackTraceType);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(PlayerSettings);

// One body serves each kind of transfer, so the order of the calls, Align included, is the stored
// layout. Moving a field or an Align changes how existing data is read.
template<class TransferFunction>
void VRSettings::Cardboard::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(depthFormat, "depthFormat");
    transfer.Align();
    transfer.Transfer(enableTransitionView, "enableTransitionView");
}

template<class TransferFunction>
void VRSettings::Daydream::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(depthFormat, "depthFormat");
    // These three fields run together and share the Align after them, which closes the run before
    // the head tracking values.
    transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
    transfer.Transfer(enableVideoLayer, "enableVideoLayer");
    transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
    transfer.Align();
    transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
    transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
}

template<class TransferFunction>
void VRSettings::HoloLens::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(depthFormat, "depthFormat");
    // There is no Align at the end here; VRSettings::Transfer makes one after each device record,
    // and this record depends on it.
    transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
}

template<class TransferFunction>
void VRSettings::Oculus::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
    transfer.Transfer(dashSupport, "dashSupport");
    transfer.Align();
}

namespace
{
// "none": a record without fields.
struct DeviceNone
{
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};
} // namespace

template<class TransferFunction>
void VRSettings::Transfer(TransferFunction& transfer)
{
    // A local object is enough, since it has no field to fill or to store. The entry keeps its
    // place at the head of the sequence.
    DeviceNone none;
    transfer.TransferWithTypeString(none, "none", "DeviceNone");
    transfer.Align();
    // This record and the next carry the same type name, "Google", although their fields differ;
    // the field name is what tells them apart.
    transfer.TransferWithTypeString(cardboard, "cardboard", "Google");
    transfer.Align();
    transfer.TransferWithTypeString(daydream, "daydream", "Google");
    transfer.Align();
    transfer.TransferWithTypeString(hololens, "hololens", "HoloLens");
    transfer.Align();
    transfer.TransferWithTypeString(oculus, "oculus", "Oculus");
    transfer.Align();
}

// The initializers give strings and arrays their memory labels and the splash screen its owner;
// the values follow in the body. ResetStoredFields calls into the splash screen and the trace
// list, so it has to run after the members are built.
PlayerSettings::PlayerSettings(MemoryLabel label)
    : GlobalGameManager(label)
    , companyName(kMemString)
    , productName(kMemString)
    , m_SplashScreen(this)
    , m_StackTraceTypes(kMemDynamicArray)
    , macAppStoreCategory(kMemString)
    , bundleVersion(kMemString)
    , preloadedAssets(kMemDynamicArray)
    , m_ColorGamuts(kMemDynamicArray)
    , cloudProjectId(kMemString)
    , projectName(kMemString)
    , organizationId(kMemString)
    , absoluteURL(kMemString)
{
    ResetStoredFields();
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    ResetStoredFields();
}

// Gives the stored fields their defaults for both the constructor and Reset. It does not touch the
// product GUID, the company and product names, the cloud project strings or absoluteURL, so a
// Reset of a loaded object keeps those. A new field needs a line here, or it has no value until a
// load.
void PlayerSettings::ResetStoredFields()
{
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    defaultScreenOrientation = kScreenOrientationAutoRotation;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = ObjectIDReference();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = ObjectIDReference();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = kColorSpaceGamma;
    m_MTRendering = true;
    mobileMTRenderingBaked = false;
    // Settles the length only: a new object gets six entries of 1, while a list that already has
    // six keeps its values.
    EnsureSixStackTraceTypes(m_StackTraceTypes);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    reservedByte = 0;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = kMacFullscreenModeFullscreenWindowWithMenuBarAndDock;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    // Assigning a fresh object takes the defaults from the struct's own definition, so they are
    // not repeated here; vrSettings is handled the same way.
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    // Emptied first, because Reset can run on a filled object; the list then holds the single
    // entry 0 however often this is called.
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
}

// Walks the fields in stored order for each kind of transfer: the base class's part, the version,
// then the settings. The strings are the stored names and the sequence is the stored order, so a
// field that is renamed, moved or dropped here no longer agrees with existing data. A value
// changed during the walk changes in the live object too, even when the transfer is a write.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kPlayerSettingsVersion);

    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    // Closes the run of two bools before the next field. Later runs of bools end the same way, and
    // the position of each Align is as much a part of the layout as the fields.
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    transfer.Transfer(cursorHotspot, "cursorHotspot", kMetaFlagVectorField);
    // Called directly and without a name, so the splash screen's fields lie among the settings'
    // own. vrSettings, further down, goes through the transfer as a named record.
    m_SplashScreen.Transfer(transfer);
    transfer.TransferWithTypeString(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen", "PPtr<Texture2D>");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    // Decided at compile time for each transfer class. The binary and type tree reads take the
    // baked flag after m_MTRendering; other kinds go straight on to the Align and leave the flag
    // out.
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
        transfer.Transfer(mobileMTRenderingBaked, "mobileMTRenderingBaked");
    transfer.Align();
    // A read takes the list at whatever length was stored, which may differ from six until
    // CheckConsistency has run.
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(androidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(macRetinaSupport, "macRetinaSupport");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // This stored name and the next contain spaces and differ from the member names. They have to
    // stay as they are for data that is matched by name.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(hideHomeButton, "hideHomeButton");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    // Stored with the bools before it and ahead of their Align, so it has a fixed place in the
    // sequence even though it is simply reset to 0.
    transfer.Transfer(reservedByte, "reservedByte");
    transfer.Align();
    transfer.Transfer(macAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // Every kind, the write included: a write stores the 0 it found and leaves 1.
    if (macFullscreenMode == kMacFullscreenModeCaptureDisplay)
        macFullscreenMode = kMacFullscreenModeFullscreenWindow;
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    // From here to metalFramebufferOnly each bool is followed by its own Align instead of sharing
    // one with its neighbours. Joining them into one run would shift the fields that come after.
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(xboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(xboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(xboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(wsaTransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    // A nested record under its own name, laid out by VRSettings::Transfer. That already ends with
    // an Align; the one here belongs to this level's sequence.
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Transfer(targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(androidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(androidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
    transfer.Transfer(enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    // The last stored field. absoluteURL is not part of the walk, so a load leaves it alone and a
    // write does not include it.
    transfer.Transfer(disableOldInputManagerSupport, "disableOldInputManagerSupport");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PlayerSettings);

// Brings values that a load can leave out of range back to usable ones. It works on the fields
// directly and reports nothing, so a corrected value shows up only as a different setting.
void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Leaves just two possible results: anything above gamma becomes linear, anything below
    // becomes gamma, and gamma itself stays.
    if (m_ActiveColorSpace > kColorSpaceGamma)
        m_ActiveColorSpace = kColorSpaceLinear;
    else if (m_ActiveColorSpace < kColorSpaceGamma)
        m_ActiveColorSpace = kColorSpaceGamma;
    if (targetPixelDensity < kMinimumTargetPixelDensity)
        targetPixelDensity = kMinimumTargetPixelDensity;
    else if (targetPixelDensity > kMaximumTargetPixelDensity)
        targetPixelDensity = kMaximumTargetPixelDensity;
    EnsureSixStackTraceTypes(m_StackTraceTypes);
    // There is only an upper limit, because the field is unsigned: 250 becomes 100, and 0 is kept.
    if (xboxOnePresentImmediateThreshold > kMaximumPresentImmediateThreshold)
        xboxOnePresentImmediateThreshold = kMaximumPresentImmediateThreshold;
}

// Puts the loaded values into effect once the base class has finished. The stack trace types go to
// logging whatever the awake mode is, while the cursor depends on both the mode and the graphics
// device.
void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    // The mode is a set of flags, so a single bit is tested. Without a graphics device the cursor
    // is not set here; PostInitializeClass applies it without this test.
    if ((awakeMode & kAwakeModeLoadedFromFile) != 0 && PlayerDisplayHasMainGfxDevice())
        ApplyDefaultCursor();
    // Only CheckConsistency makes the list six long: a list read without it may be shorter,
    // and its missing entries count as what the check would add.
    for (int logType = 0; logType < kPlayerSettingsStackTraceTypeCount; ++logType)
        ::morix::SetStackTraceType(logType, static_cast<StackTraceLogType>(GetStackTraceType(logType)));
}

// Just the four fixed orientations have a flag. Asking about any other value, auto-rotation itself
// included, logs an error and answers false.
bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
        case kScreenOrientationPortrait: return allowedAutorotateToPortrait;
        case kScreenOrientationPortraitUpsideDown: return allowedAutorotateToPortraitUpsideDown;
        case kScreenOrientationLandscapeRight: return allowedAutorotateToLandscapeRight;
        case kScreenOrientationLandscapeLeft: return allowedAutorotateToLandscapeLeft;
        default: MORIX_LOG_ERROR("orientation out of range"); return false;
    }
}

void PlayerSettings::SetAutorotationAllowed(int32_t orientation, bool allowed)
{
    switch (orientation)
    {
        case kScreenOrientationPortrait: allowedAutorotateToPortrait = allowed; break;
        case kScreenOrientationPortraitUpsideDown: allowedAutorotateToPortraitUpsideDown = allowed; break;
        case kScreenOrientationLandscapeRight: allowedAutorotateToLandscapeRight = allowed; break;
        case kScreenOrientationLandscapeLeft: allowedAutorotateToLandscapeLeft = allowed; break;
        default: MORIX_LOG_ERROR("orientation out of range, ignoring"); break;
    }
    // Checked after the change, because the rule concerns all four flags together. If Portrait was
    // the last one allowed and is switched off while the default is auto-rotation, it is switched
    // on again here. With a fixed default orientation all four may be off.
    const bool anyAllowed = allowedAutorotateToPortrait || allowedAutorotateToPortraitUpsideDown || allowedAutorotateToLandscapeRight ||
                            allowedAutorotateToLandscapeLeft;
    if (!anyAllowed && defaultScreenOrientation == kScreenOrientationAutoRotation)
    {
        MORIX_LOG_ERROR("all orientations are disabled for auto-rotation. Enabling Portrait");
        allowedAutorotateToPortrait = true;
    }
}

// Answers whether a resolution's shape is allowed. The first three named ratios are tried together
// because they can overlap, then 16:9, and "others" decides for shapes that match no name.
bool PlayerSettings::IsAspectRatioEnabled(int32_t width, int32_t height) const
{
    // Prevents a division by zero; a size without a shape counts as one of the others.
    if (width == 0 || height == 0)
        return m_SupportedAspectRatios.others;
    // Width over height, so the named ratios describe landscape shapes. 1080 by 1920 gives 0.5625,
    // matches none of them and is decided by "others".
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    struct NamedRatio
    {
        float value;
        bool enabled;
    };
    const NamedRatio firstThree[] = {
        {4.0f / 3.0f, m_SupportedAspectRatios.ratio4x3},
        {5.0f / 4.0f, m_SupportedAspectRatios.ratio5x4},
        {16.0f / 10.0f, m_SupportedAspectRatios.ratio16x10},
    };
    bool namedRatioMatched = false;
    for (const NamedRatio& named : firstThree)
    {
        // A match that is disabled does not end the search, since the next ratio may match as
        // well. 1290 by 1000 gives 1.29, within 0.05 of both 4:3 and 5:4, so with 4:3 off and 5:4
        // on the answer is still true.
        if (std::fabs(ratio - named.value) < kAspectRatioTolerance)
        {
            if (named.enabled)
                return true;
            namedRatioMatched = true;
        }
    }
    // Can answer directly: 16:9 is about 1.778 and the nearest of the first three is 1.6, too far
    // apart for a ratio to match both.
    if (std::fabs(ratio - 16.0f / 9.0f) < kAspectRatioTolerance)
        return m_SupportedAspectRatios.ratio16x9;
    // A named ratio that is switched off stays off even when "others" is on: 1280 by 1024 gives
    // 1.25, and with 5:4 disabled the answer is false.
    return namedRatioMatched ? false : m_SupportedAspectRatios.others;
}

// Looks the texture up at each call, which may load it, and passes it on with the hot spot.
// PlayerDisplaySetDefaultCursor drops the request when no cursor function is installed.
void PlayerSettings::ApplyDefaultCursor() const
{
    // An ID that cannot be found gives the platform's own cursor, as no ID does.
    Object* texture = defaultCursor.IsNull() ? nullptr : defaultCursor.Get();
    PlayerDisplaySetDefaultCursor(texture, cursorHotspot);
}

// Makes the same replacement as Transfer, but with a warning, since here a caller asked for the
// mode; stored data is converted silently. CaptureDisplay therefore never reaches the field
// through this setter.
void PlayerSettings::SetMacFullscreenMode(MacFullscreenMode mode)
{
    if (mode == kMacFullscreenModeCaptureDisplay)
    {
        MORIX_LOG_WARNING("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
                          "MacFullscreenMode.FullscreenWindow instead.");
        mode = kMacFullscreenModeFullscreenWindow;
    }
    macFullscreenMode = mode;
}

int32_t PlayerSettings::GetStackTraceType(int logType) const
{
    // Compared with the real length, not with six, because the list may still be as short as it
    // was stored: with two entries, type 3 answers 1. The negative test comes first, since the
    // cast would turn -1 into a huge index.
    if (logType < 0 || static_cast<size_t>(logType) >= m_StackTraceTypes.size())
        return kAddedStackTraceType;
    return m_StackTraceTypes[static_cast<size_t>(logType)];
}

// Passes the value to logging first and then records it in the settings. The call names its
// namespace because the plain name would find this member function instead of the free one.
void PlayerSettings::SetStackTraceType(int logType, int32_t value)
{
    ::morix::SetStackTraceType(logType, static_cast<StackTraceLogType>(value));
    // Limits the recording only; the logging call above has already been made with the type as
    // given.
    if (logType < 0 || logType >= kPlayerSettingsStackTraceTypeCount)
        return;
    // The list may be shorter than six before the consistency check, so it is filled up before the
    // indexing below.
    EnsureSixStackTraceTypes(m_StackTraceTypes);
    m_StackTraceTypes[static_cast<size_t>(logType)] = value;
}

void PlayerSettings::SetSubmitAnalytics(bool enabled)
{
    if (submitAnalytics != enabled)
        submitAnalytics = enabled;
}

// Handed to the class registration below as its initializeClass step.
void PlayerSettings::InitializeClass() { RegisterBuiltinFieldRenames("PlayerSettings"); }

// Applies the cursor of settings that are already loaded. It uses the quiet lookup, so having no
// settings at this point is no error and simply does nothing.
void PlayerSettings::PostInitializeClass()
{
    if (const PlayerSettings* settings = GetPlayerSettingsIfPresent())
        settings->ApplyDefaultCursor();
}

PlayerSettings* GetPlayerSettingsIfPresent()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotPlayerSettings);
    // The slot lookup gives a plain Object, so the type is tested before the static_cast. An empty
    // slot and an object of another class both answer null.
    if (manager == nullptr || !manager->IsDerivedFrom(PlayerSettings::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<PlayerSettings*>(manager);
}

// For callers that expect the settings to be loaded: the same lookup, with an error logged when it
// fails. The result can still be null and has to be tested.
PlayerSettings* GetPlayerSettings()
{
    PlayerSettings* settings = GetPlayerSettingsIfPresent();
    if (settings == nullptr)
        MORIX_LOG_ERROR("GetPlayerSettings: the player settings are not loaded");
    return settings;
}

// May be called before the settings are loaded; the separate uninitialized value lets the caller
// tell that from gamma. With settings present the field is returned as it stands, so it is limited
// to gamma or linear only after CheckConsistency.
int32_t GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr ? settings->m_ActiveColorSpace : kColorSpaceUninitialized;
}

// Describes the class to the type system: its name, its ID, its base class's type record and the
// two steps defined above. Members that are not named here keep the defaults of the registration
// struct.
void RegisterClass_PlayerSettings()
{
    RegisterClass<PlayerSettings>({.className = "PlayerSettings",
                                   .classID = 129,
                                   .base = &GlobalGameManager::s_TypeRecord,
                                   .initializeClass = &PlayerSettings::InitializeClass,
                                   .postInitializeClass = &PlayerSettings::PostInitializeClass});
}
MORIX_REGISTER_CORE_CLASS(PlayerSettings);
} // namespace morix
