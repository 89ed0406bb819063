// The texts of the results, from the one table of results, and the engine-wide calls that
// need no system.
#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace
{
struct ResultRow
{
    int32_t value;
    const char* text;
};
constexpr ResultRow kResultRows[] = {
#define FMOD_RESULT_ROW(value, name, text) {value, text},
#include "PlatformLayers/SoundEngine/Base/SoundEngineResults.inc"
#undef FMOD_RESULT_ROW
};
static_assert(sizeof(kResultRows) / sizeof(kResultRows[0]) == kSoundEngineResultCount, "one row per result");
} // namespace

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    const int32_t value = static_cast<int32_t>(result);
    if (value < 0 || value >= kSoundEngineResultCount)
        return "Unknown error.";
    return kResultRows[value].text;
}

FMOD_RESULT FMOD::Debug_GetLevel(FMOD_DEBUGLEVEL*) { return FMOD_ERR_UNSUPPORTED; }

FMOD_RESULT FMOD::Debug_SetLevel(FMOD_DEBUGLEVEL) { return FMOD_ERR_UNSUPPORTED; }
