// The player's binary read over hostile bytes: the read must end inside them (plus the final
// padding), the four track arrays must hold the stored count whatever the file's arrays held,
// and the consistency check must bring a URL source to at most 64 tracks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Video/VideoPlayer.h"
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
    auto* player = static_cast<VideoPlayer*>(
        ProduceObject(&VideoPlayer::s_TypeRecord, &VideoPlayer::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    Check(player != nullptr);
    Check(test::ReadObjectBytes(bytes, *player) <= size + 3);
    const size_t count = player->m_ControlledAudioTrackCount;
    Check(player->m_EnabledAudioTracks.size() == count && player->m_TargetAudioSources.size() == count);
    Check(player->m_DirectAudioVolumes.size() == count && player->m_DirectAudioMutes.size() == count);
    Check(player->m_Url.length() <= size);
    player->CheckConsistency();
    if (player->m_DataSource == kVideoSourceUrl)
        Check(player->m_ControlledAudioTrackCount <= VideoPlayer::kMaxControlledAudioTracks);
    Check(player->m_DirectAudioMutes.size() == player->m_ControlledAudioTrackCount);
    (void)player->GetFrame();
    // Destroyed as the engine destroys a component: a stored game-object reference the check
    // joined the player to must not keep it listed after it is gone.
    DestroyObjectImmediate(player);
    return 0;
}
