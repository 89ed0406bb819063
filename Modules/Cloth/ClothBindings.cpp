// The 58 internal calls of "MorixEngine.Cloth" and the cache of the module assembly's two value
// types (rebuilt with the scripting domain).

#include "Modules/Cloth/ClothModule.h"

#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Cloth/Cloth.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Module/PhysicsModuleClasses.h"

namespace morix
{
namespace
{
// Exposes a cloth component to managed scripts: each entry point resolves the managed object to
// its native Cloth, converts arguments or results between managed and native memory, and leaves
// the rest to the component's own methods. Plain values pass straight through, arrays are copied,
// and collider references are translated through instance IDs on the way in and managed wrappers
// on the way out. Getters that return arrays of the module's own value types need a class cache,
// which is built on first use and then follows the scripting domain. At the end, one include file
// is expanded twice into parallel name and function tables for registration.
struct ClothModuleClasses
{
    MonoClass* skinningCoefficient = nullptr;
    MonoClass* sphereColliderPair = nullptr;
};

// Null means not built for the current domain. GetClothModuleClasses takes that as its signal to
// look the classes up, so releasing must reset it.
ClothModuleClasses* s_ClothClasses = nullptr;
// Stays true after the cache is released, so a rebuild in a later domain does not register the
// callbacks a second time.
bool s_ClothDomainCallbacks = false;

void BuildClothClasses()
{
    // Reuses an existing struct and refreshes both class pointers in place, so calling this twice
    // does not allocate twice. Either pointer can end up null when its lookup fails, which is why
    // the array getters test the one they need.
    if (s_ClothClasses == nullptr)
        s_ClothClasses = MORIX_NEW(ClothModuleClasses, kMemScriptManager);
    s_ClothClasses->skinningCoefficient = FindManagedClassOrLog("MorixEngine.ClothModule.dll", "MorixEngine", "ClothSkinningCoefficient");
    s_ClothClasses->sphereColliderPair = FindManagedClassOrLog("MorixEngine.ClothModule.dll", "MorixEngine", "ClothSphereColliderPair");
}

// Class pointers belong to the domain they were looked up in, so the cache is dropped with it
// rather than kept with stale pointers.
void ReleaseClothClasses()
{
    MORIX_DELETE(s_ClothClasses, kMemScriptManager);
    s_ClothClasses = nullptr;
}

void OnClothDomainCreated()
{
    if (GetMonoManagerInstance() != nullptr)
        BuildClothClasses();
}

// Returns null while there is no script manager, and leaves the cache unset so that a later call
// can try again. The first successful build also hooks the domain callbacks; from then on the
// cache is renewed by OnClothDomainCreated without waiting for a getter.
const ClothModuleClasses* GetClothModuleClasses()
{
    if (s_ClothClasses != nullptr)
        return s_ClothClasses;
    if (GetMonoManagerInstance() == nullptr)
        return nullptr;
    BuildClothClasses();
    if (!s_ClothDomainCallbacks)
    {
        RegisterDomainCallbacks(&OnClothDomainCreated, &ReleaseClothClasses);
        s_ClothDomainCallbacks = true;
    }
    return s_ClothClasses;
}

// The managed pair: two references to managed sphere colliders.
struct ManagedSpherePair
{
    // Field order and size must match the managed struct, because array elements are read and
    // written through this type directly. Two 8-byte references give the 16 bytes asserted below,
    // so a build with 4-byte pointers stops at compile time.
    MonoObject* first;
    MonoObject* second;
};
static_assert(sizeof(ManagedSpherePair) == 16, "scripts read the pair with this layout");
// Two 4-byte floats. The coefficient arrays are copied as raw bytes in both directions, so an
// added or reordered field here would have to be mirrored in the script type.
static_assert(sizeof(ClothConstrainCoefficients) == 8, "scripts read the coefficient with this layout");

// Nearly every entry point starts here, ahead of its other argument checks, so a managed object
// without a usable native cloth is reported before a bad array is.
Cloth& Self(MonoObject* self) { return NativeThisOrThrow<Cloth>(self); }

MonoObject* ManagedOf(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }

// An object with no native counterpart becomes ID 0 instead of an error, which lets the collider
// setters keep empty slots in place.
InstanceID IDOfManaged(MonoObject* managed)
{
    Object* native = NativeOfManaged<Object>(managed);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Gives scripts a snapshot: later simulation steps do not change the returned array. No values
// yield a zero-length array, while null is returned if the Vector3 class or the array cannot be
// had. The copy is skipped when empty because element 0 would not exist.
MonoArray* Vector3Array(const dynamic_array<Vector3f>& values)
{
    MonoClass* klass = GetEngineClass(kEngineClassVector3);
    MonoArray* array = klass != nullptr ? NewManagedArray(klass, sizeof(Vector3f), values.size()) : nullptr;
    if (array != nullptr && !values.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

// Fills the list's item array with the values, replacing the array (version + 1) when it is
// shorter; with setCount the list's count becomes the values' count.
template<class T>
void FillList(MonoObject* list, const dynamic_array<T>& values, bool setCount)
{
    ManagedListLayout layout;
    // An object that does not have the expected list layout is left untouched, with no error
    // raised from here.
    if (!GetManagedListLayout(list, layout))
        return;
    const int32_t count = static_cast<int32_t>(values.size());
    MonoArray* items = GetManagedListItems(list, layout);
    // A list with enough capacity keeps its array: 4 values into an array of 8 overwrite slots 0
    // to 3 and leave 4 to 7 as they were. With 10 values the array is replaced first.
    if (items == nullptr || ManagedArrayLength(items) < count)
    {
        items = EnsureManagedListItems(list, layout, count);
        if (items == nullptr)
            return;
        *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + layout.versionOffset) += 1;
    }
    // A raw copy without a write barrier is valid only while T holds no managed references; the
    // element types used here are uint32_t and Vector3f.
    if (count != 0)
        std::memcpy(ManagedArrayElementAddress(items, 0, sizeof(T)), values.data(), size_t(count) * sizeof(T));
    if (setCount)
        SetManagedListCount(list, layout, count);
}

// The list's elements (count bounded by its array).
template<class T>
dynamic_array<T> ReadList(MonoObject* list)
{
    // Returned empty for an unknown layout, a list without an array or a count of 0, so callers
    // need no separate failure check.
    dynamic_array<T> values(kMemTempAlloc);
    ManagedListLayout layout;
    if (!GetManagedListLayout(list, layout))
        return values;
    MonoArray* items = GetManagedListItems(list, layout);
    const int32_t count = GetManagedListCount(list, layout);
    if (items == nullptr || count <= 0)
        return values;
    values.resize_uninitialized(size_t(count));
    std::memcpy(values.data(), ManagedArrayElementAddress(items, 0, sizeof(T)), size_t(count) * sizeof(T));
    return values;
}

// The pasted names must match those the binding tables build: damping becomes Cloth_get_damping
// and Cloth_set_damping. A mismatch fails to compile when the function table takes the address.
#define MORIX_CLOTH_FLOAT(name, getter, setter)                                                                                            \
    float Cloth_get_##name(MonoObject* self) { return Self(self).getter(); }                                                               \
    void Cloth_set_##name(MonoObject* self, float value) { Self(self).setter(value); }
// Booleans cross the boundary as one byte. Results are normalised to 0 or 1, and any non-zero
// input counts as true.
#define MORIX_CLOTH_BOOL(name, getter, setter)                                                                                             \
    uint8_t Cloth_get_##name(MonoObject* self) { return Self(self).getter() ? 1 : 0; }                                                     \
    void Cloth_set_##name(MonoObject* self, uint8_t value) { Self(self).setter(value != 0); }

// Each line defines a getter and a setter, so these 18 lines supply 36 of the 58 calls.
// useContinuousCollision and enableContinuousCollision share the same accessors, so a value set
// through one is read back through the other.
MORIX_CLOTH_FLOAT(sleepThreshold, GetSleepThreshold, SetSleepThreshold)
MORIX_CLOTH_FLOAT(bendingStiffness, GetBendingStiffness, SetBendingStiffness)
MORIX_CLOTH_FLOAT(stretchingStiffness, GetStretchingStiffness, SetStretchingStiffness)
MORIX_CLOTH_FLOAT(damping, GetDamping, SetDamping)
MORIX_CLOTH_BOOL(useGravity, GetUseGravity, SetUseGravity)
MORIX_CLOTH_FLOAT(friction, GetFriction, SetFriction)
MORIX_CLOTH_FLOAT(collisionMassScale, GetCollisionMassScale, SetCollisionMassScale)
MORIX_CLOTH_BOOL(useContinuousCollision, GetUseContinuousCollision, SetUseContinuousCollision)
MORIX_CLOTH_BOOL(enableContinuousCollision, GetUseContinuousCollision, SetUseContinuousCollision)
MORIX_CLOTH_BOOL(useVirtualParticles, GetUseVirtualParticles, SetUseVirtualParticles)
MORIX_CLOTH_FLOAT(worldVelocityScale, GetWorldVelocityScale, SetWorldVelocityScale)
MORIX_CLOTH_FLOAT(worldAccelerationScale, GetWorldAccelerationScale, SetWorldAccelerationScale)
MORIX_CLOTH_FLOAT(clothSolverFrequency, GetSolverFrequency, SetSolverFrequency)
MORIX_CLOTH_BOOL(useTethers, GetUseTethers, SetUseTethers)
MORIX_CLOTH_FLOAT(stiffnessFrequency, GetStiffnessFrequency, SetStiffnessFrequency)
MORIX_CLOTH_FLOAT(selfCollisionDistance, GetSelfCollisionDistance, SetSelfCollisionDistance)
MORIX_CLOTH_FLOAT(selfCollisionStiffness, GetSelfCollisionStiffness, SetSelfCollisionStiffness)
MORIX_CLOTH_BOOL(enabled, GetEnabled, SetEnabled)
#undef MORIX_CLOTH_FLOAT
#undef MORIX_CLOTH_BOOL

void Cloth_INTERNAL_get_externalAcceleration(MonoObject* self, Vector3f* value) { *value = Self(self).GetExternalAcceleration(); }
// Vectors travel by pointer in these calls: the setter reads the caller's struct and the getter
// fills it.
void Cloth_INTERNAL_set_externalAcceleration(MonoObject* self, const Vector3f* value) { Self(self).SetExternalAcceleration(*value); }
void Cloth_INTERNAL_get_randomAcceleration(MonoObject* self, Vector3f* value) { *value = Self(self).GetRandomAcceleration(); }
void Cloth_INTERNAL_set_randomAcceleration(MonoObject* self, const Vector3f* value) { Self(self).SetRandomAcceleration(*value); }
uint8_t Cloth_get_selfCollision(MonoObject* self)
{
    // The result is constant, but the object is still resolved so that an invalid one fails here
    // as it does in the other calls.
    Self(self);
    return 0;
}
void Cloth_set_selfCollision(MonoObject* self, uint8_t) { Self(self); }
MonoArray* Cloth_get_vertices(MonoObject* self) { return Vector3Array(Self(self).GetParticlePositions()); }
MonoArray* Cloth_get_normals(MonoObject* self) { return Vector3Array(Self(self).GetParticleNormals()); }
void Cloth_INTERNAL_CALL_ClearTransformMotion(MonoObject* self) { Self(self).ClearTransformMotion(); }
void Cloth_SetEnabledFading(MonoObject* self, uint8_t enabled, float interpolationTime)
{
    Self(self).SetEnabledFading(enabled != 0, interpolationTime);
}

MonoArray* Cloth_get_coefficients(MonoObject* self)
{
    const dynamic_array<ClothConstrainCoefficients>& coefficients = Self(self).GetCoefficients();
    const ClothModuleClasses* classes = GetClothModuleClasses();
    if (classes == nullptr || classes->skinningCoefficient == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(classes->skinningCoefficient, sizeof(ClothConstrainCoefficients), coefficients.size());
    if (array != nullptr && !coefficients.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(ClothConstrainCoefficients)), coefficients.data(),
                    coefficients.size() * sizeof(ClothConstrainCoefficients));
    return array;
}

void Cloth_set_coefficients(MonoObject* self, MonoArray* array)
{
    Cloth& cloth = Self(self);
    const int32_t length = ManagedArrayLength(array);
    // The count is fixed by the cloth, so a different length is logged and nothing is stored. For
    // 100 stored coefficients, an array of 99 or 101 is refused.
    if (size_t(length) != cloth.GetCoefficients().size())
    {
        MORIX_LOG_ERROR("Number of coefficients must match number of vertices!");
        return;
    }
    // Two empty arrays match in length and pass the check above; this avoids asking for the
    // address of a missing element 0.
    if (length > 0)
        cloth.SetCoefficients(
            static_cast<const ClothConstrainCoefficients*>(ManagedArrayElementAddress(array, 0, sizeof(ClothConstrainCoefficients))),
            size_t(length));
}

MonoArray* Cloth_get_capsuleColliders(MonoObject* self)
{
    const dynamic_array<PPtr<CapsuleCollider>>& colliders = Self(self).GetCapsuleColliders();
    const PhysicsModuleClasses* classes = GetPhysicsModuleClasses();
    if (classes == nullptr || classes->capsuleCollider == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(classes->capsuleCollider, sizeof(void*), colliders.size());
    // An unresolved collider is written as a null element, so indices stay aligned with the stored
    // array. The array test sits in the loop condition to cover a failed allocation.
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        SetManagedArrayObjectElement(array, static_cast<int32_t>(i), ManagedOf(colliders[i].Get()));
    return array;
}

void Cloth_set_capsuleColliders(MonoObject* self, MonoArray* array)
{
    Cloth& cloth = Self(self);
    // The length read below relies on this call not returning.
    if (array == nullptr)
        ThrowNullReferenceException("capsuleColliders array is null");
    const int32_t length = ManagedArrayLength(array);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.resize_uninitialized(size_t(length));
    // Slots are not compacted: three entries whose middle one has no native object give {a, 0, c},
    // still three IDs.
    for (int32_t i = 0; i < length; ++i)
        ids[size_t(i)] = IDOfManaged(ManagedArrayObjectElement(array, i));
    cloth.SetCapsuleColliders(ids.data(), ids.size());
}

MonoArray* Cloth_get_sphereColliders(MonoObject* self)
{
    const dynamic_array<ClothSphereColliderPair>& pairs = Self(self).GetSphereColliders();
    const ClothModuleClasses* classes = GetClothModuleClasses();
    if (classes == nullptr || classes->sphereColliderPair == nullptr)
        return nullptr;
    MonoArray* array = NewManagedArray(classes->sphereColliderPair, sizeof(ManagedSpherePair), pairs.size());
    for (size_t i = 0; array != nullptr && i < pairs.size(); ++i)
    {
        auto* element =
            static_cast<ManagedSpherePair*>(ManagedArrayElementAddress(array, static_cast<int32_t>(i), sizeof(ManagedSpherePair)));
        // These references are stored inside a struct element, so the object-element helper used
        // for capsules does not fit. The barrier tells the garbage collector about each store; a
        // plain assignment could hide a new wrapper from a generational collection.
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->first, ManagedOf(pairs[i].first.Get()));
        g_ScriptingRuntime.mono_gc_wbarrier_generic_store(&element->second, ManagedOf(pairs[i].second.Get()));
    }
    return array;
}

void Cloth_set_sphereColliders(MonoObject* self, MonoArray* array)
{
    Cloth& cloth = Self(self);
    if (array == nullptr)
        ThrowNullReferenceException("sphereColliders array is null");
    const int32_t length = ManagedArrayLength(array);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Pairs are flattened, with pair i at 2i and 2i + 1. Three pairs make 6 IDs, and pair 1
    // occupies slots 2 and 3.
    ids.resize_uninitialized(size_t(length) * 2);
    for (int32_t i = 0; i < length; ++i)
    {
        const auto* element = static_cast<const ManagedSpherePair*>(ManagedArrayElementAddress(array, i, sizeof(ManagedSpherePair)));
        ids[size_t(i) * 2] = IDOfManaged(element->first);
        ids[size_t(i) * 2 + 1] = IDOfManaged(element->second);
    }
    // The count passed is in pairs, not IDs: 3 for the 6 IDs above.
    cloth.SetSphereColliders(ids.data(), size_t(length));
}

void Cloth_GetVirtualParticleIndicesMono(MonoObject* self, MonoObject* list)
{
    // With false the list's own count is left as it was, even if its array was replaced by a
    // longer one. The collision index getter below passes true instead.
    FillList(list, Self(self).GetVirtualParticleIndices(), false);
}
void Cloth_SetVirtualParticleIndicesMono(MonoObject* self, MonoObject* list)
{
    Cloth& cloth = Self(self);
    const dynamic_array<uint32_t> values = ReadList<uint32_t>(list);
    // Storing comes first because the apply step works from the stored arrays.
    cloth.OverwriteVirtualParticleIndices(values.data(), values.size());
    cloth.ApplyVirtualParticles();
}
void Cloth_GetVirtualParticleWeightsMono(MonoObject* self, MonoObject* list)
{
    FillList(list, Self(self).GetVirtualParticleWeights(), false);
}
void Cloth_SetVirtualParticleWeightsMono(MonoObject* self, MonoObject* list)
{
    Cloth& cloth = Self(self);
    const dynamic_array<Vector3f> values = ReadList<Vector3f>(list);
    // Stores without applying. Setting weights before indices lets the apply step in the index
    // setter see both.
    cloth.OverwriteVirtualParticleWeights(values.data(), values.size());
}
void Cloth_GetSelfAndInterCollisionIndicesMono(MonoObject* self, MonoObject* list)
{
    FillList(list, Self(self).GetSelfAndInterCollisionIndices(), true);
}
void Cloth_SetSelfAndInterCollisionIndicesMono(MonoObject* self, MonoObject* list)
{
    Cloth& cloth = Self(self);
    const dynamic_array<uint32_t> values = ReadList<uint32_t>(list);
    // A shorter list replaces just the front: 4 values over 6 stored ones leave entries 4 and 5 in
    // place, and an empty list clears nothing.
    cloth.OverwriteSelfAndInterCollisionIndices(values.data(), values.size());
    cloth.ApplySelfAndInterCollisionIndices();
}

// These wrappers expand to MORIX_CLOTH_CALL, which is resolved at the point of use. Redefining
// that one macro between the two includes therefore turns the same entries first into names, then
// into addresses.
#define MORIX_CLOTH_PROPERTY(Class, prop, Cs) MORIX_CLOTH_CALL(Class, get_##prop) MORIX_CLOTH_CALL(Class, set_##prop)
#define MORIX_CLOTH_GETTER(Class, prop, Cs) MORIX_CLOTH_CALL(Class, get_##prop)
#define MORIX_CLOTH_STRUCT_PROPERTY(Class, prop, Cs)                                                                                       \
    MORIX_CLOTH_CALL(Class, INTERNAL_get_##prop) MORIX_CLOTH_CALL(Class, INTERNAL_set_##prop)
#define MORIX_CLOTH_METHOD(Class, member, declaration) MORIX_CLOTH_CALL(Class, member)
// Produces strings such as "MorixEngine.Cloth::get_damping", the namespace, class and method form
// under which Mono looks up internal calls.
#define MORIX_CLOTH_CALL(Class, member) "MorixEngine." #Class "::" #member,
const char* const kClothNames[] = {
#include "Modules/Cloth/ClothBindings.inc"
    nullptr};
#undef MORIX_CLOTH_CALL
// Takes the address of the matching function above, so an entry without an implementation is a
// compile error. Both tables come from the same include in the same order, which is what pairs
// name n with function n.
#define MORIX_CLOTH_CALL(Class, member) reinterpret_cast<const void*>(&Class##_##member),
const void* const kClothFunctions[] = {
#include "Modules/Cloth/ClothBindings.inc"
    nullptr};
#undef MORIX_CLOTH_CALL
#undef MORIX_CLOTH_PROPERTY
#undef MORIX_CLOTH_GETTER
#undef MORIX_CLOTH_STRUCT_PROPERTY
#undef MORIX_CLOTH_METHOD
// Both arrays hold pointers of equal size, so equal byte sizes mean equal entry counts.
static_assert(sizeof(kClothNames) == sizeof(kClothFunctions), "one function for each name");
// Leaves out the closing nullptr: 59 array entries give 58 calls.
constexpr size_t kClothCallCount = sizeof(kClothNames) / sizeof(kClothNames[0]) - 1;
static_assert(kClothCallCount == 58, "the cloth's internal calls");
} // namespace

// The count excludes the terminator, so callers may index from 0 to count - 1. The table is static
// and is not the caller's to free.
const char* const* GetClothBindingNames(size_t& count)
{
    count = kClothCallCount;
    return kClothNames;
}

// No count is passed, so the closing nullptr is the end mark the tables carry and must stay last
// in both.
void RegisterClothBindings() { RegisterInternalCallTable(kClothNames, kClothFunctions); }
} // namespace morix
