/*
 * Expands the module table ParticleSystemModules.inc repeatedly to build the constructor, copying,
 * resetting, serialization and name lists of the module block. Two orders run through it: the
 * constructor and CopyFrom follow the table's rows, while ResetAll and Transfer walk the
 * serialized positions through a switch generated from the same table. The name list in stored
 * order is computed at compile time from the inverse of the position column. The remaining
 * functions hand parts of the block to the colour and size queries and to the renderer.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"

#include <array>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"

namespace morix
{
namespace
{
// Serialized position (1-based) of each module in block order.
constexpr int kStoredPositions[ParticleSystemModules::kModuleCount] = {
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault) serialized,
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
};

// The block index of each stored position.
constexpr auto MakeStoredOrder()
{
    struct Order
    {
        int blockIndex[ParticleSystemModules::kModuleCount];
    } order{};
    // Inverts the position column: a row at block index 4 with position 2 sets blockIndex[1] to 4.
    // Positions must run from 1 to kModuleCount without repeats; one outside that range would
    // index past the array and stop the constant evaluation.
    for (int block = 0; block < ParticleSystemModules::kModuleCount; ++block)
        order.blockIndex[kStoredPositions[block] - 1] = block;
    return order;
}
constexpr auto kStoredOrder = MakeStoredOrder();

// Calls visit(module, name) for every module in the stored order: one switch over the stored
// positions, whose cases are the table's position column.
template<class Visit>
void ForEachInStoredOrder(ParticleSystemModules& modules, Visit&& visit)
{
    for (int position = 1; position <= ParticleSystemModules::kModuleCount; ++position)
    {
        switch (position)
        {
// A row becomes one case here, so two rows with the same position fail to compile as duplicate
// labels.
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault)                                                                 \
    case serialized: visit(modules.member, #type); break;
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
            default: break;
        }
    }
}
} // namespace

const char* const kParticleModuleNamesInBlockOrder[ParticleSystemModules::kModuleCount] = {
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault) #type,
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
};

namespace
{
constexpr std::array<const char*, ParticleSystemModules::kModuleCount> MakeStoredNames()
{
    // Spelled out again because kParticleModuleNamesInBlockOrder is const but not constexpr, so
    // its pointers cannot be read during constant evaluation.
    constexpr const char* blockNames[] = {
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault) #type,
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
    };
    std::array<const char*, ParticleSystemModules::kModuleCount> names{};
    for (int position = 0; position < ParticleSystemModules::kModuleCount; ++position)
        names[position] = blockNames[kStoredOrder.blockIndex[position]];
    return names;
}
constexpr std::array<const char*, ParticleSystemModules::kModuleCount> kStoredNames = MakeStoredNames();
} // namespace

const char* const* const kParticleModuleNamesInStoredOrder = kStoredNames.data();

ParticleSystemModules::ParticleSystemModules(MemoryLabel blockLabel)
    : label(blockLabel)
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault) , member(blockLabel)
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
{
}

// The label is left alone, so this block keeps allocating under its own; the modules are copied in
// block order.
void ParticleSystemModules::CopyFrom(const ParticleSystemModules& other)
{
#define MORIX_PARTICLE_MODULE(type, member, serialized, enabledByDefault) member.CopyFrom(other.member);
#include "Modules/ParticleSystem/Core/ParticleSystemModules.inc"
#undef MORIX_PARTICLE_MODULE
}

void ParticleSystemModules::ResetAll()
{
    ForEachInStoredOrder(*this, [](auto& module, const char*) { module.Reset(); });
}

template<class TransferFunction>
void ParticleSystemModules::Transfer(TransferFunction& transfer)
{
    // The type name doubles as the field name, so renaming a module's type in the table also
    // renames its serialized field.
    ForEachInStoredOrder(*this, [&transfer](auto& module, const char* name) { transfer.Transfer(module, name); });
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ParticleSystemModules);

ColorRGBA32 GetParticleCurrentColor(const ParticleSystemModules& modules, const ParticleRecordView& record, ColorRGBA32 color)
{
    return GetParticleCurrentColor(modules.color, modules.colorBySpeed, record, color);
}

Vector3f GetParticleCurrentSize(const ParticleSystemModules& modules, const ParticleRecordView& record, const Vector3f& startSize,
                                bool threeD)
{
    return GetParticleCurrentSize(modules.size, modules.sizeBySpeed, record, startSize, threeD);
}

ParticleTextureSheetView GetTextureSheetView(const ParticleSystemModules& modules)
{
    const UVModule& uv = modules.uv;
    ParticleTextureSheetView view;
    view.enabled = uv.enabled;
    // A mode other than sprites is presented as the grid.
    view.mode = uv.mode == UVModule::kModeSprites ? ParticleTextureSheetMode::kSprites : ParticleTextureSheetMode::kGrid;
    view.tilesX = uv.tilesX;
    view.tilesY = uv.tilesY;
    view.flipU = uv.flipU;
    view.flipV = uv.flipV;
    view.uvChannelMask = uv.uvChannelMask;
    // Element 0 may be read only when the list has one; with no frames the view keeps its default
    // sprite pointer and count.
    if (!uv.spriteFrames.empty())
    {
        view.sprites = uv.spriteFrames[0].uvRect;
        view.spriteCount = static_cast<int32_t>(uv.spriteFrames.size());
    }
    return view;
}
} // namespace morix
