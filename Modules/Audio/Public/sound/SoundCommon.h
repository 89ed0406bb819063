#pragma once
// What the sound layer's files share: the user-data record handed to the sound engine, its
// tags, the main-thread check and the report of a failed sound-engine call.
//
// Threads: the tags are computed once under thread-safe static initialisation; the check and
// the report may run on any thread (they only log).

#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
// What a sound or a channel carries as its engine user data: readers accept the object only
// when the tag is the one of the type they expect and the object is not null.
struct SoundUserDataRecord
{
    uint32_t tag = 0;
    void* object = nullptr;
    const char* text = nullptr;
};

// The type texts and their CRC-32s, computed on first use.
extern const char kSoundInstanceUserDataText[];
extern const char kSoundChannelUserDataText[];
uint32_t SoundInstanceUserDataTag();
uint32_t SoundChannelUserDataTag();

enum SoundSignature : int32_t
{
#define MORIX_SOUND_SIGNATURE(name, text) kSoundSignature##name,
#include "Modules/Audio/Public/sound/SoundSignatures.inc"
#undef MORIX_SOUND_SIGNATURE
    kSoundSignatureCount
};
const char* GetSoundSignatureText(SoundSignature signature);

// Logs "Function %s may only be called from main thread!" off the main thread; the caller
// goes on either way.
void SoundCheckMainThread(SoundSignature signature);

// Logs "%s(%d) : Error executing %s (%s)" as an error without object when result is not 0;
// returns result.
FMOD_RESULT ReportSoundFMODError(FMOD_RESULT result, const char* file, int line, const char* callText);

inline constexpr char kSoundManagerReportFile[] = "Modules/Audio/Public/sound/SoundManager";
inline constexpr char kSoundChannelReportFile[] = "Modules/Audio/Public/sound/SoundChannel";

struct AudioEffectDefinition;
class SoundManager;

// What the sound layer reads of the audio manager that runs it, asked at each use: the sound
// engine's system, the layer's manager the audio manager made, and the ambisonic decoder the
// project's settings name (null for none). Every audio manager installs it as it is made (the
// same entries each time); before that the layer has no system, manager or decoder.
struct SoundLayerHost
{
    FMOD::System* (*getSystem)() = nullptr;
    SoundManager* (*getSoundManager)() = nullptr;
    const AudioEffectDefinition* (*findAmbisonicDecoder)(int32_t kindFlags) = nullptr;
};
void SetSoundLayerHost(const SoundLayerHost& host);
FMOD::System* GetSoundLayerSystem();
SoundManager* GetSoundLayerManager();
const AudioEffectDefinition* FindSoundLayerAmbisonicDecoder(int32_t kindFlags);

// A node of the sound layer's lists: the links and the object it stands for.
template<class T>
struct SoundListNode : IntrusiveListLinks<SoundListNode<T>>
{
    T* owner = nullptr;
};
template<class T>
using SoundList = IntrusiveList<SoundListNode<T>>;
} // namespace morix

#define MORIX_SOUND_MANAGER_CHECK(call, text) ::morix::ReportSoundFMODError((call), ::morix::kSoundManagerReportFile, __LINE__, (text))
#define MORIX_SOUND_CHANNEL_CHECK(call, text) ::morix::ReportSoundFMODError((call), ::morix::kSoundChannelReportFile, __LINE__, (text))
