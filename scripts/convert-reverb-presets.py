#!/usr/bin/python3
# Writes Modules/Audio/Public/ReverbPresetTable.inc, rows 1 to 26 of the reverb preset table,
# from the 26 standard environments of OpenAL's efx-presets.h (libopenal-dev 1.19.1, in the
# order of the header: generic first, psychotic last). Gains become millibels (2000 log10 g,
# rounded), density and diffusion percent (x 100); the environment counts the rows from 0.
# Instance, RoomLF, DecayLFRatio, HFReference and LFReference are the same in every row (0, 0,
# 1.0, 5000, 250), as are the environment diffusion (1.0); the flags are the five scale flags
# (0x1F) and the HF-limit flag (0x20) when the preset limits its HF decay.
#
#   scripts/convert-reverb-presets.py [/usr/include/AL/efx-presets.h]
import math
import re
import sys

NAMES = ["GENERIC", "PADDEDCELL", "ROOM", "BATHROOM", "LIVINGROOM", "STONEROOM", "AUDITORIUM", "CONCERTHALL", "CAVE", "ARENA",
         "HANGAR", "CARPETEDHALLWAY", "HALLWAY", "STONECORRIDOR", "ALLEY", "FOREST", "CITY", "MOUNTAINS", "QUARRY", "PLAIN",
         "PARKINGLOT", "SEWERPIPE", "UNDERWATER", "DRUGGED", "DIZZY", "PSYCHOTIC"]


def millibels(gain):
    return int(round(2000.0 * math.log10(gain))) if gain > 0 else -10000


def main():
    header = sys.argv[1] if len(sys.argv) > 1 else "/usr/include/AL/efx-presets.h"
    text = open(header).read()
    rows = []
    for environment, name in enumerate(NAMES):
        body = re.search(r"#define EFX_REVERB_PRESET_%s \\\s*\{([^\n]*)\}" % name, text).group(1)
        values = [v for v in re.split(r"[,{}\s]+", body) if v]
        f = [float(v.rstrip("f")) if not v.startswith("0x") else int(v, 16) for v in values]
        (density, diffusion, gain, gainHF, _gainLF, decay, decayHF, _decayLF, reflections, reflectionsDelay) = f[0:10]
        late, lateDelay = f[13], f[14]
        modulationTime, modulationDepth = f[20], f[21]
        hfLimit = int(f[26])
        flags = 0x1F | (0x20 if hfLimit else 0)
        rows.append("MORIX_REVERB_PRESET(%s, %d, 1.0f, %d, %d, 0, %sf, %sf, 1.0f, %d, %sf, %d, %sf, %sf, %sf, 5000.0f, 250.0f, %sf, %sf, 0x%X)"
                    % (name, environment, millibels(gain), millibels(gainHF), repr(decay), repr(decayHF), millibels(reflections),
                       repr(reflectionsDelay), millibels(late), repr(lateDelay), repr(modulationTime), repr(modulationDepth),
                       repr(round(diffusion * 100.0, 4)), repr(round(density * 100.0, 4)), flags))
    with open("Modules/Audio/Public/ReverbPresetTable.inc", "w") as out:
        out.write("// Rows 1 to 26 of the reverb preset table, written by scripts/convert-reverb-presets.py from OpenAL's\n"
                  "// efx-presets.h: MORIX_REVERB_PRESET(name, environment, envDiffusion, room, roomHF, roomLF, decayTime,\n"
                  "// decayHFRatio, decayLFRatio, reflections, reflectionsDelay, reverb, reverbDelay, modulationTime,\n"
                  "// modulationDepth, hfReference, lfReference, diffusion, density, flags). Do not edit by hand.\n"
                  "// clang-format off\n")
        out.write("\n".join(rows) + "\n// clang-format on\n")


if __name__ == "__main__":
    main()
