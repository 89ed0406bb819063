#pragma once
// PlayerSettings: the global manager (game-manager slot 0) that carries the project-wide
// settings the game was built with: its identity (product GUID, company and product names,
// bundle version, cloud project), the screen defaults and the orientations allowed for
// auto-rotation, the aspect ratios offered, rendering choices (colour space, multithreaded
// rendering, graphics jobs, GPU skinning, stereo path, colour gamuts), behaviour switches, the
// splash screen (SplashScreenSettings), the default cursor, the stack-trace type of each log
// type, VR device options, and many settings of other platforms that are only stored and
// written back.
//
// Stored fields are public members named as stored ("m_..." where the stored name has it).
// The constructor gives every stored field its Reset default, so a tolerant read of older
// data never leaves one unset; Reset leaves the identity strings and the product GUID as they
// are. The transfer has class version 14; "mobileMTRenderingBaked" is read by the two read
// kinds only (right after "m_MTRendering", in the padding a write leaves), and every kind
// turns a "macFullscreenMode" of 0 into 1 right after the field. After a load
// CheckConsistency clamps what may be out of range, then AwakeFromLoad hands the six
// stack-trace types to the log and, with a graphics device and a load from a file, applies
// the default cursor through the display services (PlayerDisplayServices).
//
// Threads: created, read and changed on the main thread; once loaded, other threads may
// read the fields that do not change.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/Settings/ObjectIDReference.h"
#include "Runtime/Settings/SplashScreenSettings.h"

namespace morix
{
constexpr int32_t kPlayerSettingsVersion = 14;
constexpr int kPlayerSettingsStackTraceTypeCount = 6;

// The orientations of the auto-rotation flags; "defaultScreenOrientation" uses 4 for
// auto-rotation itself.
enum ScreenOrientation : int32_t
{
    kScreenOrientationPortrait = 0,
    kScreenOrientationPortraitUpsideDown = 1,
    kScreenOrientationLandscapeRight = 2,
    kScreenOrientationLandscapeLeft = 3,
    kScreenOrientationAutoRotation = 4,
};

// "m_ActiveColorSpace"; GetActiveColorSpace answers kColorSpaceUninitialized without settings.
enum ColorSpace : int32_t
{
    kColorSpaceUninitialized = -1,
    kColorSpaceGamma = 0,
    kColorSpaceLinear = 1,
};

enum MacFullscreenMode : int32_t
{
    // No longer supported: stored as 1.
    kMacFullscreenModeCaptureDisplay = 0,
    kMacFullscreenModeFullscreenWindow = 1,
    kMacFullscreenModeFullscreenWindowWithMenuBarAndDock = 2,
};

// The screen aspect ratios offered, stored as five flags "4:3", "5:4", "16:10", "16:9",
// "Others" and an alignment.
struct AspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

// The VR devices' options, stored as a "VRSettings" node of one record per device.
struct VRSettings
{
    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
        int32_t minimumSupportedHeadTracking = 0;
        int32_t maximumSupportedHeadTracking = 1;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct HoloLens
    {
        int32_t depthFormat = 1;
        bool depthBufferSharingEnabled = false;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct Oculus
    {
        bool sharedDepthBuffer = false;
        bool dashSupport = true;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
    Oculus oculus;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class PlayerSettings : public GlobalGameManager
{
public:
    explicit PlayerSettings(MemoryLabel label);
    ~PlayerSettings() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Every field that has a default gets it (see the header's paragraph).
    void Reset() override;
    // The clamps of a loaded object: colour space 0 or 1, "targetPixelDensity" 30 to 1000,
    // six stack-trace types (added entries 1), "xboxOnePresentImmediateThreshold" at most 100.
    void CheckConsistency() override;
    // The default cursor when the mode has bit 1 or 2 (a load from a file) and a graphics
    // device exists; then the six stack-trace types, whatever the mode.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The flag of orientations 0 to 3; any other logs "orientation out of range" and answers
    // false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    // Stores the flag of orientations 0 to 3 (any other logs "orientation out of range,
    // ignoring"); then, when all four are off under auto-rotation, logs "all orientations are
    // disabled for auto-rotation. Enabling Portrait" and enables portrait.
    void SetAutorotationAllowed(int32_t orientation, bool allowed);
    // Whether a screen of that size has an allowed aspect ratio: 4:3, 5:4, 16:10 and 16:9
    // match within 0.05, a size of 0 or a ratio near none follows "Others".
    bool IsAspectRatioEnabled(int32_t width, int32_t height) const;
    // Hands "defaultCursor" (null when it cannot be found) and "cursorHotspot" to the
    // display services.
    void ApplyDefaultCursor() const;
    // 0 (CaptureDisplay) warns and stores 1.
    void SetMacFullscreenMode(MacFullscreenMode mode);
    int32_t GetColorSpace() const { return m_ActiveColorSpace; }
    void SetColorSpace(int32_t colorSpace) { m_ActiveColorSpace = colorSpace; }
    bool GetMTRendering() const { return m_MTRendering; }
    void SetMTRendering(bool enabled) { m_MTRendering = enabled; }
    // Log types 0 to 5 (the caller keeps the index in range); an entry the list lacks reads
    // as 1.
    int32_t GetStackTraceType(int logType) const;
    // Hands the value to the log's stack-trace table, then stores it.
    void SetStackTraceType(int logType, int32_t value);
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    void SetSubmitAnalytics(bool enabled);
    void SetWiiUTVResolution(int32_t resolution) { wiiUTVResolution = resolution; }

    const String& GetBundleVersion() const { return bundleVersion; }
    const String& GetCompanyName() const { return companyName; }
    const String& GetProductName() const { return productName; }

    // Registers the old field names; run by the type registry before the managers are read.
    static void InitializeClass();
    // Applies the default cursor of the loaded settings; run once the graphics device exists.
    static void PostInitializeClass();

    // ---- Stored fields, in stored order.
    GUID productGUID;
    bool AndroidProfiler;
    bool AndroidFilterTouchesWhenObscured;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    String companyName;
    String productName;
    ObjectIDReference defaultCursor; // a Texture2D
    Vector2f cursorHotspot;
    SplashScreenSettings m_SplashScreen;
    ObjectIDReference m_HolographicTrackingLossScreen; // a Texture2D
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    // Read, never described or written: a file this build wrote reads it as false.
    bool mobileMTRenderingBaked;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t tizenShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool preserveFramebufferAlpha;
    bool disableDepthAndStencilBuffers;
    int32_t androidBlitType;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool macRetinaSupport;
    bool runInBackground;
    bool captureSingleScreen;
    bool muteOtherAudioSources;
    bool prepareIOSForRecording;        // "Prepare IOS For Recording"
    bool forceIOSSpeakersWhenRecording; // "Force IOS Speakers When Recording"
    int32_t deferSystemGesturesMode;
    bool hideHomeButton;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    // A stored byte nothing reads, kept so that a write puts it back.
    uint8_t reservedByte;
    String macAppStoreCategory;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t graphicsJobMode;
    int32_t macFullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool metalFramebufferOnly;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    int32_t xboxOneResolution;
    int32_t xboxOneSResolution;
    int32_t xboxOneXResolution;
    int32_t xboxOneMonoLoggingLevel;
    int32_t xboxOneLoggingLevel;
    bool xboxOneDisableEsram;
    uint32_t xboxOnePresentImmediateThreshold;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    String bundleVersion;
    dynamic_array<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource;
    bool wsaTransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool xboxOneDisableKinectGpuReservation;
    bool xboxOneEnable7thCore;
    VRSettings vrSettings;
    bool protectGraphicsMemory;
    bool useHDRDisplay;
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t targetPixelDensity;
    int32_t resolutionScalingMode;
    int32_t androidSupportedAspectRatio;
    float androidMaxAspectRatio;
    String cloudProjectId;
    String projectName;
    String organizationId;
    bool cloudEnabled;
    bool enableNativePlatformBackendsForNewInputSystem;
    bool disableOldInputManagerSupport;

    // Not stored; nothing in the player sets it.
    String absoluteURL;

private:
    // The defaults of every field Reset gives one.
    void ResetStoredFields();
};

// The manager in slot 0. GetPlayerSettings logs an error when the slot is empty or holds
// another class, and returns null then; GetPlayerSettingsIfPresent is silent, null until the
// global managers are loaded.
PlayerSettings* GetPlayerSettings();
PlayerSettings* GetPlayerSettingsIfPresent();
// "m_ActiveColorSpace" of the loaded settings, kColorSpaceUninitialized (-1) without them.
int32_t GetActiveColorSpace();

// Class 129, concrete, with its InitializeClass and PostInitializeClass; registered among the
// Core module's classes. Main thread, before type indices are assigned.
void RegisterClass_PlayerSettings();
} // namespace morix
