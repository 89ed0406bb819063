// The internal calls of "MorixEngine.V2U.SpriteAtlas" (its tag, variant flag and sprite count, and
// copies of its packed sprites bound to it) and "MorixEngine.V2U.SpriteAtlasManager" (Register).
// A null or dead atlas throws NullReferenceException without a message. Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// Gives scripts copies of an atlas's packed sprites, along with a few of its properties, and
// passes atlases that scripts supply to the atlas manager. The sprite getters first collect
// instance IDs, either the whole packed list or the matches for a name, and then clone the sprites
// behind them and bind the clones to the atlas. While cloning runs, a RequestsPaused guard
// switches off the manager's request recording and afterwards puts back the earlier state. The
// atlas is resolved before temporary arrays or the guard exist, so a null or dead atlas throws
// with nothing to undo.
SpriteAtlas& ThisAtlas(MonoObject* self) { return NativeThisOrThrow<SpriteAtlas>(self); }

// Requests stay off while the copies wake, so copying records no atlas request.
class RequestsPaused
{
public:
    RequestsPaused() : m_Manager(GetSpriteAtlasManagerPtr())
    {
        if (m_Manager != nullptr)
        {
            // The old state must be read before it is overwritten. This also makes nesting work:
            // an inner guard reads false and restores false, leaving requests off until the outer
            // one ends.
            m_Was = m_Manager->AreRequestsEnabled();
            m_Manager->SetRequestsEnabled(false);
        }
    }
    // Puts back what the constructor found, not simply true, so requests that were already off
    // stay off.
    ~RequestsPaused()
    {
        if (m_Manager != nullptr)
            m_Manager->SetRequestsEnabled(m_Was);
    }
    // A copied guard would restore the state a second time, possibly while another guard still
    // needs requests off.
    RequestsPaused(const RequestsPaused&) = delete;
    RequestsPaused& operator=(const RequestsPaused&) = delete;

private:
    // Not owned. It is fetched once, so the manager that was paused is the one restored; null
    // makes both ends of the guard do nothing.
    SpriteAtlasManager* m_Manager;
    // The initial value remains only when there is no manager, and then it is not read.
    bool m_Was = true;
};

// A copy of the packed sprite bound to the atlas, or null when it cannot be had.
Sprite* CopyPackedSprite(const SpriteAtlas& atlas, InstanceID id)
{
    // ID 0 means no sprite and is never looked up; an ID whose sprite can't be resolved ends in
    // the same null.
    Sprite* source = id != 0 ? PPtr<Sprite>::FromInstanceID(id).Get() : nullptr;
    if (source == nullptr)
        return nullptr;
    Object* clone = CloneObject(*source);
    // The type check has to come before the static_cast below, which checks nothing itself.
    if (clone == nullptr || !clone->IsDerivedFrom(Sprite::GetStaticTypeRecord()))
        return nullptr;
    Sprite* copy = static_cast<Sprite*>(clone);
    // The binding is set on the clone, so the packed source sprite keeps its own state.
    copy->SetAtlas(atlas.GetInstanceID());
    return copy;
}

// Fills the array from its start and returns the number of slots walked, the smaller of the ID
// count and the array length. Five IDs and an array of three give three copies and a result of 3;
// a null array gives 0.
int32_t FillWithCopies(const SpriteAtlas& atlas, const dynamic_array<InstanceID>& ids, MonoArray* sprites)
{
    const int32_t length = sprites != nullptr ? ManagedArrayLength(sprites) : 0;
    const int32_t count = static_cast<int32_t>(ids.size()) < length ? static_cast<int32_t>(ids.size()) : length;
    // Lives until the function returns, so it covers all the clones and the creation of their
    // wrappers.
    RequestsPaused paused;
    for (int32_t i = 0; i < count; ++i)
    {
        Sprite* copy = CopyPackedSprite(atlas, ids[static_cast<size_t>(i)]);
        if (copy == nullptr)
        {
            MORIX_LOG_ERROR("Unable to load Sprite.  Please ensure SpriteAtlas has access to included Sprites.  This is usually accomplished via "
                            "local files or a loaded Asset Bundle.");
            // The slot keeps whatever the script's array held there, and later sprites stay at the
            // index of their ID.
            continue;
        }
        SetManagedArrayObjectElement(sprites, i, GetOrCreateManagedObject(copy));
    }
    return count;
}

bool SpriteAtlas_get_isVariant(MonoObject* self) { return ThisAtlas(self).IsVariant(); }
int32_t SpriteAtlas_get_spriteCount(MonoObject* self) { return static_cast<int32_t>(ThisAtlas(self).GetPackedSprites().size()); }
MonoString* SpriteAtlas_get_tag(MonoObject* self)
{
    const String& tag = ThisAtlas(self).GetTag();
    return NewManagedStringWithLength(tag.c_str(), static_cast<uint32_t>(tag.length()));
}

int32_t SpriteAtlas_GetSprites(MonoObject* self, MonoArray* sprites)
{
    const SpriteAtlas& atlas = ThisAtlas(self);
    // The IDs are copied out first, so the packed list isn't being iterated while sprites are
    // cloned.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (const PPtr<Sprite>& packed : atlas.GetPackedSprites())
        ids.push_back(packed.GetInstanceID());
    return FillWithCopies(atlas, ids, sprites);
}

int32_t SpriteAtlas_GetSpritesByName(MonoObject* self, MonoArray* sprites, MonoString* name)
{
    const SpriteAtlas& atlas = ThisAtlas(self);
    const String text = ManagedStringToEngineString(name);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // The last argument is false here and true in SpriteAtlas_GetSprite, which uses just the first
    // ID found.
    atlas.FindSpritesByName(ids, text.c_str(), text.length(), false);
    return FillWithCopies(atlas, ids, sprites);
}

MonoObject* SpriteAtlas_GetSprite(MonoObject* self, MonoString* name)
{
    const SpriteAtlas& atlas = ThisAtlas(self);
    const String text = ManagedStringToEngineString(name);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    atlas.FindSpritesByName(ids, text.c_str(), text.length(), true);
    // No match gives the script null without an exception, and the guard below isn't set up for
    // nothing.
    if (ids.empty())
        return nullptr;
    RequestsPaused paused;
    return GetOrCreateManagedObject(CopyPackedSprite(atlas, ids[0]));
}

// Unlike the atlas getters, this doesn't throw for an atlas without a native object: it registers
// ID 0 in its place. Without a manager the call does nothing.
void SpriteAtlasManager_Register(MonoObject* managedAtlas)
{
    const SpriteAtlas* atlas = NativeOfManaged<SpriteAtlas>(managedAtlas);
    if (SpriteAtlasManager* manager = GetSpriteAtlasManagerPtr())
        manager->Register(atlas != nullptr ? atlas->GetInstanceID() : 0);
}

// clang-format off
#define MORIX_SPRITE_ATLAS_CALLS(CALL) \
    CALL("V2U.SpriteAtlasManager", Register, SpriteAtlasManager_Register) \
    CALL("V2U.SpriteAtlas", get_isVariant, SpriteAtlas_get_isVariant) \
    CALL("V2U.SpriteAtlas", get_spriteCount, SpriteAtlas_get_spriteCount) \
    CALL("V2U.SpriteAtlas", get_tag, SpriteAtlas_get_tag) \
    CALL("V2U.SpriteAtlas", GetSprites, SpriteAtlas_GetSprites) \
    CALL("V2U.SpriteAtlas", GetSpritesByName, SpriteAtlas_GetSpritesByName) \
    CALL("V2U.SpriteAtlas", GetSprite, SpriteAtlas_GetSprite)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kSpriteAtlas, MORIX_SPRITE_ATLAS_CALLS)
} // namespace

void RegisterSpriteAtlasBindings() { RegisterInternalCallTable(kSpriteAtlasNames, kSpriteAtlasFunctions); }
} // namespace morix
