// The clip's binary read over hostile bytes: stored counts must be bounded by the bytes there
// are, the read must end inside them (plus the final padding), and the clip's queries must
// answer for every track index the arrays name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Video/VideoClip.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void InitializeLayers(int argc, const char* const* argv) { InitializeMonoLayer(argc, argv); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    auto* clip = static_cast<VideoClip*>(
        ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    Check(clip != nullptr);
    Check(test::ReadObjectBytes(bytes, *clip) <= size + 3);
    Check(clip->m_AudioChannelCount.size() * 2 <= size);
    Check(clip->m_AudioSampleRate.size() * 4 <= size);
    Check(clip->m_AudioLanguage.size() * 4 <= size);
    for (uint32_t track = 0; track <= clip->GetAudioTrackCount(); ++track)
    {
        const uint16_t index = static_cast<uint16_t>(track);
        (void)clip->GetAudioChannelCount(index);
        (void)clip->GetAudioSampleRate(index);
        Check(clip->GetAudioLanguage(index).length() <= size);
    }
    (void)clip->GetLength();
    Object::Delete(clip);
    return 0;
}
