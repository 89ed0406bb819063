/*
 * Converts human descriptions between the records scripts hold and those the avatar builder reads.
 * The conversions nest: a description converts its bone arrays element by element, and a human
 * bone converts its limit. Reading from managed records copies values and strings into engine
 * storage, while writing makes new managed strings and arrays and stores the references through
 * the write barrier. Whoever adds a field must extend both directions, or it is lost on a round
 * trip.
 */
#include "Modules/Animation/Assets/HumanDescriptionExchange.h"

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

namespace morix
{
namespace
{
// Passes the length explicitly, so the text isn't cut at an embedded NUL.
MonoString* ToManagedString(const String& text) { return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length())); }

// Looks the element class up on each call and gives null when the table or the class is absent.
// Callers must test the result before filling it. The element size has to be that of the inline
// record, not of a pointer.
MonoArray* NewRecordArray(AnimationModuleClassSlot slot, size_t elementSize, size_t count)
{
    const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
    MonoClass* klass = table != nullptr ? table->Get(slot) : nullptr;
    return klass != nullptr ? NewManagedArray(klass, static_cast<int32_t>(elementSize), count) : nullptr;
}
} // namespace

void HumanLimitFromManaged(const ManagedHumanLimit& managed, HumanBoneLimit& limit)
{
    limit.min = managed.min;
    limit.max = managed.max;
    limit.center = managed.center;
    limit.axisLength = managed.axisLength;
    // Only an exact true asks for the defaults.
    limit.useCustomLimit = managed.useDefaultValues != 1;
}

void HumanLimitToManaged(const HumanBoneLimit& limit, ManagedHumanLimit& managed)
{
    managed.min = limit.min;
    managed.max = limit.max;
    managed.center = limit.center;
    managed.axisLength = limit.axisLength;
    // Writes only 0 or 1. A flag byte of 2 is read as a custom limit, so it comes back as 0, not
    // as 2.
    managed.useDefaultValues = limit.useCustomLimit ? 0 : 1;
}

void HumanBoneFromManaged(const ManagedHumanBone& managed, HumanBoneMapping& bone)
{
    bone.boneName = ManagedStringToEngineString(managed.boneName);
    bone.humanName = ManagedStringToEngineString(managed.humanName);
    HumanLimitFromManaged(managed.limit, bone.limit);
}

void HumanBoneToManaged(const HumanBoneMapping& bone, ManagedHumanBone& managed)
{
    // The target may be an element of a managed array, where a plain pointer assignment could hide
    // a newly made string from a generational collector. The limit holds no references, so its
    // fields are assigned directly.
    StoreManagedReference(&managed.boneName, ToManagedString(bone.boneName));
    StoreManagedReference(&managed.humanName, ToManagedString(bone.humanName));
    HumanLimitToManaged(bone.limit, managed.limit);
}

void SkeletonBoneFromManaged(const ManagedSkeletonBone& managed, SkeletonBone& bone)
{
    bone.name = ManagedStringToEngineString(managed.name);
    // The hierarchy crosses as parent names, not indices, so the link doesn't depend on the order
    // of the bones.
    bone.parentName = ManagedStringToEngineString(managed.parentName);
    bone.position = managed.position;
    bone.rotation = managed.rotation;
    bone.scale = managed.scale;
}

void SkeletonBoneToManaged(const SkeletonBone& bone, ManagedSkeletonBone& managed)
{
    StoreManagedReference(&managed.name, ToManagedString(bone.name));
    StoreManagedReference(&managed.parentName, ToManagedString(bone.parentName));
    managed.position = bone.position;
    managed.rotation = bone.rotation;
    managed.scale = bone.scale;
}

void HumanDescriptionFromManaged(const ManagedHumanDescription& managed, HumanDescription& description)
{
    const int32_t humanCount = ManagedArrayLength(managed.human);
    // Sized before the loop, which writes entries in place by index. Entries kept from an earlier
    // use have each of their converted fields overwritten.
    description.humanBones.resize(static_cast<size_t>(humanCount));
    // The array holds the records inline, so the element size is the stride: with 64-byte human
    // bones, element 2 starts 128 bytes after element 0.
    for (int32_t i = 0; i < humanCount; ++i)
        HumanBoneFromManaged(*static_cast<const ManagedHumanBone*>(ManagedArrayElementAddress(managed.human, i, sizeof(ManagedHumanBone))),
                             description.humanBones[i]);
    const int32_t skeletonCount = ManagedArrayLength(managed.skeleton);
    // The skeleton list has its own length; it usually holds more bones than the human mapping,
    // and nothing here requires the two to match.
    description.skeletonBones.resize(static_cast<size_t>(skeletonCount));
    for (int32_t i = 0; i < skeletonCount; ++i)
        SkeletonBoneFromManaged(
            *static_cast<const ManagedSkeletonBone*>(ManagedArrayElementAddress(managed.skeleton, i, sizeof(ManagedSkeletonBone))),
            description.skeletonBones[i]);
    // Copied field by field, so the engine record's layout is free to differ from the managed one,
    // which has to match the script class.
    description.armTwist = managed.armTwist;
    description.foreArmTwist = managed.foreArmTwist;
    description.upperLegTwist = managed.upperLegTwist;
    description.legTwist = managed.legTwist;
    description.armStretch = managed.armStretch;
    description.legStretch = managed.legStretch;
    description.feetSpacing = managed.feetSpacing;
    // Any nonzero byte turns this flag on, unlike a limit's default flag, where only exactly 1
    // counts.
    description.hasTranslationDoF = managed.hasTranslationDoF != 0;
}

void HumanDescriptionToManaged(const HumanDescription& description, ManagedHumanDescription& managed)
{
    MonoArray* human = NewRecordArray(kAnimationClassHumanBone, sizeof(ManagedHumanBone), description.humanBones.size());
    // The null test sits in the loop condition, so a missing class skips the filling but not the
    // store below.
    for (size_t i = 0; human != nullptr && i < description.humanBones.size(); ++i)
        HumanBoneToManaged(description.humanBones[i], *static_cast<ManagedHumanBone*>(ManagedArrayElementAddress(
                                                          human, static_cast<int32_t>(i), sizeof(ManagedHumanBone))));
    // Linked only after it is filled, so the record never shows a partly converted array. A null
    // result is stored as well and replaces whatever array the record held before.
    StoreManagedReference(&managed.human, human);
    // The two classes are looked up separately, so one array can be null while the other is
    // filled.
    MonoArray* skeleton = NewRecordArray(kAnimationClassSkeletonBone, sizeof(ManagedSkeletonBone), description.skeletonBones.size());
    for (size_t i = 0; skeleton != nullptr && i < description.skeletonBones.size(); ++i)
        SkeletonBoneToManaged(description.skeletonBones[i], *static_cast<ManagedSkeletonBone*>(ManagedArrayElementAddress(
                                                                skeleton, static_cast<int32_t>(i), sizeof(ManagedSkeletonBone))));
    StoreManagedReference(&managed.skeleton, skeleton);
    managed.armTwist = description.armTwist;
    managed.foreArmTwist = description.foreArmTwist;
    managed.upperLegTwist = description.upperLegTwist;
    managed.legTwist = description.legTwist;
    managed.armStretch = description.armStretch;
    managed.legStretch = description.legStretch;
    managed.feetSpacing = description.feetSpacing;
    // Normalised to 0 or 1, the two values a managed bool is expected to hold.
    managed.hasTranslationDoF = description.hasTranslationDoF ? 1 : 0;
}
} // namespace morix
