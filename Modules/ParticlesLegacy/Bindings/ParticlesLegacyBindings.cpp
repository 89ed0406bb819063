/*
 * Connects the script-side legacy particle classes to the native emitter, animator and renderer. A
 * call arrives with the managed object, is resolved to its native component by EmitterOf,
 * AnimatorOf or RendererOf, and then reads or writes that component, with arrays copied between
 * managed and native memory. The rows of one include file are expanded twice, into a table of
 * names and a table of functions, which must stay in step because registration receives them as a
 * pair. The script Particle class is looked up on first use, cached in a cell, and replaced or
 * released through domain callbacks.
 */
#include "Modules/ParticlesLegacy/Bindings/ParticlesLegacyBindings.h"

#include <algorithm>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"

namespace morix
{
struct ParticleScriptClassCell
{
    // Null when the class has not been found; ParticleEmitter_get_particles checks for that before
    // making an array.
    MonoClass* particleClass = nullptr;
};

namespace
{
constexpr const char* kModuleAssembly = "MorixEngine.ParticlesLegacyModule.dll";

// Null until the first GetParticleScriptClass call and again after a release, so read it through
// that function.
ParticleScriptClassCell* s_ParticleClass = nullptr;

// The managed EmitParticleArguments, passed by address to Emit3.
struct EmitParticleArguments
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    // Four float channels here; Emit3 turns them into bytes before the particle is stored.
    ColorRGBA color;
    float rotation;
    float angularVelocity;
};
// Two vectors of 12 bytes, two floats, a 16-byte colour and two more floats: 24 + 8 + 16 + 8 = 56.
// A field added or moved on one side only would shift what the other side reads.
static_assert(sizeof(EmitParticleArguments) == 56, "scripts pass the arguments with this layout");
// The UV tile bindings make arrays of Rect but copy their elements as Vector4f, which needs equal
// sizes.
static_assert(sizeof(Rectf) == 16 && sizeof(Vector4f) == 16, "a UV frame is one managed Rect");

// Looks the class up anew for every cell, so a reload does not carry over a class pointer from
// before it.
ParticleScriptClassCell* NewParticleScriptClassCell()
{
    ParticleScriptClassCell* cell = MORIX_NEW(ParticleScriptClassCell, kMemScriptManager);
    cell->particleClass = FindManagedClassByPath(kModuleAssembly, "MorixEngine", "Particle");
    return cell;
}

void ReleaseParticleScriptClass()
{
    // The memory label has to match the one the cell was allocated with in
    // NewParticleScriptClassCell.
    MORIX_DELETE(s_ParticleClass, kMemScriptManager);
    s_ParticleClass = nullptr;
}

// Domain callback: drops the old cell before building the new one. Pointers to a cell must not be
// kept across a reload, since this frees it.
void ReloadParticleScriptClass()
{
    ReleaseParticleScriptClass();
    s_ParticleClass = NewParticleScriptClassCell();
}

// Booleans cross the script boundary as one byte, here always exactly 0 or 1; the setters accept
// any nonzero byte as true.
uint8_t Bool(bool value) { return value ? 1 : 0; }
// The argument order matters: std::max returns its first argument when the comparison fails, so a
// NaN becomes 0, just as -2 does.
float NotNegative(float value) { return std::max(0.0f, value); }

// 0..1, times 255, plus 0.5, truncated; NaN as 0.
uint8_t ColorByte(float channel)
{
    // A NaN fails the first comparison and becomes 0, which keeps the cast to a byte defined. A
    // channel of 0.5 gives 127.5 + 0.5 = 128.
    const float clamped = channel > 0.0f ? (channel < 1.0f ? channel : 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// The elements of a managed array of 60-byte particles; a mismatched assembly's elements are
// refused rather than read past their ends.
const ScriptParticle* ParticleElements(MonoArray* array, int32_t length)
{
    // Tested before the class is queried, so a null array is never asked for its class and an
    // empty one never for the address of its first element.
    if (array == nullptr || length == 0)
        return nullptr;
    if (GetManagedArrayClassElementSize(GetClassOfManagedObject(reinterpret_cast<MonoObject*>(array))) != sizeof(ScriptParticle))
    {
        ThrowEngineException("The particle array's elements are not the %d-byte Particle struct of %s", static_cast<int>(sizeof(ScriptParticle)),
                             kModuleAssembly);
        return nullptr;
    }
    // Points into the managed array itself, not at a copy, so it is meant for use within the
    // current call.
    return static_cast<const ScriptParticle*>(ManagedArrayElementAddress(array, 0, sizeof(ScriptParticle)));
}

// These three resolve the native component behind a script object; the bindings below dereference
// the result without a further check.
ParticleEmitter& EmitterOf(MonoObject* self) { return NativeThisOrThrow<ParticleEmitter>(self); }
ParticleAnimator& AnimatorOf(MonoObject* self) { return NativeThisOrThrow<ParticleAnimator>(self); }
ParticleRenderer& RendererOf(MonoObject* self) { return NativeThisOrThrow<ParticleRenderer>(self); }

// ParticleEmitter
uint8_t ParticleEmitter_get_emit(MonoObject* self) { return Bool(EmitterOf(self).GetEmit()); }
void ParticleEmitter_set_emit(MonoObject* self, uint8_t value) { EmitterOf(self).SetEmit(value != 0); }
float ParticleEmitter_get_minSize(MonoObject* self) { return EmitterOf(self).GetMinSize(); }
// Negative sizes, energies and emission rates become 0 here. The minimum is not compared with the
// maximum, so scripts can set the two in either order.
void ParticleEmitter_set_minSize(MonoObject* self, float value) { EmitterOf(self).SetMinSize(NotNegative(value)); }
float ParticleEmitter_get_maxSize(MonoObject* self) { return EmitterOf(self).GetMaxSize(); }
void ParticleEmitter_set_maxSize(MonoObject* self, float value) { EmitterOf(self).SetMaxSize(NotNegative(value)); }
float ParticleEmitter_get_minEnergy(MonoObject* self) { return EmitterOf(self).GetMinEnergy(); }
void ParticleEmitter_set_minEnergy(MonoObject* self, float value) { EmitterOf(self).SetMinEnergy(NotNegative(value)); }
float ParticleEmitter_get_maxEnergy(MonoObject* self) { return EmitterOf(self).GetMaxEnergy(); }
void ParticleEmitter_set_maxEnergy(MonoObject* self, float value) { EmitterOf(self).SetMaxEnergy(NotNegative(value)); }
float ParticleEmitter_get_minEmission(MonoObject* self) { return EmitterOf(self).GetMinEmission(); }
void ParticleEmitter_set_minEmission(MonoObject* self, float value) { EmitterOf(self).SetMinEmission(NotNegative(value)); }
float ParticleEmitter_get_maxEmission(MonoObject* self) { return EmitterOf(self).GetMaxEmission(); }
void ParticleEmitter_set_maxEmission(MonoObject* self, float value) { EmitterOf(self).SetMaxEmission(NotNegative(value)); }
float ParticleEmitter_get_emitterVelocityScale(MonoObject* self) { return EmitterOf(self).GetEmitterVelocityScale(); }
// Passed on with its sign, unlike the ranges above: a negative scale is not raised to 0.
void ParticleEmitter_set_emitterVelocityScale(MonoObject* self, float value) { EmitterOf(self).SetEmitterVelocityScale(value); }
// Vectors travel by pointer: the getter fills the caller's storage and the setter reads from it,
// so neither returns a struct by value.
void ParticleEmitter_INTERNAL_get_worldVelocity(MonoObject* self, Vector3f* out) { *out = EmitterOf(self).GetWorldVelocity(); }
void ParticleEmitter_INTERNAL_set_worldVelocity(MonoObject* self, const Vector3f* value) { EmitterOf(self).SetWorldVelocity(*value); }
void ParticleEmitter_INTERNAL_get_localVelocity(MonoObject* self, Vector3f* out) { *out = EmitterOf(self).GetLocalVelocity(); }
void ParticleEmitter_INTERNAL_set_localVelocity(MonoObject* self, const Vector3f* value) { EmitterOf(self).SetLocalVelocity(*value); }
void ParticleEmitter_INTERNAL_get_rndVelocity(MonoObject* self, Vector3f* out) { *out = EmitterOf(self).GetRndVelocity(); }
void ParticleEmitter_INTERNAL_set_rndVelocity(MonoObject* self, const Vector3f* value) { EmitterOf(self).SetRndVelocity(*value); }
uint8_t ParticleEmitter_get_useWorldSpace(MonoObject* self) { return Bool(EmitterOf(self).GetUseWorldSpace()); }
void ParticleEmitter_set_useWorldSpace(MonoObject* self, uint8_t value) { EmitterOf(self).SetUseWorldSpace(value != 0); }
uint8_t ParticleEmitter_get_rndRotation(MonoObject* self) { return Bool(EmitterOf(self).GetRndRotation()); }
void ParticleEmitter_set_rndRotation(MonoObject* self, uint8_t value) { EmitterOf(self).SetRndRotation(value != 0); }
float ParticleEmitter_get_angularVelocity(MonoObject* self) { return EmitterOf(self).GetAngularVelocity(); }
void ParticleEmitter_set_angularVelocity(MonoObject* self, float value) { EmitterOf(self).SetAngularVelocity(value); }
float ParticleEmitter_get_rndAngularVelocity(MonoObject* self) { return EmitterOf(self).GetRndAngularVelocity(); }
// The random spread is kept at 0 or above, while the base angular velocity keeps its sign and so
// its direction of spin.
void ParticleEmitter_set_rndAngularVelocity(MonoObject* self, float value) { EmitterOf(self).SetRndAngularVelocity(NotNegative(value)); }

// Returns a new array filled from the emitter, so editing it changes nothing until a script
// assigns it back through set_particles.
MonoArray* ParticleEmitter_get_particles(MonoObject* self)
{
    const ParticleEmitter& emitter = EmitterOf(self);
    const ParticleScriptClassCell* cell = GetParticleScriptClass();
    // Without the class no array can be made, so this is raised before the allocation.
    if (cell->particleClass == nullptr)
        ThrowNullReferenceException("(null)");
    const int32_t count = static_cast<int32_t>(emitter.GetParticleCount());
    MonoArray* array = NewManagedArray(cell->particleClass, sizeof(ScriptParticle), static_cast<uint64_t>(count));
    // An empty emitter still yields an array of length 0; only the element address and the copy
    // are skipped.
    if (count > 0)
        emitter.ReadParticles(static_cast<ScriptParticle*>(ManagedArrayElementAddress(array, 0, sizeof(ScriptParticle))), 0, count);
    return array;
}

// A null array holds no particles and so removes them all.
void ParticleEmitter_set_particles(MonoObject* self, MonoArray* particles)
{
    const int32_t length = ManagedArrayLength(particles);
    const ScriptParticle* elements = ParticleElements(particles, length);
    // The length is passed on only together with a usable pointer, so the emitter never receives a
    // positive count with null elements.
    EmitterOf(self).SetParticles(elements, elements != nullptr ? length : 0);
}

int32_t ParticleEmitter_get_particleCount(MonoObject* self) { return static_cast<int32_t>(EmitterOf(self).GetParticleCount()); }
void ParticleEmitter_INTERNAL_CALL_ClearParticles(MonoObject* self) { EmitterOf(self).ClearParticles(); }

// The burst measures no emitter movement, and the next timed emission measures from here. A
// negative count emits nothing.
void ParticleEmitter_Emit2(MonoObject* self, int32_t count)
{
    ParticleEmitter& emitter = EmitterOf(self);
    // Comes before Emit so that the burst starts from the emitter's current place rather than from
    // where it was last measured.
    emitter.ResetEmitterPosition();
    emitter.Emit(std::max(count, 0), 0.0f);
}

void ParticleEmitter_Emit3(MonoObject* self, const EmitParticleArguments* arguments)
{
    // The emitter is resolved before the argument is tested, so a call with both wrong reports the
    // object first.
    ParticleEmitter& emitter = EmitterOf(self);
    ThrowIfNullArgument(arguments);
    const ColorRGBA32 color(ColorByte(arguments->color.r), ColorByte(arguments->color.g), ColorByte(arguments->color.b),
                            ColorByte(arguments->color.a));
    // Size and energy go through as the script gave them, without the raising to 0 that the
    // property setters apply.
    emitter.EmitParticle(arguments->position, arguments->velocity, arguments->size, arguments->energy, color, arguments->rotation,
                         arguments->angularVelocity);
}

void ParticleEmitter_Simulate(MonoObject* self, float deltaTime) { EmitterOf(self).Simulate(deltaTime); }
uint8_t ParticleEmitter_get_enabled(MonoObject* self) { return Bool(EmitterOf(self).GetEnabled()); }
void ParticleEmitter_set_enabled(MonoObject* self, uint8_t value) { EmitterOf(self).SetEnabled(value != 0); }

// ParticleAnimator
uint8_t ParticleAnimator_get_doesAnimateColor(MonoObject* self) { return Bool(AnimatorOf(self).GetDoesAnimateColor()); }
void ParticleAnimator_set_doesAnimateColor(MonoObject* self, uint8_t value) { AnimatorOf(self).SetDoesAnimateColor(value != 0); }
void ParticleAnimator_INTERNAL_get_worldRotationAxis(MonoObject* self, Vector3f* out) { *out = AnimatorOf(self).GetWorldRotationAxis(); }
void ParticleAnimator_INTERNAL_set_worldRotationAxis(MonoObject* self, const Vector3f* value) { AnimatorOf(self).SetWorldRotationAxis(*value); }
void ParticleAnimator_INTERNAL_get_localRotationAxis(MonoObject* self, Vector3f* out) { *out = AnimatorOf(self).GetLocalRotationAxis(); }
void ParticleAnimator_INTERNAL_set_localRotationAxis(MonoObject* self, const Vector3f* value) { AnimatorOf(self).SetLocalRotationAxis(*value); }
float ParticleAnimator_get_sizeGrow(MonoObject* self) { return AnimatorOf(self).GetSizeGrow(); }
// Kept as given; the animator limits the growth base at 0 when it computes the step, so -3 acts
// like -1 there.
void ParticleAnimator_set_sizeGrow(MonoObject* self, float value) { AnimatorOf(self).SetSizeGrow(value); }
void ParticleAnimator_INTERNAL_get_rndForce(MonoObject* self, Vector3f* out) { *out = AnimatorOf(self).GetRndForce(); }
void ParticleAnimator_INTERNAL_set_rndForce(MonoObject* self, const Vector3f* value) { AnimatorOf(self).SetRndForce(*value); }
void ParticleAnimator_INTERNAL_get_force(MonoObject* self, Vector3f* out) { *out = AnimatorOf(self).GetForce(); }
void ParticleAnimator_INTERNAL_set_force(MonoObject* self, const Vector3f* value) { AnimatorOf(self).SetForce(*value); }
float ParticleAnimator_get_damping(MonoObject* self) { return AnimatorOf(self).GetDamping(); }
// Not clamped here: a value above 1 speeds particles up until the next transfer of the animator
// brings it back to 1.
void ParticleAnimator_set_damping(MonoObject* self, float value) { AnimatorOf(self).SetDamping(value); }
// Scripts see a plain bool; armed and had-particles both read as true.
uint8_t ParticleAnimator_get_autodestruct(MonoObject* self) { return Bool(AnimatorOf(self).GetAutodestructState() != kParticleAutodestructOff); }
void ParticleAnimator_set_autodestruct(MonoObject* self, uint8_t value)
{
    // Setting true always goes back to armed, even if particles were already seen. The next update
    // that finds particles moves the state on again.
    AnimatorOf(self).SetAutodestructState(value != 0 ? kParticleAutodestructArmed : kParticleAutodestructOff);
}

MonoArray* ParticleAnimator_get_colorAnimation(MonoObject* self)
{
    // Filled on the stack first, then copied into the new managed array, so scripts get a copy and
    // must assign it back to change the keys.
    ColorRGBA colors[ParticleAnimator::kColorKeyCount];
    AnimatorOf(self).GetColorAnimation(colors);
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassColor), sizeof(ColorRGBA), ParticleAnimator::kColorKeyCount);
    std::copy(colors, colors + ParticleAnimator::kColorKeyCount, static_cast<ColorRGBA*>(ManagedArrayElementAddress(array, 0, sizeof(ColorRGBA))));
    return array;
}

// The array's checks come before the animator's.
void ParticleAnimator_set_colorAnimation(MonoObject* self, MonoArray* colors)
{
    ThrowIfNullArgument(colors);
    // SetColorAnimation takes a bare pointer and reads kColorKeyCount elements from it, so a
    // shorter array would be read past its end.
    if (ManagedArrayLength(colors) != ParticleAnimator::kColorKeyCount)
    {
        ThrowEngineException(" Array needs to contain exactly 5 Colors for colorAnimation.");
        return;
    }
    ParticleAnimator& animator = AnimatorOf(self);
    animator.SetColorAnimation(static_cast<const ColorRGBA*>(ManagedArrayElementAddress(colors, 0, sizeof(ColorRGBA))));
}

// ParticleRenderer
int32_t ParticleRenderer_get_particleRenderMode(MonoObject* self) { return RendererOf(self).GetRenderMode(); }
void ParticleRenderer_set_particleRenderMode(MonoObject* self, int32_t value)
{
    // Any value is kept as scripts gave it.
    RendererOf(self).SetRenderMode(static_cast<ParticleRenderMode>(value));
}
float ParticleRenderer_get_lengthScale(MonoObject* self) { return RendererOf(self).GetLengthScale(); }
void ParticleRenderer_set_lengthScale(MonoObject* self, float value) { RendererOf(self).SetLengthScale(value); }
float ParticleRenderer_get_velocityScale(MonoObject* self) { return RendererOf(self).GetVelocityScale(); }
void ParticleRenderer_set_velocityScale(MonoObject* self, float value) { RendererOf(self).SetVelocityScale(value); }
float ParticleRenderer_get_cameraVelocityScale(MonoObject* self) { return RendererOf(self).GetCameraVelocityScale(); }
void ParticleRenderer_set_cameraVelocityScale(MonoObject* self, float value) { RendererOf(self).SetCameraVelocityScale(value); }
float ParticleRenderer_get_maxParticleSize(MonoObject* self) { return RendererOf(self).GetMaxParticleSize(); }
void ParticleRenderer_set_maxParticleSize(MonoObject* self, float value) { RendererOf(self).SetMaxParticleSize(value); }
int32_t ParticleRenderer_get_uvAnimationXTile(MonoObject* self) { return RendererOf(self).GetUVAnimationXTile(); }
// Tile and cycle settings are handed to the renderer unchanged; no range is applied at this level.
void ParticleRenderer_set_uvAnimationXTile(MonoObject* self, int32_t value) { RendererOf(self).SetUVAnimationXTile(value); }
int32_t ParticleRenderer_get_uvAnimationYTile(MonoObject* self) { return RendererOf(self).GetUVAnimationYTile(); }
void ParticleRenderer_set_uvAnimationYTile(MonoObject* self, int32_t value) { RendererOf(self).SetUVAnimationYTile(value); }
float ParticleRenderer_get_uvAnimationCycles(MonoObject* self) { return RendererOf(self).GetUVAnimationCycles(); }
void ParticleRenderer_set_uvAnimationCycles(MonoObject* self, float value) { RendererOf(self).SetUVAnimationCycles(value); }

MonoArray* ParticleRenderer_get_uvTiles(MonoObject* self)
{
    const ParticleRenderer& renderer = RendererOf(self);
    // A renderer without frames counts as having 0, whatever its frame count says, so the copy
    // below never starts from null.
    const int32_t count = renderer.GetUVFrames() != nullptr ? renderer.GetUVFrameCount() : 0;
    // The lower limit matters before the cast: a count of -1 would otherwise turn into a huge
    // unsigned length.
    MonoArray* array = NewManagedArray(GetEngineClass(kEngineClassRect), sizeof(Rectf), static_cast<uint64_t>(std::max(count, 0)));
    if (count > 0)
        std::copy(renderer.GetUVFrames(), renderer.GetUVFrames() + count, static_cast<Vector4f*>(ManagedArrayElementAddress(array, 0, sizeof(Vector4f))));
    return array;
}

void ParticleRenderer_set_uvTiles(MonoObject* self, MonoArray* tiles)
{
    ThrowIfNullArgument(tiles);
    ParticleRenderer& renderer = RendererOf(self);
    const int32_t count = ManagedArrayLength(tiles);
    // An empty array is passed as a null pointer with count 0, whereas a null array has already
    // been refused above.
    renderer.SetUVFrames(count > 0 ? static_cast<const Vector4f*>(ManagedArrayElementAddress(tiles, 0, sizeof(Vector4f))) : nullptr, count);
}

// The entries of the rows, as names and as functions.
#define MORIX_LEGACY_PARTICLES_PROPERTY(Class, prop, Cs) MORIX_LEGACY_PARTICLES_CALL(Class, get_##prop) MORIX_LEGACY_PARTICLES_CALL(Class, set_##prop)
#define MORIX_LEGACY_PARTICLES_GETTER(Class, prop, Cs) MORIX_LEGACY_PARTICLES_CALL(Class, get_##prop)
// A vector property gives two entries with the INTERNAL_ prefix, matching the pointer-passing
// functions above.
#define MORIX_LEGACY_PARTICLES_VECTOR(Class, prop)                                                                                         \
    MORIX_LEGACY_PARTICLES_CALL(Class, INTERNAL_get_##prop) MORIX_LEGACY_PARTICLES_CALL(Class, INTERNAL_set_##prop)
// The declaration text of a row is ignored here; only the class and member reach the tables.
#define MORIX_LEGACY_PARTICLES_METHOD(Class, member, declaration) MORIX_LEGACY_PARTICLES_CALL(Class, member)
#define MORIX_LEGACY_PARTICLES_INTERNAL(Class, member, declaration) MORIX_LEGACY_PARTICLES_CALL(Class, member)
// First meaning of a row: its name. ParticleEmitter with get_emit becomes
// "MorixEngine.ParticleEmitter::get_emit". The row macros expand this one where they are used, so
// redefining it is enough to build the second table.
#define MORIX_LEGACY_PARTICLES_CALL(Class, member) "MorixEngine." #Class "::" #member,
const char* const kParticlesLegacyNames[] = {
#include "Modules/ParticlesLegacy/Bindings/ParticlesLegacyBindings.inc"
    nullptr};
#undef MORIX_LEGACY_PARTICLES_CALL
// Second meaning of the same row: the address of the function, here ParticleEmitter_get_emit. A
// row without a matching function does not compile, so function names must follow the Class_member
// pattern.
#define MORIX_LEGACY_PARTICLES_CALL(Class, member) reinterpret_cast<const void*>(&Class##_##member),
// Filled from the same rows in the same order, so index i here is the function for name i. Both
// tables end in a null.
const void* const kParticlesLegacyFunctions[] = {
#include "Modules/ParticlesLegacy/Bindings/ParticlesLegacyBindings.inc"
    nullptr};
#undef MORIX_LEGACY_PARTICLES_CALL
#undef MORIX_LEGACY_PARTICLES_PROPERTY
#undef MORIX_LEGACY_PARTICLES_GETTER
#undef MORIX_LEGACY_PARTICLES_VECTOR
#undef MORIX_LEGACY_PARTICLES_METHOD
#undef MORIX_LEGACY_PARTICLES_INTERNAL
static_assert(sizeof(kParticlesLegacyNames) == sizeof(kParticlesLegacyFunctions), "one function for each name");
// The closing null is not counted.
constexpr size_t kParticlesLegacyCallCount = sizeof(kParticlesLegacyNames) / sizeof(kParticlesLegacyNames[0]) - 1;
// Adding or removing a row means changing this number as well, which catches a row lost by
// accident.
static_assert(kParticlesLegacyCallCount == 75, "the legacy particle classes' internal calls");
} // namespace

// Built on first use, and the domain callbacks are registered with it, so a program that never
// asks for the class does neither. The cell is never null, but the class inside it may be.
ParticleScriptClassCell* GetParticleScriptClass()
{
    if (s_ParticleClass == nullptr)
    {
        s_ParticleClass = NewParticleScriptClassCell();
        RegisterDomainCallbacks(&ReloadParticleScriptClass, &ReleaseParticleScriptClass);
    }
    return s_ParticleClass;
}

const char* const* GetParticlesLegacyBindingNames(size_t& count)
{
    // The count leaves out the closing null, so a caller may loop by count or stop at the null.
    count = kParticlesLegacyCallCount;
    return kParticlesLegacyNames;
}

// No count is passed: the null entries that close both tables mark their end, so they must stay
// last.
void RegisterParticlesLegacyBindings() { RegisterInternalCallTable(kParticlesLegacyNames, kParticlesLegacyFunctions); }
} // namespace morix
