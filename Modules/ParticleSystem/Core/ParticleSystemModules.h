#pragma once
// The block of a particle system's 22 modules, in the fixed order of ParticleSystemModules.inc.
// Each module's class comes from its own header once the module is built (the built rows of
// ParticleSystemModules.inc); until then it is the plain module below, which holds its enable
// flag and the least form of what the core calls on it (ParticleModuleLeastForms.h: operations
// that do nothing, queries at the defaults). The block is one heap allocation under the
// system's label, shared with the particle store's reference count (ParticleStore.h).
//
// Main thread for every write; update and render jobs read the block of the system they run.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Appearance/CustomDataModule.h"
#include "Modules/ParticleSystem/Appearance/LightsModule.h"
#include "Modules/ParticleSystem/Appearance/UVModule.h"
#include "Modules/ParticleSystem/Collision/CollisionModule.h"
#include "Modules/ParticleSystem/Collision/TriggerModule.h"
#include "Modules/ParticleSystem/Emission/EmissionModule.h"
#include "Modules/ParticleSystem/Emission/InitialModule.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Modules/ParticleSystem/Forces/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Forces/InheritVelocityModule.h"
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"
#include "Modules/ParticleSystem/Noise/NoiseModule.h"
#include "Modules/ParticleSystem/Particles/ParticleModuleLeastForms.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Particles/ParticleTextureSheetView.h"
#include "Modules/ParticleSystem/SubEmitters/SubModule.h"
#include "Modules/ParticleSystem/Trails/TrailModule.h"

namespace morix
{
// A module in its plain form: the enable flag with the module's default, stored as the base.
template<bool kEnabledByDefault>
class PlainParticleModule : public ParticleSystemModule
{
public:
    explicit PlainParticleModule(MemoryLabel) : ParticleSystemModule(kEnabledByDefault) {}
    void Reset() { enabled = kEnabledByDefault; }
    void CopyFrom(const PlainParticleModule& other) { enabled = other.enabled; }
};

// A plain row: the enable flag, and the least form of what the core calls on the module
// (ParticleModuleLeastForms.h).
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault)                                                                  \
    class type final : public PlainParticleModule<enabledByDefault>, public type##LeastForm                                                \
    {                                                                                                                                      \
    public:                                                                                                                                \
        static constexpr const char* kTypeName = #type;                                                                                    \
        explicit type(MemoryLabel label) : PlainParticleModule<enabledByDefault>(label), type##LeastForm(label) {}                         \
        void Reset()                                                                                                                       \
        {                                                                                                                                  \
            PlainParticleModule<enabledByDefault>::Reset();                                                                                \
            type##LeastForm::ResetLeastForm();                                                                                             \
        }                                                                                                                                  \
        void CopyFrom(const type& other)                                                                                                   \
        {                                                                                                                                  \
            PlainParticleModule<enabledByDefault>::CopyFrom(other);                                                                        \
            type##LeastForm::CopyLeastForm(other);                                                                                         \
        }                                                                                                                                  \
    };
#define MORIX_PARTICLE_BUILT_MODULE(type, member, serialized, enabledByDefault)
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_BUILT_MODULE
#undef MORIX_PARTICLE_MODULE

class alignas(16) ParticleSystemModules
{
public:
    static constexpr int kModuleCount = 22;

    // Every module constructed in block order with the system's label.
    explicit ParticleSystemModules(MemoryLabel label);
    // Destroys the modules in reverse block order (members are destroyed so).
    ~ParticleSystemModules() = default;
    ParticleSystemModules(const ParticleSystemModules&) = delete;
    ParticleSystemModules& operator=(const ParticleSystemModules&) = delete;

    // Every module back to its defaults, in the stored order.
    void ResetAll();
    // Every module's settings made those of the other block's (deep copies).
    void CopyFrom(const ParticleSystemModules& other);
    // The modules in the stored order, each a field named after its type.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The label every module's curves and lists are allocated under.
    MemoryLabel label;
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault) type member;
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
};

// The module's type names in block order and in stored order.
extern const char* const kParticleModuleNamesInBlockOrder[ParticleSystemModules::kModuleCount];
extern const char* const* const kParticleModuleNamesInStoredOrder;

// The record queries (Modules/ParticleRecordQueries.h) over the block's colour and size modules.
ColorRGBA32 GetParticleCurrentColor(const ParticleSystemModules& modules, const ParticleRecordView& record, ColorRGBA32 color);
Vector3f GetParticleCurrentSize(const ParticleSystemModules& modules, const ParticleRecordView& record, const Vector3f& startSize,
                                bool threeD);

// What the renderer reads of the block's texture-sheet animation module (ParticleTextureSheetView.h).
ParticleTextureSheetView GetTextureSheetView(const ParticleSystemModules& modules);
} // namespace morix
