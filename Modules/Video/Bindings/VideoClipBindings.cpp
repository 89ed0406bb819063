#include <cstdint>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/VideoClip.h"

namespace morix
{
namespace
{
VideoClip& Clip(MonoObject* self) { return NativeThisOrThrow<VideoClip>(self); }

MonoString* VideoClip_get_originalPath(MonoObject* self) { return NewManagedString(Clip(self).m_OriginalPath.c_str()); }
uint64_t VideoClip_get_frameCount(MonoObject* self) { return Clip(self).m_FrameCount; }
double VideoClip_get_frameRate(MonoObject* self) { return Clip(self).m_FrameRate; }
double VideoClip_get_length(MonoObject* self) { return Clip(self).GetLength(); }
// The proxy size: what the player decodes and presents.
uint32_t VideoClip_get_width(MonoObject* self) { return Clip(self).m_ProxyWidth; }
uint32_t VideoClip_get_height(MonoObject* self) { return Clip(self).m_ProxyHeight; }
uint32_t VideoClip_get_pixelAspectRatioNumerator(MonoObject* self) { return Clip(self).m_PixelAspectRatioNumerator; }
uint32_t VideoClip_get_pixelAspectRatioDenominator(MonoObject* self) { return Clip(self).m_PixelAspectRatioDenominator; }
uint16_t VideoClip_get_audioTrackCount(MonoObject* self) { return Clip(self).GetAudioTrackCount(); }
uint16_t VideoClip_GetAudioChannelCount(MonoObject* self, uint16_t track) { return Clip(self).GetAudioChannelCount(track); }
uint32_t VideoClip_GetAudioSampleRate(MonoObject* self, uint16_t track) { return Clip(self).GetAudioSampleRate(track); }
MonoString* VideoClip_GetAudioLanguage(MonoObject* self, uint16_t track)
{
    const String language = Clip(self).GetAudioLanguage(track);
    return NewManagedString(language.c_str());
}

#define MORIX_VIDEO_CLIP_CALLS(CALL)                                                                                                       \
    CALL("Video.VideoClip", get_originalPath, VideoClip_get_originalPath)                                                                  \
    CALL("Video.VideoClip", get_frameCount, VideoClip_get_frameCount)                                                                      \
    CALL("Video.VideoClip", get_frameRate, VideoClip_get_frameRate)                                                                        \
    CALL("Video.VideoClip", get_length, VideoClip_get_length)                                                                              \
    CALL("Video.VideoClip", get_width, VideoClip_get_width)                                                                                \
    CALL("Video.VideoClip", get_height, VideoClip_get_height)                                                                              \
    CALL("Video.VideoClip", get_pixelAspectRatioNumerator, VideoClip_get_pixelAspectRatioNumerator)                                        \
    CALL("Video.VideoClip", get_pixelAspectRatioDenominator, VideoClip_get_pixelAspectRatioDenominator)                                    \
    CALL("Video.VideoClip", get_audioTrackCount, VideoClip_get_audioTrackCount)                                                            \
    CALL("Video.VideoClip", INTERNAL_CALL_GetAudioChannelCount, VideoClip_GetAudioChannelCount)                                            \
    CALL("Video.VideoClip", INTERNAL_CALL_GetAudioSampleRate, VideoClip_GetAudioSampleRate)                                                \
    CALL("Video.VideoClip", GetAudioLanguage, VideoClip_GetAudioLanguage)
MORIX_DEFINE_BINDING_TABLES(kVideoClip, MORIX_VIDEO_CLIP_CALLS)
static_assert(sizeof(kVideoClipNames) / sizeof(kVideoClipNames[0]) == 12 + 1, "the clip has 12 internal calls");
} // namespace

const char* const* GetVideoClipBindingNames() { return kVideoClipNames; }
void RegisterVideoClipBindings() { RegisterInternalCallTable(kVideoClipNames, kVideoClipFunctions); }
} // namespace morix
