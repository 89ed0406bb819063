#pragma once
// What the quality settings push to the subsystems above them, reached through one record
// installed at start-up (see README, "A lower layer calls up"; the Texture class installs it
// with its texture members, the others null until their subsystems fill them): the texture code's
// global mip limit and anisotropic filtering mode, the LOD group registry's bias and maximum
// level, the screen manager's resolution request and the XR device's eye textures.
//
// Without a record, or for a null member, the calls below answer as a player without that
// subsystem: the texture limit and the anisotropic mode are kept here (so that they read
// back), no LOD group registry exists, no screen manager or XR device is told anything.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
struct QualitySettingsServices
{
    // Texture::SetMasterTextureLimit: a limit equal to the current one changes nothing;
    // otherwise it is stored and, with reload, every loaded texture is uploaded again with it.
    void (*SetMasterTextureLimit)(int32_t limit, bool reload) = nullptr;
    int32_t (*GetMasterTextureLimit)() = nullptr;
    // Texture::SetAnisotropicFilteringMode (0 off, 1 per texture, 2 forced on): a mode equal to
    // the current one changes nothing; otherwise the device limits and every sampler follow.
    void (*SetAnisotropicFilteringMode)(int32_t mode) = nullptr;
    int32_t (*GetAnisotropicFilteringMode)() = nullptr;
    // The two fields of the LOD group registry (GetLODGroupRegistry) that LOD selection reads;
    // false, with nothing set, while the registry does not exist.
    bool (*SetLODBias)(float bias) = nullptr;
    bool (*SetMaximumLODLevel)(int32_t level) = nullptr;
    // ScreenManager::ReapplyResolution on the screen manager: the pending resolution (or the
    // current one) is requested again, and applying it reads the current level's vSyncCount
    // and antiAliasing.
    void (*ReapplyResolution)() = nullptr;
    // VRDevice::RequestEyeTextureRebuild, when an XR device interface is registered: the eye
    // textures are made again at the device's next frame with the current antiAliasing.
    void (*RequestEyeTextureRebuild)() = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetQualitySettingsServices(const QualitySettingsServices* services);
const QualitySettingsServices* GetQualitySettingsServices();

// The calls, through the record or answered as described above.
void SetMasterTextureLimit(int32_t limit, bool reload);
int32_t GetMasterTextureLimit();
void SetAnisotropicFilteringMode(int32_t mode);
int32_t GetAnisotropicFilteringMode();
bool SetLODGroupBias(float bias);
bool SetLODGroupMaximumLevel(int32_t level);
void ReapplyScreenResolution();
void RequestEyeTextureRebuild();
} // namespace morix
