// An audio source read from hostile bytes: the first byte chooses the binary read of the current
// layout, or the type-tree read against the stored tree of version 4 or of version 1 (whose
// levels become a rolloff curve); then the consistency check runs and every curve is sampled.
// Nothing may read outside the input, and the settings end within their limits.

#include <cmath>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

// The oldest stored layout: a clip, play-on-awake, volume, pitch, the three levels and loop.
struct Version1Layout
{
    AudioSource fields{kMemAudio};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        fields.Behaviour::Transfer(transfer);
        PPtr<AudioClip> clip;
        bool flag = false;
        float number = 0.0f;
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(flag, "m_PlayOnAwake");
        for (const char* name : {"m_Volume", "m_Pitch", "m_MinVolume", "m_MaxVolume", "m_RolloffFactor"})
            transfer.Transfer(number, name);
        transfer.Transfer(flag, "Loop");
    }
};

const TypeTree& CurrentTree()
{
    static const TypeTree* tree = [] {
        auto* made = new TypeTree();
        AudioSource source(kMemAudio);
        test::BuildObjectTypeTree(source, *made);
        return made;
    }();
    return *tree;
}

const TypeTree& Version1Tree()
{
    static const TypeTree* tree = [] {
        auto* made = new TypeTree();
        Version1Layout layout;
        TypeTreeBuildTransfer build(*made);
        build.TransferWithTypeString(layout, "Base", "AudioSource");
        return made;
    }();
    return *tree;
}

bool Within(float value, float minimum, float maximum) { return std::isnan(value) || (value >= minimum && value <= maximum); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeMonoLayer);
    CurrentTree();
    Version1Tree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    AudioSource source(kMemAudio);
    // The source lives on this stack: a game object reference in the bytes must not link it
    // into a live game object, so the read leaves component links out.
    switch (data[0] % 3)
    {
        case 0: test::ReadObjectBytes(bytes, source, kTransferOptionNoComponentLinks); break;
        case 1: test::ReadObjectWithStoredTree(CurrentTree(), bytes, source, kTransferOptionNoComponentLinks); break;
        default: test::ReadObjectWithStoredTree(Version1Tree(), bytes, source, kTransferOptionNoComponentLinks); break;
    }
    source.CheckConsistency();
    if (!Within(source.GetVolume(), 0.0f, 1.0f) || source.GetPriority() < 0 || source.GetPriority() > 256 ||
        !Within(source.GetDopplerLevel(), 0.0f, 5.0f) || !Within(source.GetPitch(), -3.0f, 3.0f))
        std::abort();
    if (source.GetCurve(kAudioSourceCurveCustomRolloff).GetKeyCount() == 0)
        std::abort();
    for (AudioSourceCurveType type :
         {kAudioSourceCurveCustomRolloff, kAudioSourceCurveSpatialBlend, kAudioSourceCurveReverbZoneMix, kAudioSourceCurveSpread})
    {
        AnimationCurve* copy = source.GetCustomCurve(type);
        for (float at : {0.0f, 0.5f, 1.0f})
            (void)copy->Evaluate(at);
        MORIX_DELETE(copy, kMemAudio);
    }
    return 0;
}
