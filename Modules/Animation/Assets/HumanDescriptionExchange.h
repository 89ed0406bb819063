#pragma once
// Human descriptions crossing between scripts and the engine: the managed HumanLimit, HumanBone,
// SkeletonBone and HumanDescription records as they lie in managed memory (sequential layout, the
// fields in their declaration order; a HumanBone or SkeletonBone array holds the records inline)
// and their conversions to and from the engine's records that the avatar builder reads
// (HumanDescription.h).
//
//   HumanDescription description;
//   HumanDescriptionFromManaged(*static_cast<const ManagedHumanDescription*>(argument), description);
//
// Names cross as UTF-8. The managed use-default-values flag is the inverse of the engine's
// custom-limit flag; a limit is custom unless its flag byte is exactly 1. Conversions to managed
// records store their strings and arrays through the collector's write barrier, so the target
// may lie anywhere (the stack, a boxed record, an array element).
//
// Main thread, as the script calls that use them.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Animation/Assets/AvatarBuilder/HumanDescription.h"

namespace morix
{
struct ManagedHumanLimit
{
    Vector3f min;
    Vector3f max;
    Vector3f center;
    float axisLength;
    // A managed bool: one byte, 1 for true.
    uint8_t useDefaultValues;
};

struct ManagedHumanBone
{
    MonoString* boneName;
    MonoString* humanName;
    ManagedHumanLimit limit;
};

struct ManagedSkeletonBone
{
    MonoString* name;
    MonoString* parentName;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

struct ManagedHumanDescription
{
    MonoArray* human;
    MonoArray* skeleton;
    float armTwist;
    float foreArmTwist;
    float upperLegTwist;
    float legTwist;
    float armStretch;
    float legStretch;
    float feetSpacing;
    uint8_t hasTranslationDoF;
};

static_assert(sizeof(ManagedHumanLimit) == 44 && sizeof(ManagedHumanBone) == 64 && sizeof(ManagedSkeletonBone) == 56 &&
                  sizeof(ManagedHumanDescription) == 48,
              "the managed records' element sizes");

void HumanLimitFromManaged(const ManagedHumanLimit& managed, HumanBoneLimit& limit);
void HumanLimitToManaged(const HumanBoneLimit& limit, ManagedHumanLimit& managed);
void HumanBoneFromManaged(const ManagedHumanBone& managed, HumanBoneMapping& bone);
void HumanBoneToManaged(const HumanBoneMapping& bone, ManagedHumanBone& managed);
void SkeletonBoneFromManaged(const ManagedSkeletonBone& managed, SkeletonBone& bone);
void SkeletonBoneToManaged(const SkeletonBone& bone, ManagedSkeletonBone& managed);

// The engine arrays take the managed arrays' lengths (a null array empties its list; surplus
// entries go, new ones start empty) and every element is converted; the seven tuning values and
// the translation flag are copied.
void HumanDescriptionFromManaged(const ManagedHumanDescription& managed, HumanDescription& description);
// New managed arrays of the module's HumanBone and SkeletonBone classes, one element per engine
// entry; arrays are left null when those classes cannot be had (the module's assembly is not
// loaded).
void HumanDescriptionToManaged(const HumanDescription& description, ManagedHumanDescription& managed);
} // namespace morix
