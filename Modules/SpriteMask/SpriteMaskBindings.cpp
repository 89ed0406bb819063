// The internal calls of "MorixEngine.SpriteMask": a null or dead mask throws
// NullReferenceException without a message (set_sprite takes the argument's ID first). Main
// thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/SpriteMask/SpriteMaskModule.h"

namespace morix
{
namespace
{
// Each call below resolves its mask through here, so none checks for null itself; the throw leaves
// the call before a mask is read or changed.
SpriteMask& ThisMask(MonoObject* self) { return NativeThisOrThrow<SpriteMask>(self); }

// The mask keeps its sprite as an instance ID, so the managed object is found from that ID, with
// loading, and not from the mask's cached sprite pointer.
MonoObject* SpriteMask_get_sprite(MonoObject* self) { return ManagedObjectFromInstanceIDLoading(ThisMask(self).GetSprite()); }
void SpriteMask_set_sprite(MonoObject* self, MonoObject* sprite)
{
    // A null sprite becomes ID 0, the value a new mask starts with, so assigning null from a
    // script takes the sprite away.
    const InstanceID id = sprite != nullptr ? GetInstanceIDOfManagedObject(sprite) : 0;
    ThisMask(self).SetSprite(id);
}
float SpriteMask_get_alphaCutoff(MonoObject* self) { return ThisMask(self).GetAlphaCutoff(); }
void SpriteMask_set_alphaCutoff(MonoObject* self, float value) { ThisMask(self).SetAlphaCutoff(value); }
bool SpriteMask_get_isCustomRangeActive(MonoObject* self) { return ThisMask(self).IsCustomRangeActive(); }
// The flag comes in as a byte and is compared with 0, so every non-zero value, 2 as much as 1,
// turns the range on.
void SpriteMask_set_isCustomRangeActive(MonoObject* self, uint8_t value) { ThisMask(self).SetCustomRangeActive(value != 0); }
int32_t SpriteMask_get_frontSortingLayerID(MonoObject* self) { return ThisMask(self).GetFrontSortingLayerID(); }
// An ID the mask rejects raises no exception here: the script finds the old layer when it reads
// the property back.
void SpriteMask_set_frontSortingLayerID(MonoObject* self, int32_t id) { ThisMask(self).SetFrontSortingLayerID(id); }
int32_t SpriteMask_get_frontSortingOrder(MonoObject* self) { return ThisMask(self).GetFrontSortingOrder(); }
// Orders cross as 32 bits but the mask stores 16, so only -32768 to 32767 can read back unchanged;
// 40000 cannot.
void SpriteMask_set_frontSortingOrder(MonoObject* self, int32_t order) { ThisMask(self).SetFrontSortingOrder(order); }
int32_t SpriteMask_get_backSortingLayerID(MonoObject* self) { return ThisMask(self).GetBackSortingLayerID(); }
void SpriteMask_set_backSortingLayerID(MonoObject* self, int32_t id) { ThisMask(self).SetBackSortingLayerID(id); }
int32_t SpriteMask_get_backSortingOrder(MonoObject* self) { return ThisMask(self).GetBackSortingOrder(); }
void SpriteMask_set_backSortingOrder(MonoObject* self, int32_t order) { ThisMask(self).SetBackSortingOrder(order); }
// The bounds go out through the caller's pointer, not as a return value; a dead mask throws before
// the assignment, leaving result unwritten.
void SpriteMask_GetSpriteBounds(MonoObject* self, AABB* result) { *result = ThisMask(self).GetSpriteBounds(); }

// clang-format off
#define MORIX_SPRITEMASK_CALLS(CALL) \
    CALL("SpriteMask", get_sprite, SpriteMask_get_sprite) \
    CALL("SpriteMask", set_sprite, SpriteMask_set_sprite) \
    CALL("SpriteMask", get_alphaCutoff, SpriteMask_get_alphaCutoff) \
    CALL("SpriteMask", set_alphaCutoff, SpriteMask_set_alphaCutoff) \
    CALL("SpriteMask", get_isCustomRangeActive, SpriteMask_get_isCustomRangeActive) \
    CALL("SpriteMask", set_isCustomRangeActive, SpriteMask_set_isCustomRangeActive) \
    CALL("SpriteMask", get_frontSortingLayerID, SpriteMask_get_frontSortingLayerID) \
    CALL("SpriteMask", set_frontSortingLayerID, SpriteMask_set_frontSortingLayerID) \
    CALL("SpriteMask", get_frontSortingOrder, SpriteMask_get_frontSortingOrder) \
    CALL("SpriteMask", set_frontSortingOrder, SpriteMask_set_frontSortingOrder) \
    CALL("SpriteMask", get_backSortingLayerID, SpriteMask_get_backSortingLayerID) \
    CALL("SpriteMask", set_backSortingLayerID, SpriteMask_set_backSortingLayerID) \
    CALL("SpriteMask", get_backSortingOrder, SpriteMask_get_backSortingOrder) \
    CALL("SpriteMask", set_backSortingOrder, SpriteMask_set_backSortingOrder) \
    CALL("SpriteMask", INTERNAL_CALL_GetSpriteBounds, SpriteMask_GetSpriteBounds)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSpriteMask, MORIX_SPRITEMASK_CALLS)
} // namespace

// Both tables come from the MORIX_SPRITEMASK_CALLS list, so a new call needs one row there, under
// the name its managed declaration uses.
void RegisterSpriteMaskBindings() { RegisterInternalCallTable(kSpriteMaskNames, kSpriteMaskFunctions); }
} // namespace morix
