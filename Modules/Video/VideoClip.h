#pragma once
// VideoClip (class 329): the asset of one imported video. The encoded video lies in a resource
// file beside the serialized data ("m_ExternalResources": path, offset and size); the clip
// records it with what the importer found out: picture size, pixel aspect ratio, frame rate and
// count, format code, split alpha and one entry per audio track in three parallel arrays. The
// player hands the description to the playback service, which reads the byte range itself.
//
// Stored form (every transfer kind, one routine), after NamedObject's "m_Name":
//   "m_OriginalPath" string; "m_ProxyWidth", "m_ProxyHeight", "Width", "Height",
//   "m_PixelAspecRatioNum", "m_PixelAspecRatioDen" (unsigned int, the names spelled so);
//   "m_FrameRate" double and "m_FrameCount" UInt64 with no alignment before them; "m_Format" int;
//   "m_AudioChannelCount" (UInt16), "m_AudioSampleRate" (unsigned int), "m_AudioLanguage"
//   (string) vectors, each aligned after the array and again after the field; these carry meta
//   flag 1. Then "m_ExternalResources" (StreamedResource) and "m_HasSplitAlpha" bool, unflagged.
//
// The track count is the length of "m_AudioChannelCount"; the other two arrays are read with
// the same index, a missing entry reading as 0 or "".
//
// Main thread, or the loading thread while it is read.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/StreamedResource.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
class VideoClip final : public NamedObject
{
public:
    static constexpr int32_t kDefaultFormat = 6;

    explicit VideoClip(MemoryLabel label);
    ~VideoClip() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint16_t GetAudioTrackCount() const { return static_cast<uint16_t>(m_AudioChannelCount.size()); }
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    String GetAudioLanguage(uint16_t track) const;
    // Frame count over frame rate; 0 for a rate of 0 or below.
    double GetLength() const;

    String m_OriginalPath;
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_PixelAspectRatioNumerator = 1;
    uint32_t m_PixelAspectRatioDenominator = 1;
    double m_FrameRate = 0.0;
    uint64_t m_FrameCount = 0;
    int32_t m_Format = kDefaultFormat;
    dynamic_array<uint16_t> m_AudioChannelCount;
    dynamic_array<uint32_t> m_AudioSampleRate;
    dynamic_array<String> m_AudioLanguage;
    StreamedResource m_ExternalResources;
    bool m_HasSplitAlpha = false;
};

// The class's factory: a clip under the caller's label, 16-byte aligned.
Object* CreateVideoClip(MemoryLabel label, CreationMode creationMode);

void RegisterClass_VideoClip();
} // namespace morix
