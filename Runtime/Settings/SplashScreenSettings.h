#pragma once
// SplashScreenSettings: the group of player settings that describes the splash screen shown
// while the first scene loads (the engine's screen and logo, the background colour and
// images, the logos with their display times, the animation, drawing, zoom and aspect
// values, and the image shown in VR). It is embedded in PlayerSettings and stored inline
// among its fields: PlayerSettings::Transfer runs SplashScreenSettings::Transfer between
// "cursorHotspot" and "m_HolographicTrackingLossScreen".
//
// The constructor gives an empty logo list, null images and zero rectangles; Reset (run by
// PlayerSettings::Reset) gives every field its default. A tolerant read of data stored by
// version 12 or lower of PlayerSettings replaces the old default background colour
// (34, 44, 54, 255)/255, compared exactly, by the current one (35, 31, 32, 255)/255.
//
// Threads: those of the owning PlayerSettings (filled on the main thread while it loads).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Runtime/Settings/ObjectIDReference.h"

namespace morix
{
class PlayerSettings;

// (35, 31, 32, 255)/255.
constexpr ColorRGBA kSplashScreenBackgroundColor(0.13725491f, 0.12156863f, 0.1254902f, 1.0f);
// The default of version 12 and earlier, (34, 44, 54, 255)/255.
constexpr ColorRGBA kOldSplashScreenBackgroundColor(0.13333334f, 0.17254902f, 0.21176471f, 1.0f);

struct SplashScreenLogo
{
    ObjectIDReference logo; // a Sprite
    float duration = 0.0f;

    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "SplashScreenLogo"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(logo, "logo", "PPtr<Sprite>");
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

class SplashScreenSettings
{
public:
    explicit SplashScreenSettings(PlayerSettings* owner);

    void Reset();
    // The fields in stored order through the caller's transfer kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PlayerSettings* GetOwner() const { return m_Owner; }

    bool m_ShowMorixSplashScreen = false;
    bool m_ShowMorixSplashLogo = false;
    // The meanings of the three enumerations' values belong to the splash screen.
    int32_t m_SplashScreenLogoStyle = 0;
    int32_t m_SplashScreenAnimation = 0;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 0.0f;
    float m_SplashScreenLogoAnimationZoom = 0.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    float m_SplashScreenBackgroundPortraitAspect = 0.0f;
    float m_SplashScreenOverlayOpacity = 0.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    ObjectIDReference m_SplashScreenBackgroundLandscape; // a Texture2D
    ObjectIDReference m_SplashScreenBackgroundPortrait;  // a Texture2D
    ColorRGBA m_SplashScreenBackgroundColor;
    ObjectIDReference m_VirtualRealitySplashScreen; // a Texture2D

private:
    PlayerSettings* m_Owner;
};
} // namespace morix
