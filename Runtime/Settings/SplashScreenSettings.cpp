/*
 * Gives the splash-screen fields their defaults and moves them through a transfer. The order of
 * the calls in Transfer, the alignment steps included, is the stored layout, so moving one changes
 * how existing data is read. A new stored field needs a line in both Reset and Transfer.
 */
#include "Runtime/Settings/SplashScreenSettings.h"

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
// The version of PlayerSettings from which the new background colour is the default.
constexpr int kLastVersionWithOldSplashColor = 12;
} // namespace

// The owner is only kept, not used here, and may be null when the group stands alone.
SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner) : m_SplashScreenLogos(kMemDynamicArray), m_Owner(owner) {}

void SplashScreenSettings::Reset()
{
    m_ShowMorixSplashScreen = true;
    m_ShowMorixSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    // The unit rectangle covers the whole image, where the constructor's zero rectangle covers
    // none of it.
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = ObjectIDReference();
    m_SplashScreenBackgroundPortrait = ObjectIDReference();
    m_SplashScreenBackgroundColor = kSplashScreenBackgroundColor;
    m_VirtualRealitySplashScreen = ObjectIDReference();
}

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor", kMetaFlagVectorField);
    // Must follow the read of the colour, which it compares. Version 12 data holding the old
    // default comes out with the new one, while version 13 data with the same colour keeps it.
    // Only the transfer kinds that read by type tree compile this step.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // The stored node being read is PlayerSettings' own: the group has no node of its own.
        if (transfer.IsStoredVersionAtMost(kLastVersionWithOldSplashColor) &&
            m_SplashScreenBackgroundColor == kOldSplashScreenBackgroundColor)
            m_SplashScreenBackgroundColor = kSplashScreenBackgroundColor;
    }
    transfer.Transfer(m_ShowMorixSplashScreen, "m_ShowMorixSplashScreen");
    transfer.Transfer(m_ShowMorixSplashLogo, "m_ShowMorixSplashLogo");
    // The two booleans can leave the stream unaligned; reading and writing must both pad here, or
    // the opacity and the fields after it would come from the wrong offset.
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    // ObjectIDReference does not say which class it refers to, so the stored type name is given by
    // hand.
    transfer.TransferWithTypeString(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait", "PPtr<Texture2D>");
    transfer.TransferWithTypeString(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>");
}

// The template's body is visible only in this source file; users elsewhere link against the
// instances made here.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(SplashScreenSettings);
} // namespace morix
