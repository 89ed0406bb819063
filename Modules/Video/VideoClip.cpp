/*
 * Moves a clip's fields through the serializer, creates and registers the class, and answers
 * length and per-track audio queries from the loaded fields. One Transfer routine serves every
 * transfer kind, so the order of its calls is the stored layout. The audio getters read three
 * separate arrays that may differ in length, so each checks the bounds of the array it reads.
 */
#include "Modules/Video/VideoClip.h"

#include <new>
#include <type_traits>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(VideoClip);

// The string and the three arrays get the clip's own label; the remaining fields rely on their
// initialisers in the class.
VideoClip::VideoClip(MemoryLabel label)
    : NamedObject(label)
    , m_OriginalPath(label)
    , m_AudioChannelCount(label)
    , m_AudioSampleRate(label)
    , m_AudioLanguage(label)
{
}

VideoClip::~VideoClip() = default;

template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The clip holds no object references: the remap visits only the name's part.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_OriginalPath, "m_OriginalPath", kMetaFlagHiddenPart);
        transfer.Transfer(m_ProxyWidth, "m_ProxyWidth", kMetaFlagHiddenPart);
        transfer.Transfer(m_ProxyHeight, "m_ProxyHeight", kMetaFlagHiddenPart);
        transfer.Transfer(m_Width, "Width", kMetaFlagHiddenPart);
        transfer.Transfer(m_Height, "Height", kMetaFlagHiddenPart);
        // The stored name differs from the member's, here and for the denominator. It belongs to
        // the stored form, so correcting its spelling would change that form.
        transfer.Transfer(m_PixelAspectRatioNumerator, "m_PixelAspecRatioNum", kMetaFlagHiddenPart);
        transfer.Transfer(m_PixelAspectRatioDenominator, "m_PixelAspecRatioDen", kMetaFlagHiddenPart);
        transfer.Transfer(m_FrameRate, "m_FrameRate", kMetaFlagHiddenPart);
        transfer.Transfer(m_FrameCount, "m_FrameCount", kMetaFlagHiddenPart);
        transfer.Transfer(m_Format, "m_Format", kMetaFlagHiddenPart);
        transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount", kMetaFlagHiddenPart);
        // With two-byte entries an odd track count ends off a four-byte boundary: 3 tracks take 6
        // bytes. The call is part of the layout, for reads and writes alike.
        transfer.Align();
        transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(m_AudioLanguage, "m_AudioLanguage", kMetaFlagHiddenPart);
        transfer.Align();
        transfer.Transfer(m_ExternalResources, "m_ExternalResources");
        transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(VideoClip);

// With 2 entries, track 2 and above give 0; a clip without audio gives 0 for every track.
uint16_t VideoClip::GetAudioChannelCount(uint16_t track) const
{
    return track < m_AudioChannelCount.size() ? m_AudioChannelCount[track] : 0;
}

// Tests its own array, not the channel counts: with 2 channel entries and 1 rate, track 1 has
// channels but a rate of 0.
uint32_t VideoClip::GetAudioSampleRate(uint16_t track) const { return track < m_AudioSampleRate.size() ? m_AudioSampleRate[track] : 0; }

String VideoClip::GetAudioLanguage(uint16_t track) const { return track < m_AudioLanguage.size() ? m_AudioLanguage[track] : String(); }

// 300 frames at 25 per second give 12 seconds. A NaN rate fails the comparison too and gives 0.
double VideoClip::GetLength() const { return m_FrameRate > 0.0 ? static_cast<double>(m_FrameCount) / m_FrameRate : 0.0; }

Object* CreateVideoClip(MemoryLabel label, CreationMode creationMode)
{
    (void)creationMode;
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(VideoClip), 16);
    // A failed allocation returns null, so the constructor never runs on a null address.
    return memory != nullptr ? new (memory) VideoClip(label) : nullptr;
}

void RegisterClass_VideoClip()
{
    RegisterClass<VideoClip>(
        {.className = "VideoClip", .module = "Video", .classID = 329, .base = &NamedObject::s_TypeRecord, .factory = &CreateVideoClip});
}
MORIX_REGISTER_MODULE_CLASS(Video, VideoClip);
} // namespace morix
