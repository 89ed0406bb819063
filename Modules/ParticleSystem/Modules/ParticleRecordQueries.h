#pragma once
// What a script asks of one particle record of a system: its current colour (the record's
// colour through the colour over lifetime and then the colour by speed, each while enabled) and
// its current size (the start size through the size over lifetime and then the size by speed).
// The script calls ("GetCurrentColor", "GetCurrentSize", "GetCurrentSize3D"), the lights and
// the renderer's trail data come here, with the two modules each query reads (the module block
// has forms that take the block, Core/ParticleSystemModules.h).
//
// Main thread, or a job that owns the system; reads the modules only.

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

namespace morix
{
class ColorBySpeedModule;
class ColorModule;
class SizeBySpeedModule;
class SizeModule;

ColorRGBA32 GetParticleCurrentColor(const ColorModule& colorOverLifetime, const ColorBySpeedModule& colorBySpeed,
                                    const ParticleRecordView& record, ColorRGBA32 color);
// The record's start size through the size modules: x alone, or with threeD all three axes (a
// system without 3D size answers its x in y and z).
Vector3f GetParticleCurrentSize(const SizeModule& sizeOverLifetime, const SizeBySpeedModule& sizeBySpeed, const ParticleRecordView& record,
                                const Vector3f& startSize, bool threeD);
} // namespace morix
