/*
 * Holds the flare registry's function record by pointer in one static slot, which lights query
 * through the getter.
 */
#include "Runtime/Rendering/Lighting/LightFlares.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const LightFlareEntries*> s_Entries;
} // namespace

void SetLightFlareEntries(const LightFlareEntries* entries) { s_Entries.Set(entries); }
const LightFlareEntries* GetLightFlareEntries() { return s_Entries.Get(); }
} // namespace morix
