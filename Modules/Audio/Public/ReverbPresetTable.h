#pragma once
// The reverb preset table: 27 reverb property records. Row 0 is the off setting (environment
// -1); rows 1 to 26 are the standard environments 0 to 25 (generic, padded cell, room, ...,
// psychotic). The reverb filter and the reverb zones take a preset's row; a preset of 27 or
// more (and, here, one below 0) selects no row: the component's own fields are used.
//
// Threads: any (the table is constant).

#include <cstdint>

namespace morix
{
// One reverb property record: 20 fields of 4 bytes in the sound engine's order.
struct ReverbProperties
{
    int32_t instance;
    int32_t environment;
    float envDiffusion;
    int32_t room;    // millibels
    int32_t roomHF;  // millibels
    int32_t roomLF;  // millibels
    float decayTime; // seconds
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;    // millibels
    float reflectionsDelay; // seconds
    int32_t reverb;         // millibels
    float reverbDelay;      // seconds
    float modulationTime;
    float modulationDepth;
    float hfReference; // Hz
    float lfReference; // Hz
    float diffusion;   // percent
    float density;     // percent
    uint32_t flags;
};
static_assert(sizeof(ReverbProperties) == 80, "the record is twenty 4-byte fields");

class ReverbPresetTable
{
public:
    static constexpr int32_t kRowCount = 27;
    // The preset that selects no row: the fields as they stand.
    static constexpr int32_t kUserPreset = 27;

    // The row of a preset, or null for one outside 0..26.
    static const ReverbProperties* GetRow(int32_t preset);
};
} // namespace morix
