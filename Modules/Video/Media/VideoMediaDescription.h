#pragma once
// What a media source found in a clip (picture size, crop, pixel aspect, frame rate and count,
// alpha layout, audio tracks), and what the caller of an open asks for (alpha layout, split
// alpha). Every media source embeds one; the playback builds one for each open and reads the
// source's afterwards. The record is polymorphic so that a source reports its media kind and
// clones into its own variant.
//
// Defaults: size 0 x 0, crop (-1, -1, -1, -1), aspect 1:1, rate 0, frame count 0, alpha layout
// 0, split alpha 1, no tracks. Settings A to D are carried and copied, never interpreted (A and B
// 0, C 1, D 2). The frame rate is set and read in single precision, stored as a double.
// Alpha layouts 1 and 3 carry alpha.
//
// One thread at a time.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct VideoMediaAudioTrackInfo
{
    uint16_t channelCount = 0;
    uint32_t sampleRate = 0;
    String language{kMemString};
};

enum VideoMediaKind : int32_t
{
    kVideoMediaKindWebM = 4,
    kVideoMediaKindGeneral = 6,
};

class VideoMediaDescription
{
public:
    VideoMediaDescription();
    virtual ~VideoMediaDescription();
    VideoMediaDescription(const VideoMediaDescription&) = delete;
    VideoMediaDescription& operator=(const VideoMediaDescription&) = delete;

    // Every field through the other's getters; the media kind stays this record's own.
    virtual void CopyFrom(const VideoMediaDescription& other);
    // A new description of this variant, allocated under the label, holding a copy.
    virtual VideoMediaDescription* Clone(MemoryLabel label) const;

    virtual int32_t GetSettingA() const { return m_SettingA; }
    virtual void SetSettingA(int32_t value) { m_SettingA = value; }
    virtual void GetSize(uint32_t& width, uint32_t& height) const;
    // Also sets the crop rectangle to (0, 0, width, height).
    virtual void SetSize(uint32_t width, uint32_t height);
    virtual void GetCropRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    virtual void SetCropRect(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void GetPixelAspect(int32_t& numerator, int32_t& denominator) const;
    virtual void SetPixelAspect(int32_t numerator, int32_t denominator);
    virtual float GetFrameRate() const { return static_cast<float>(m_FrameRate); }
    virtual void SetFrameRate(float rate) { m_FrameRate = static_cast<double>(rate); }
    virtual VideoMediaKind GetMediaKind() const { return kVideoMediaKindGeneral; }
    virtual int32_t GetSettingB() const { return m_SettingB; }
    virtual void SetSettingB(int32_t value) { m_SettingB = value; }
    virtual int64_t GetFrameCount() const { return m_FrameCount; }
    virtual void SetFrameCount(int64_t count) { m_FrameCount = count; }
    virtual int32_t GetAlphaLayout() const { return m_AlphaLayout; }
    virtual void SetAlphaLayout(int32_t layout) { m_AlphaLayout = layout; }
    virtual void SetSplitAlpha(int32_t split) { m_SplitAlpha = split; }
    virtual int32_t GetSplitAlpha() const { return m_SplitAlpha; }
    virtual int32_t GetSettingC() const { return m_SettingC; }
    virtual void SetSettingC(int32_t value) { m_SettingC = value; }
    virtual int32_t GetSettingD() const { return m_SettingD; }
    virtual void SetSettingD(int32_t value) { m_SettingD = value; }
    // Grows with zeroed tracks or shrinks, freeing the dropped tracks' languages.
    virtual void SetAudioTrackCount(uint16_t count);
    virtual uint16_t GetAudioTrackCount() const { return static_cast<uint16_t>(m_AudioTracks.size()); }
    // The per-track setters ignore a track at or past the count; the getters then answer 0 or
    // an empty string (label "String").
    virtual void SetAudioChannelCount(uint16_t track, uint16_t channels);
    virtual uint16_t GetAudioChannelCount(uint16_t track) const;
    virtual void SetAudioSampleRate(uint16_t track, uint32_t rate);
    virtual uint32_t GetAudioSampleRate(uint16_t track) const;
    virtual void SetAudioLanguage(uint16_t track, const String& language);
    virtual String GetAudioLanguage(uint16_t track) const;

    bool HasAlpha() const { return m_AlphaLayout == 1 || m_AlphaLayout == 3; }

private:
    int32_t m_SettingA = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int32_t m_CropX = -1;
    int32_t m_CropY = -1;
    int32_t m_CropWidth = -1;
    int32_t m_CropHeight = -1;
    int32_t m_PixelAspectNumerator = 1;
    int32_t m_PixelAspectDenominator = 1;
    double m_FrameRate = 0.0;
    int32_t m_SettingB = 0;
    int64_t m_FrameCount = 0;
    int32_t m_AlphaLayout = 0;
    int32_t m_SplitAlpha = 1;
    int32_t m_SettingC = 1;
    int32_t m_SettingD = 2;
    dynamic_array<VideoMediaAudioTrackInfo> m_AudioTracks{kMemVideo};
};

// The WebM source's variant: the same record reporting kind 4 and cloning into its own kind.
class VideoMediaDescriptionWebM final : public VideoMediaDescription
{
public:
    VideoMediaDescription* Clone(MemoryLabel label) const override;
    VideoMediaKind GetMediaKind() const override { return kVideoMediaKindWebM; }
};
} // namespace morix
