// The 3D reverbs and the shared SFX reverb they drive, by the design at the top of SoundEngine.h.
// Reverbs are made, placed and released on the main thread; their blend reaches the unit in
// System::update under the mix lock.
#include "PlatformLayers/SoundEngine/Reverb/SoundReverb3D.h"

#include <cmath>

#include "Foundation/Memory/MemorySystem.h"

using namespace morix;
using namespace morix::sound;

namespace
{
// Places 3D reverbs around listener 0 and turns their settings into one set of parameters for a
// single shared effect unit. The handle methods at the end check their arguments, take the
// system's mix lock, confirm that the reverb is still in the system's list, and then read or write
// plain fields. Those fields reach the sound when UpdateReverbs next weighs the active reverbs by
// distance and averages their properties. The effect unit must exist first: CreateSystemReverb
// wires it into the graph, and DestroySystemReverb takes it out together with the reverbs that are
// left.
ReverbImpl* ReverbOf(FMOD::Reverb* reverb) { return static_cast<ReverbImpl*>(reverb); }

bool ReverbPositionFinite(const FMOD_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsReverbOf(const SystemImpl* system, const ReverbImpl* reverb)
{
    for (const ReverbImpl* listed : system->reverbs)
        if (listed == reverb)
            return true;
    return false;
}

// The weight of a reverb at the listener: 1 inside, 0 outside, linear in the shell.
float ReverbWeight(const ReverbImpl& reverb, const FMOD_VECTOR& listener)
{
    // With minimum 10 and maximum 30, a listener 15 away gets (30 - 15) / (30 - 10) = 0.75.
    const float dx = listener.x - reverb.position.x, dy = listener.y - reverb.position.y, dz = listener.z - reverb.position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= reverb.minDistance)
        return 1.0f;
    // When the two distances are equal, one of these two tests catches each finite distance, so
    // the division below never sees a zero shell width. A new reverb with distances 0 and 0
    // therefore weighs 1 at its exact position and 0 elsewhere.
    if (distance >= reverb.maxDistance)
        return 0.0f;
    return (reverb.maxDistance - distance) / (reverb.maxDistance - reverb.minDistance);
}

// Only a value that changes reaches the effect, which recomputes its coefficients on each.
void SetIfChanged(DSPImpl* unit, int32_t index, float value)
{
    float current = 0.0f;
    GetEffectParameter(unit, index, &current, nullptr, 0);
    if (current != value)
        SetEffectParameter(unit, index, value);
}

// A reverb that still has these values counts in the blend like the others. With equal weights,
// its Room of -10000 and another's -1000 average to -5500.
constexpr FMOD_REVERB_PROPERTIES kOffProperties = {0,      -1,  1.0f,   -10000, -10000, 0,       1.0f,   1.0f,   1.0f,   -2602,
                                                   0.007f, 200, 0.011f, 0.25f,  0.0f,   5000.0f, 250.0f, 100.0f, 100.0f, 0x33f};
} // namespace

namespace morix::sound
{
ReverbImpl* CreateReverb(SystemImpl* system)
{
    // Filled in before the lock is taken, since nothing else can reach the reverb until it is in
    // the list.
    ReverbImpl* made = MORIX_NEW(ReverbImpl, SoundLabel(SoundMemory::kNormal));
    made->system = system;
    made->properties = kOffProperties;
    MutexLock lock(system->mixLock);
    system->reverbs.push_back(made);
    return made;
}

void CreateSystemReverb(SystemImpl* system)
{
    // Sound flows from the first argument of Connect to the second: the master group's head feeds
    // the soundcard unit directly, while the send feeds the reverb, which joins it at the same
    // unit. The soundcard unit is made first because both paths end there.
    system->soundcard = CreateUnit(system, DSPKind::kSoundcard);
    Connect(system->master->head, system->soundcard);
    system->reverbSend = CreateUnit(system, DSPKind::kReverbSend);
    system->sfxReverb = CreateUnit(system, DSPKind::kSystemReverb);
    system->sfxReverb->type = FMOD_DSP_TYPE_SFXREVERB;
    CreateEffect(system->sfxReverb);
    // Wet only: the channels' own sound reaches the output through their groups.
    SetEffectParameter(system->sfxReverb, FMOD_DSP_SFXREVERB_DRYLEVEL, -10000.0f);
    // Stays off until UpdateReverbs finds an active reverb with a weight above 0.
    system->sfxReverb->active = false;
    Connect(system->reverbSend, system->sfxReverb);
    Connect(system->sfxReverb, system->soundcard);
}

void DestroySystemReverb(SystemImpl* system)
{
    for (ReverbImpl* reverb : system->reverbs)
        MORIX_DELETE(reverb, SoundLabel(SoundMemory::kNormal));
    system->reverbs.clear();
    // Each pointer is cleared after its unit is freed and null ones are skipped, so this also
    // copes with units that were never made or are already gone. RemoveUnit comes first, while the
    // unit and its buffer still exist.
    for (DSPImpl** unit : {&system->soundcard, &system->sfxReverb, &system->reverbSend})
    {
        if (*unit == nullptr)
            continue;
        RemoveUnit(*unit);
        DestroyEffect(*unit);
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), (*unit)->buffer);
        MORIX_DELETE(*unit, SoundLabel(SoundMemory::kNormal));
        *unit = nullptr;
    }
}

void UpdateReverbs(SystemImpl* system)
{
    MutexLock lock(system->mixLock);
    DSPImpl* unit = system->sfxReverb;
    if (unit == nullptr)
        return;
    // The sums are kept by effect parameter index, so the loop below can write them without a
    // second table. Weights of 1 and 0.5 with decay times of 1 and 4 give (1 + 2) / 1.5 = 2.
    double total = 0.0;
    double fields[FMOD_DSP_SFXREVERB_LFREFERENCE + 1] = {};
    for (const ReverbImpl* reverb : system->reverbs)
    {
        if (!reverb->active)
            continue;
        const double w = ReverbWeight(*reverb, system->listenerPosition);
        if (w <= 0.0)
            continue;
        total += w;
        const FMOD_REVERB_PROPERTIES& p = reverb->properties;
        fields[FMOD_DSP_SFXREVERB_ROOM] += w * p.Room;
        fields[FMOD_DSP_SFXREVERB_ROOMHF] += w * p.RoomHF;
        fields[FMOD_DSP_SFXREVERB_DECAYTIME] += w * p.DecayTime;
        fields[FMOD_DSP_SFXREVERB_DECAYHFRATIO] += w * p.DecayHFRatio;
        fields[FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL] += w * p.Reflections;
        fields[FMOD_DSP_SFXREVERB_REFLECTIONSDELAY] += w * p.ReflectionsDelay;
        fields[FMOD_DSP_SFXREVERB_REVERBLEVEL] += w * p.Reverb;
        fields[FMOD_DSP_SFXREVERB_REVERBDELAY] += w * p.ReverbDelay;
        fields[FMOD_DSP_SFXREVERB_DIFFUSION] += w * p.Diffusion;
        fields[FMOD_DSP_SFXREVERB_DENSITY] += w * p.Density;
        fields[FMOD_DSP_SFXREVERB_HFREFERENCE] += w * p.HFReference;
        fields[FMOD_DSP_SFXREVERB_ROOMLF] += w * p.RoomLF;
        fields[FMOD_DSP_SFXREVERB_LFREFERENCE] += w * p.LFReference;
    }
    const bool active = total > 0.0;
    // Guards the division by total. With no weight, the unit is only switched off and keeps its
    // last parameters.
    if (active)
    {
        // Partly inside the shells: the room fades with the total weight.
        fields[FMOD_DSP_SFXREVERB_ROOM] += total < 1.0 ? 2000.0 * std::log10(total) * total : 0.0;
        // Adding the fade multiplied by total cancels the division here, so Room moves by 2000 *
        // log10(total): a single reverb at weight 0.5 gets its own Room less about 602. The dry
        // level lies outside this range and keeps its wet-only value. A parameter added inside the
        // range needs a sum above, or it is written as 0.
        for (int32_t i = FMOD_DSP_SFXREVERB_ROOM; i <= FMOD_DSP_SFXREVERB_LFREFERENCE; ++i)
            SetIfChanged(unit, i, static_cast<float>(fields[i] / total));
    }
    unit->active = active;
}
} // namespace morix::sound

FMOD_RESULT FMOD::Reverb::release()
{
    ReverbImpl* self = ReverbOf(this);
    SystemImpl* system = self->system;
    MutexLock lock(system->mixLock);
    // Taken out of the list and deleted under one lock, so UpdateReverbs cannot be walking over
    // the reverb as it goes.
    if (!EraseValue(system->reverbs, self))
        return FMOD_ERR_INVALID_HANDLE;
    MORIX_DELETE(self, SoundLabel(SoundMemory::kNormal));
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbImpl* self = ReverbOf(this);
    // All checks come before the first write, so a refused call leaves position and distances as
    // they were. A null position keeps the old place and changes the distances only.
    if ((position != nullptr && !ReverbPositionFinite(*position)) || !std::isfinite(mindistance) || !std::isfinite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    if (mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(self->system->mixLock);
    if (!IsReverbOf(self->system, self))
        return FMOD_ERR_INVALID_HANDLE;
    if (position != nullptr)
        self->position = *position;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    ReverbImpl* self = ReverbOf(this);
    MutexLock lock(self->system->mixLock);
    if (!IsReverbOf(self->system, self))
        return FMOD_ERR_INVALID_HANDLE;
    if (position != nullptr)
        *position = self->position;
    if (mindistance != nullptr)
        *mindistance = self->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = self->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ReverbImpl* self = ReverbOf(this);
    MutexLock lock(self->system->mixLock);
    if (!IsReverbOf(self->system, self))
        return FMOD_ERR_INVALID_HANDLE;
    // Copied whole, so the caller's structure may go afterwards. The effect hears it at the next
    // UpdateReverbs.
    self->properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ReverbImpl* self = ReverbOf(this);
    MutexLock lock(self->system->mixLock);
    if (!IsReverbOf(self->system, self))
        return FMOD_ERR_INVALID_HANDLE;
    *properties = self->properties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::setActive(bool active)
{
    ReverbImpl* self = ReverbOf(this);
    MutexLock lock(self->system->mixLock);
    if (!IsReverbOf(self->system, self))
        return FMOD_ERR_INVALID_HANDLE;
    // An inactive reverb keeps its place and properties but adds neither weight nor values to the
    // blend.
    self->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Reverb::getActive(bool* active)
{
    ReverbImpl* self = ReverbOf(this);
    MutexLock lock(self->system->mixLock);
    if (!IsReverbOf(self->system, self))
        return FMOD_ERR_INVALID_HANDLE;
    if (active != nullptr)
        *active = self->active;
    return FMOD_OK;
}
