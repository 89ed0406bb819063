/*
 * Builds the constant preset table from the off row and an included list of rows, and hands out
 * pointers into it by number.
 */
#include "Modules/Audio/Public/ReverbPresetTable.h"

namespace morix
{
namespace
{
// Supplies 0 for the instance field, so a listed row starts at its environment. Values are
// positional and must keep the field order of ReverbProperties.
#define MORIX_REVERB_PRESET(name, environment, envDiffusion, room, roomHF, roomLF, decayTime, decayHFRatio, decayLFRatio, reflections, \
                            reflectionsDelay, reverb, reverbDelay, modulationTime, modulationDepth, hfReference, lfReference,          \
                            diffusion, density, flags)                                                                                 \
    {0,         environment,      envDiffusion, room,        roomHF,        roomLF,          decayTime,   decayHFRatio, decayLFRatio, reflections, \
     reflectionsDelay, reverb, reverbDelay,  modulationTime, modulationDepth, hfReference, lfReference, diffusion,   density,       flags},

// A row's position is its preset number, so reordering rows changes what stored presets select.
constexpr ReverbProperties kRows[ReverbPresetTable::kRowCount] = {
    // Off: no room, no reflections' diffusion or density.
    {0, -1, 1.0f, -10000, -10000, 0, 1.0f, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 0.0f, 0.0f, 0x33F},
#include "Modules/Audio/Public/ReverbPresetTable.inc"
};
#undef MORIX_REVERB_PRESET
} // namespace

const ReverbProperties* ReverbPresetTable::GetRow(int32_t preset)
{
    // Preset 26 gives the last row; 27 (kUserPreset) and -1 give null.
    if (preset < 0 || preset >= kRowCount)
        return nullptr;
    return &kRows[preset];
}
} // namespace morix
