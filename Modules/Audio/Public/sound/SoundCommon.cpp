/*
 * Gives the sound layer its user-data tags, its main-thread check, its error report and its way to
 * the audio manager. The check and the report only log, so callers carry on with their own result.
 * The manager is reached through one stored table of function pointers, which SetSoundLayerHost
 * replaces as a whole.
 */
#include "Modules/Audio/Public/sound/SoundCommon.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Threads/MainThread.h"

namespace morix
{
const char kSoundInstanceUserDataText[] = "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundHandle::Instance]";
const char kSoundChannelUserDataText[] = "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundChannelInstance]";

uint32_t SoundInstanceUserDataTag()
{
    // Hashes the text without its terminating null, and only once. The tag depends on the exact
    // spelling, so editing the text changes the tag.
    static const uint32_t tag = ComputeCrc32(kSoundInstanceUserDataText, std::strlen(kSoundInstanceUserDataText));
    return tag;
}

uint32_t SoundChannelUserDataTag()
{
    static const uint32_t tag = ComputeCrc32(kSoundChannelUserDataText, std::strlen(kSoundChannelUserDataText));
    return tag;
}

namespace
{
const char* const kSignatureTexts[] = {
#define MORIX_SOUND_SIGNATURE(name, text) text,
#include "Modules/Audio/Public/sound/SoundSignatures.inc"
#undef MORIX_SOUND_SIGNATURE
};
// The table and the SoundSignature enum expand the same list, so an entry's index is its enum
// value; this stops the build if their sizes part.
static_assert(sizeof(kSignatureTexts) / sizeof(kSignatureTexts[0]) == kSoundSignatureCount);
} // namespace

const char* GetSoundSignatureText(SoundSignature signature)
{
    // Refuses negative values and kSoundSignatureCount itself; the empty text keeps a %s argument
    // valid.
    return signature >= 0 && signature < kSoundSignatureCount ? kSignatureTexts[signature] : "";
}

void SoundCheckMainThread(SoundSignature signature)
{
    // Before start-up has recorded a main thread there is none to compare against.
    if (IsMainThreadRecorded() && !CurrentThreadIsMainThread())
        MORIX_LOG_ERROR("Function %s may only be called from main thread!", GetSoundSignatureText(signature));
}

FMOD_RESULT ReportSoundFMODError(FMOD_RESULT result, const char* file, int line, const char* callText)
{
    if (result != FMOD_OK)
        PostLogMessageFormat(kLogModeError, 0, file, line, "%s(%d) : Error executing %s (%s)", file, line, callText,
                             FMOD_ErrorString(result));
    return result;
}

namespace
{
// Set on the main thread as a manager is made; read by the layer's calls.
constinit SoundLayerHost s_Host;
} // namespace

void SetSoundLayerHost(const SoundLayerHost& host) { s_Host = host; }
FMOD::System* GetSoundLayerSystem() { return s_Host.getSystem != nullptr ? s_Host.getSystem() : nullptr; }
SoundManager* GetSoundLayerManager() { return s_Host.getSoundManager != nullptr ? s_Host.getSoundManager() : nullptr; }

const AudioEffectDefinition* FindSoundLayerAmbisonicDecoder(int32_t kindFlags)
{
    return s_Host.findAmbisonicDecoder != nullptr ? s_Host.findAmbisonicDecoder(kindFlags) : nullptr;
}
} // namespace morix
