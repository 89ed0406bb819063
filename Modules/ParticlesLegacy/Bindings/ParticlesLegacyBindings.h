#pragma once
// The 75 internal calls of MorixEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer,
// written once as rows (ParticlesLegacyBindings.inc) from which the names, the functions and the
// module assembly's declarations are made. A null or destroyed wrapper raises
// "NullReferenceException" without a message; the array checks of set_colorAnimation and
// set_uvTiles come first. The managed class of "Particle" is looked up on first use and again
// after every domain reload. Main thread.

#include <cstddef>

namespace morix
{
// Registers the calls; the module's bindings entry runs it once at start-up.
void RegisterParticlesLegacyBindings();
// The managed names in registration order and their count.
const char* const* GetParticlesLegacyBindingNames(size_t& count);

struct ParticleScriptClassCell;
// The cell holding the managed class of "Particle" (null inside when the module assembly is
// missing); made on first use under "ScriptManager".
ParticleScriptClassCell* GetParticleScriptClass();
} // namespace morix
