// The internal calls of "MorixEngine.Gradient": a managed Gradient owns a native Gradient whose
// address is its first field; "Init" makes it (the default gradient) and "Cleanup" deletes it.
// Key arrays cross as the managed GradientColorKey {Color, time} and GradientAlphaKey {alpha,
// time}, the native key records' own layouts. A null or over-long key array is logged and
// changes nothing; every call that needs the native gradient throws "NullReferenceException"
// ("GetRef") without one, the setters after their arrays were checked. Main thread, but
// "Cleanup" runs on the collector's finalizer thread.

#include <cstring>

#include "Foundation/Math/Gradient.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"

namespace morix
{
namespace
{
constexpr float kTimeScale = 1.0f / 65535.0f;

Gradient* NativeGradient(MonoObject* self)
{
    return self != nullptr ? static_cast<Gradient*>(GetManagedObjectNativePointer(self)) : nullptr;
}

Gradient& GradientOrThrow(MonoObject* self)
{
    Gradient* gradient = NativeGradient(self);
    if (gradient == nullptr)
        ThrowNullReferenceException("GetRef");
    return *gradient;
}

// Null for a missing array; a present empty one is no missing one.
template<class Key>
const Key* KeysOf(MonoArray* keys, int32_t& count)
{
    static const Key kNoKey{};
    count = keys != nullptr ? ManagedArrayLength(keys) : 0;
    if (keys == nullptr)
        return nullptr;
    return count > 0 ? static_cast<const Key*>(ManagedArrayElementAddress(keys, 0, sizeof(Key))) : &kNoKey;
}

// The arrays are checked before the native gradient is asked for: a refused array changes
// nothing and throws nothing. The check is the setter's own, run on a scratch gradient.
template<class Apply>
void SetChecked(MonoObject* self, Apply&& apply)
{
    Gradient* gradient = NativeGradient(self);
    if (gradient == nullptr)
    {
        Gradient scratch;
        if (!apply(scratch))
            return;
        ThrowNullReferenceException("GetRef");
    }
    apply(*gradient);
}

// The field is cleared too: a second Cleanup (only reflection can make one) or a later call
// finds no gradient instead of a freed one.
void Gradient_Cleanup(MonoObject* self)
{
    Gradient* gradient = NativeGradient(self);
    if (gradient == nullptr)
        return;
    SetManagedObjectNativePointer(self, nullptr);
    MORIX_DELETE(gradient, kMemScriptingNativeRuntime);
}

void Gradient_Init(MonoObject* self)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // A second Init (only reflection can make one) replaces the gradient without leaking it.
    Gradient_Cleanup(self);
    SetManagedObjectNativePointer(self, MORIX_NEW(Gradient, kMemScriptingNativeRuntime));
}

void Gradient_Evaluate(MonoObject* self, float time, ColorRGBA* result) { *result = GradientOrThrow(self).Evaluate(time); }

MonoArray* Gradient_get_colorKeys(MonoObject* self)
{
    const Gradient& gradient = GradientOrThrow(self);
    MonoClass* keyClass = GetEngineClass(kEngineClassGradientColorKey);
    const int32_t count = gradient.GetColorKeyCount();
    MonoArray* keys = keyClass != nullptr ? NewManagedArray(keyClass, sizeof(GradientColorKey), static_cast<uint64_t>(count)) : nullptr;
    if (keys == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const ColorRGBA& slot = gradient.GetKey(i);
        const GradientColorKey key{ColorRGBA(slot.r, slot.g, slot.b, 1.0f), gradient.GetColorTime(i) * kTimeScale};
        std::memcpy(ManagedArrayElementAddress(keys, i, sizeof(GradientColorKey)), &key, sizeof(key));
    }
    return keys;
}

MonoArray* Gradient_get_alphaKeys(MonoObject* self)
{
    const Gradient& gradient = GradientOrThrow(self);
    MonoClass* keyClass = GetEngineClass(kEngineClassGradientAlphaKey);
    const int32_t count = gradient.GetAlphaKeyCount();
    MonoArray* keys = keyClass != nullptr ? NewManagedArray(keyClass, sizeof(GradientAlphaKey), static_cast<uint64_t>(count)) : nullptr;
    if (keys == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const GradientAlphaKey key{gradient.GetKey(i).a, gradient.GetAlphaTime(i) * kTimeScale};
        std::memcpy(ManagedArrayElementAddress(keys, i, sizeof(GradientAlphaKey)), &key, sizeof(key));
    }
    return keys;
}

void Gradient_set_colorKeys(MonoObject* self, MonoArray* keys)
{
    int32_t count = 0;
    const GradientColorKey* first = KeysOf<GradientColorKey>(keys, count);
    SetChecked(self, [&](Gradient& gradient) { return SetColorKeysFromScript(gradient, first, count); });
}

void Gradient_set_alphaKeys(MonoObject* self, MonoArray* keys)
{
    int32_t count = 0;
    const GradientAlphaKey* first = KeysOf<GradientAlphaKey>(keys, count);
    SetChecked(self, [&](Gradient& gradient) { return SetAlphaKeysFromScript(gradient, first, count); });
}

int32_t Gradient_get_mode(MonoObject* self) { return GradientOrThrow(self).GetMode(); }
void Gradient_set_mode(MonoObject* self, GradientMode mode) { GradientOrThrow(self).SetMode(mode); }

void Gradient_SetKeys(MonoObject* self, MonoArray* colorKeys, MonoArray* alphaKeys)
{
    int32_t colorCount = 0;
    int32_t alphaCount = 0;
    const GradientColorKey* colors = KeysOf<GradientColorKey>(colorKeys, colorCount);
    const GradientAlphaKey* alphas = KeysOf<GradientAlphaKey>(alphaKeys, alphaCount);
    SetChecked(self, [&](Gradient& gradient) { return SetKeysFromScript(gradient, colors, colorCount, alphas, alphaCount); });
}

// clang-format off
#define MORIX_GRADIENT_CALLS(CALL) \
    CALL("Gradient", Init, Gradient_Init) \
    CALL("Gradient", Cleanup, Gradient_Cleanup) \
    CALL("Gradient", INTERNAL_CALL_Evaluate, Gradient_Evaluate) \
    CALL("Gradient", get_colorKeys, Gradient_get_colorKeys) \
    CALL("Gradient", set_colorKeys, Gradient_set_colorKeys) \
    CALL("Gradient", get_alphaKeys, Gradient_get_alphaKeys) \
    CALL("Gradient", set_alphaKeys, Gradient_set_alphaKeys) \
    CALL("Gradient", get_mode, Gradient_get_mode) \
    CALL("Gradient", set_mode, Gradient_set_mode) \
    CALL("Gradient", SetKeys, Gradient_SetKeys)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGradient, MORIX_GRADIENT_CALLS)
} // namespace

void RegisterGradientBindings() { RegisterInternalCallTable(kGradientNames, kGradientFunctions); }
} // namespace morix
