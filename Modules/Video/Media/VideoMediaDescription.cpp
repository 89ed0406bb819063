/*
 * Stores a clip's picture, timing, alpha and audio track properties, and copies them between
 * records. CopyFrom moves everything through the virtual getters and setters, so it works between
 * variants, and both Clone methods rely on it after allocating their own type. Setting the size
 * also resets the crop, and the track count must be set before any track's values, so the order of
 * calls matters. Track accessors check the index against the current count.
 */
#include "Modules/Video/Media/VideoMediaDescription.h"

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
VideoMediaDescription::VideoMediaDescription() = default;

VideoMediaDescription::~VideoMediaDescription() = default;

// The media kind has no setter and is fixed by the class, so copying from a WebM record into a
// general one leaves the target general.
void VideoMediaDescription::CopyFrom(const VideoMediaDescription& other)
{
    SetSettingA(other.GetSettingA());
    uint32_t width = 0, height = 0;
    other.GetSize(width, height);
    SetSize(width, height);
    int32_t x = 0, y = 0, cropWidth = 0, cropHeight = 0;
    other.GetCropRect(x, y, cropWidth, cropHeight);
    // The crop must be copied after the size, because SetSize overwrites it with the full picture.
    // Reversed, a source crop of (10, 10, 100, 100) in a 640 x 480 picture would end up as (0, 0,
    // 640, 480).
    SetCropRect(x, y, cropWidth, cropHeight);
    int32_t numerator = 1, denominator = 1;
    other.GetPixelAspect(numerator, denominator);
    SetPixelAspect(numerator, denominator);
    // The rate passes through a float, but the setter only ever stores widened floats, so the copy
    // loses nothing.
    SetFrameRate(other.GetFrameRate());
    SetSettingB(other.GetSettingB());
    SetFrameCount(other.GetFrameCount());
    SetAlphaLayout(other.GetAlphaLayout());
    SetSplitAlpha(other.GetSplitAlpha());
    SetSettingC(other.GetSettingC());
    SetSettingD(other.GetSettingD());
    const uint16_t tracks = other.GetAudioTrackCount();
    // The entries must exist before the loop, since the per-track setters ignore an index at or
    // past the count. A target with more tracks than the source loses the extra ones here.
    SetAudioTrackCount(tracks);
    for (uint16_t track = 0; track < tracks; ++track)
    {
        SetAudioChannelCount(track, other.GetAudioChannelCount(track));
        SetAudioSampleRate(track, other.GetAudioSampleRate(track));
        SetAudioLanguage(track, other.GetAudioLanguage(track));
    }
}

// The caller owns the result, which is null when the allocation fails.
VideoMediaDescription* VideoMediaDescription::Clone(MemoryLabel label) const
{
    VideoMediaDescription* copy = MORIX_NEW(VideoMediaDescription, label);
    if (copy != nullptr)
        copy->CopyFrom(*this);
    return copy;
}

// The override is needed because the allocation names a concrete type; the inherited version would
// return a record that reports the general kind.
VideoMediaDescription* VideoMediaDescriptionWebM::Clone(MemoryLabel label) const
{
    VideoMediaDescription* copy = MORIX_NEW(VideoMediaDescriptionWebM, label);
    if (copy != nullptr)
        copy->CopyFrom(*this);
    return copy;
}

void VideoMediaDescription::GetSize(uint32_t& width, uint32_t& height) const
{
    width = m_Width;
    height = m_Height;
}

// A caller that wants a narrower crop must set it after the size, not before.
void VideoMediaDescription::SetSize(uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
    SetCropRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

void VideoMediaDescription::GetCropRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = m_CropX;
    y = m_CropY;
    width = m_CropWidth;
    height = m_CropHeight;
}

void VideoMediaDescription::SetCropRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_CropX = x;
    m_CropY = y;
    m_CropWidth = width;
    m_CropHeight = height;
}

void VideoMediaDescription::GetPixelAspect(int32_t& numerator, int32_t& denominator) const
{
    numerator = m_PixelAspectNumerator;
    denominator = m_PixelAspectDenominator;
}

void VideoMediaDescription::SetPixelAspect(int32_t numerator, int32_t denominator)
{
    m_PixelAspectNumerator = numerator;
    m_PixelAspectDenominator = denominator;
}

void VideoMediaDescription::SetAudioTrackCount(uint16_t count)
{
    // resize destroys the dropped entries (their languages) and value-initialises new ones.
    m_AudioTracks.resize(count);
}

void VideoMediaDescription::SetAudioChannelCount(uint16_t track, uint16_t channels)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].channelCount = channels;
}

uint16_t VideoMediaDescription::GetAudioChannelCount(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].channelCount : 0;
}

void VideoMediaDescription::SetAudioSampleRate(uint16_t track, uint32_t rate)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].sampleRate = rate;
}

uint32_t VideoMediaDescription::GetAudioSampleRate(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].sampleRate : 0;
}

void VideoMediaDescription::SetAudioLanguage(uint16_t track, const String& language)
{
    if (track < m_AudioTracks.size())
        m_AudioTracks[track].language.AssignChars(language.c_str(), language.length());
}

// The language is returned by value, so the caller's string stays valid when the tracks are later
// resized.
String VideoMediaDescription::GetAudioLanguage(uint16_t track) const
{
    return track < m_AudioTracks.size() ? m_AudioTracks[track].language : String(kMemString);
}
} // namespace morix
