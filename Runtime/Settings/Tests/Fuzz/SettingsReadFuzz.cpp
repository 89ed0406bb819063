// The binary reads of the build settings, the player settings and the player settings'
// splash-screen group over hostile bytes. The first byte picks the reader (bits 0-1: build
// settings, player settings, splash group; bit 2: the byte-swapping form); the rest is the
// stored data. Every count and length must be bounded by the bytes there are, the read must
// end inside them, and a stored version older than the minimum is recorded rather than
// ending the process, so the read goes on past it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/Settings/Tests/Fixtures/SplashScreenGroup.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

// Each unknown class ID of a read leaves a placeholder type record for the process's life:
// inputs are kept small so that the records of a long run stay few.
constexpr size_t kMaxInputSize = 2048;

void RecordIncompatibleVersion() {}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckStrings(const dynamic_array<String>& list, size_t size)
{
    Check(list.size() * 4 <= size);
    for (const String& text : list)
        Check(text.length() <= size);
}

template<class Read>
void ReadBuildSettings(const dynamic_array<uint8_t>& bytes)
{
    BuildSettings* settings = static_cast<BuildSettings*>(ProduceObject(
        BuildSettings::GetStaticTypeRecord(), BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    const size_t size = bytes.size();
    Check(test::ReadObjectBytes<Read>(bytes, *settings) <= size + 3);
    settings->AwakeFromLoad(kAwakeModeLoadedFromFile);
    for (const dynamic_array<String>* list :
         {&settings->scenes, &settings->preloadedPlugins, &settings->enabledVRDevices, &settings->buildTags})
        CheckStrings(*list, size);
    Check(settings->levelFileNames.size() == settings->scenes.size());
    Check(settings->m_Version.length() <= size && settings->m_AuthToken.length() <= size);
    Check(settings->runtimeClassHashes.size() * 20 <= size);
    Check(settings->scriptHashes.size() * 32 <= size);
    Check(settings->m_GraphicsAPIs.size() * 4 <= size);
    for (const RuntimeClassHash& entry : settings->runtimeClassHashes)
        settings->GetRuntimeClassHash(entry.type);
    for (const ScriptHash& entry : settings->scriptHashes)
        settings->GetScriptHash(entry.key);
    Object::Delete(settings);
}

void CheckSplash(const SplashScreenSettings& splash, size_t size) { Check(splash.m_SplashScreenLogos.size() * 16 <= size); }

template<class Read>
void ReadPlayerSettings(const dynamic_array<uint8_t>& bytes)
{
    PlayerSettings* settings = static_cast<PlayerSettings*>(ProduceObject(
        PlayerSettings::GetStaticTypeRecord(), PlayerSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    const size_t size = bytes.size();
    Check(test::ReadObjectBytes<Read>(bytes, *settings) <= size + 3);
    Check(settings->macFullscreenMode != 0);
    Check(settings->m_StackTraceTypes.size() * 4 <= size);
    Check(settings->m_ColorGamuts.size() * 4 <= size);
    Check(settings->preloadedAssets.size() * 12 <= size);
    for (const String* text : {&settings->companyName, &settings->productName, &settings->macAppStoreCategory, &settings->bundleVersion,
                               &settings->cloudProjectId, &settings->projectName, &settings->organizationId})
        Check(text->length() <= size);
    CheckSplash(settings->m_SplashScreen, size);
    // What the awake reads of the stack-trace list before any consistency check made it six long.
    for (int logType = 0; logType < kPlayerSettingsStackTraceTypeCount; ++logType)
        settings->GetStackTraceType(logType);
    settings->CheckConsistency();
    Check(settings->m_StackTraceTypes.size() == 6);
    settings->IsAspectRatioEnabled(settings->defaultScreenWidth, settings->defaultScreenHeight);
    Object::Delete(settings);
}

template<class Read>
void ReadSplash(const dynamic_array<uint8_t>& bytes)
{
    test::SplashScreenGroup holder;
    MemoryStreamCacheReader cache(bytes);
    Read transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    holder.Transfer(transfer);
    Check(transfer.GetCacheReader().EndReading() <= bytes.size() + 3);
    CheckSplash(holder.splash, bytes.size());
}

template<class Read>
void ReadSelected(int reader, const dynamic_array<uint8_t>& bytes)
{
    switch (reader)
    {
        case 0: ReadBuildSettings<Read>(bytes); break;
        case 1: ReadPlayerSettings<Read>(bytes); break;
        default: ReadSplash<Read>(bytes); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSettingsLayer);
    morix::SetIncompatibleBuildSettingsExit(&RecordIncompatibleVersion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const int reader = data[0] & 3;
    const bool swapped = (data[0] & 4) != 0;
    const dynamic_array<uint8_t> bytes(data + 1, data + size, kMemTempAlloc);
    if (swapped)
        ReadSelected<SwappedBinaryReadTransfer>(reader, bytes);
    else
        ReadSelected<BinaryReadTransfer>(reader, bytes);
    return 0;
}
