/*
 * Makes and withdraws the table through which the animation module reaches a line width, and does
 * the copy-on-write behind its setter. The caller's table pointer doubles as the state: null means
 * not registered, so repeating either call does nothing.
 */
#include "Runtime/Rendering/Lines/LineAnimationBindings.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Lines/LineParameters.h"

namespace morix
{
void SetWidthMultiplierCopyOnWrite(LineParameters*& parameters, float value)
{
    LineParameters::MakeUnique(parameters);
    // MakeUnique passes a null pointer through unchanged, so it is tested before the write.
    if (parameters != nullptr)
        parameters->widthMultiplier = value;
}

void RegisterLineWidthTable(AnimatablePropertyTable*& table, const TypeRecord& type, BoundPropertyKind kind,
                            AnimatablePropertyTable::Getter getter, AnimatablePropertyTable::Setter setter)
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || table != nullptr)
        return;
    table = MORIX_NEW(AnimatablePropertyTable, kMemAnimation);
    // The property goes in before the table is registered, so the module receives a complete
    // table.
    table->AddProperty(kLineWidthMultiplierPath, AnimatableValueKind::Float, getter, setter);
    animation->RegisterBindingInterface(type, kind, *table);
}

void UnregisterLineWidthTable(AnimatablePropertyTable*& table, const TypeRecord& type, BoundPropertyKind kind)
{
    if (table == nullptr)
        return;
    // The module may still hold the table as the kind's binder: it lets go before the table is
    // freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(type, kind, *table);
    MORIX_DELETE(table, kMemAnimation);
    // RegisterLineWidthTable makes a table only for a null pointer, so clearing it allows a later
    // registration.
    table = nullptr;
}
} // namespace morix
