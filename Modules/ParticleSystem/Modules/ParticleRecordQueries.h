#pragma once
// What a script asks of one particle record of a system: its current colour (the record's
// colour through the colour over lifetime and then the colour by speed, each while enabled) and
// its current size (the start size through the size over lifetime and then the size by speed).
// The script calls ("GetCurrentColor", "GetCurrentSize", "GetCurrentSize3D") and the renderer's
// trail data come here.
//
// Main thread, or a job that owns the system; reads the modules only.

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

namespace morix
{
class ParticleSystemModules;

ColorRGBA32 GetParticleCurrentColor(const ParticleSystemModules& modules, const ParticleRecordView& record, ColorRGBA32 color);
// The record's start size through the size modules: x alone, or with threeD all three axes (a
// system without 3D size answers its x in y and z).
Vector3f GetParticleCurrentSize(const ParticleSystemModules& modules, const ParticleRecordView& record, const Vector3f& startSize, bool threeD);
} // namespace morix
