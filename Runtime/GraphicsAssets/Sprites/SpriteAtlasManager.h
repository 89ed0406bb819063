#pragma once
// SpriteAtlasManager: the one registry from atlas tags to the atlases scripts have registered.
// A sprite that names tags nobody has registered yet leaves a request; once a frame (player-loop
// position 35, the last before the fixed steps) the manager asks the scripts, tag by tag, to
// provide those atlases, and Register binds the waiting sprites to the atlas that arrives.
//
// Scripts are reached through SpriteAtlasScriptingServices, which the scripting layer installs
// at start-up; without it a request counts as unheard. Main thread only; nothing is locked.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
enum class SpriteAtlasRequestResult
{
    kHeard,
    kUnheard,
    // The listener threw; the services have logged the exception.
    kException,
};

// The up-call into the scripts: asks the managed atlasRequested listeners for a tag.
struct SpriteAtlasScriptingServices
{
    SpriteAtlasRequestResult (*requestAtlas)(const String& tag) = nullptr;
};

// The text a listener's exception is logged after.
inline constexpr const char* kSpriteAtlasRequestExceptionText = "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.";

void SetSpriteAtlasScriptingServices(const SpriteAtlasScriptingServices* services);
const SpriteAtlasScriptingServices* GetSpriteAtlasScriptingServices();

class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    ~SpriteAtlasManager();
    SpriteAtlasManager(const SpriteAtlasManager&) = delete;
    SpriteAtlasManager& operator=(const SpriteAtlasManager&) = delete;

    // Registers the atlas under its tag (IDs kept sorted, no duplicates) and binds the sprites
    // waiting for that tag, in the order they asked. Nothing for an ID that resolves to no atlas.
    void Register(InstanceID atlas);
    // The registered atlas with the smallest instance ID among those matching one of the
    // sprite's tags (a warning when there are several); 0, with a request left, when none.
    InstanceID GetAtlasForSprite(InstanceID sprite);
    // Records that the sprite waits for its tags; nothing while requests are disabled.
    void AddAtlasRequest(InstanceID sprite);
    // The frame pass: drops atlases that are gone, then asks the scripts for the pending tags.
    void Update();

    // Forgets every registration, request and pending tag; the flags return to their defaults.
    void Clear();

    void SetRequestsEnabled(bool enabled) { m_RequestsEnabled = enabled; }
    bool AreRequestsEnabled() const { return m_RequestsEnabled; }
    bool AreRequestsPending() const { return m_RequestsPending; }
    const dynamic_array<String>& GetPendingTags() const { return m_PendingTags; }
    // The registered atlas IDs of a tag, or null.
    const dynamic_array<InstanceID>* GetAtlasesOfTag(const char* tag);

private:
    void Purge();
    void TriggerRequests();

    StringHashMap<dynamic_array<InstanceID>> m_AtlasesByTag;
    StringHashMap<dynamic_array<InstanceID>> m_RequestsByTag;
    dynamic_array<String> m_PendingTags;
    bool m_RequestsPending = false;
    bool m_PurgeNeeded = false;
    bool m_RequestsEnabled = true;
};

// Null before start-up and after clean-up.
SpriteAtlasManager* GetSpriteAtlasManagerPtr();
// The player-loop entry: the manager's Update when there is one.
void SpriteAtlasFrameUpdate();
} // namespace morix
