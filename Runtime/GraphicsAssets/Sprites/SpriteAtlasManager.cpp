/*
 * Keeps two tables keyed by tag, one of registered atlases and one of sprites still waiting for an
 * atlas, and joins them from either side. A sprite is looked up by its tags through
 * GetAtlasForSprite; a miss leaves a request and puts the tags on a pending list. The frame update
 * first purges IDs that lookups found gone, then passes the pending tags to the installed
 * scripting services. An atlas given to Register is stored under its tag and bound to the sprites
 * waiting for it. Listeners and bound sprites can call back into the manager, so both walks go
 * over copies.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"

namespace morix
{
namespace
{
// Constant-initialised, so another static initialiser can install the services before the dynamic
// initialisers here have run. The slot holds a pointer and no copy, so the services object must
// outlive its installation.
constinit UpCallSlot<const SpriteAtlasScriptingServices*> s_ScriptingServices;
SpriteAtlasManager* s_SpriteAtlasManager = nullptr;

bool IsLoadedOrLoadable(InstanceID id) { return id != 0 && Object::IsAvailable(id); }

// Unsigned bytes; a proper prefix sorts first.
bool TagBytesLess(const String& a, const String& b)
{
    const size_t common = a.length() < b.length() ? a.length() : b.length();
    const int order = common == 0 ? 0 : std::memcmp(a.c_str(), b.c_str(), common);
    // For "ui" and "uimap" the two common bytes match, so the lengths 2 and 5 decide and "ui"
    // comes first.
    return order != 0 ? order < 0 : a.length() < b.length();
}

void CreateSpriteAtlasManager(void*)
{
    if (s_SpriteAtlasManager == nullptr)
        s_SpriteAtlasManager = MORIX_NEW(SpriteAtlasManager, kMemSpriteAtlas);
}

void DestroySpriteAtlasManager(void*)
{
    if (s_SpriteAtlasManager == nullptr)
        return;
    MORIX_DELETE(s_SpriteAtlasManager, kMemSpriteAtlas);
    // Cleared so that the accessor returns null and the frame update does nothing after clean-up,
    // and so that a later initialisation builds a new manager.
    s_SpriteAtlasManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteAtlasManagerEntry(&CreateSpriteAtlasManager, &DestroySpriteAtlasManager, 0);
} // namespace

void SetSpriteAtlasScriptingServices(const SpriteAtlasScriptingServices* services) { s_ScriptingServices.Set(services); }
const SpriteAtlasScriptingServices* GetSpriteAtlasScriptingServices() { return s_ScriptingServices.Get(); }

SpriteAtlasManager* GetSpriteAtlasManagerPtr() { return s_SpriteAtlasManager; }

void SpriteAtlasFrameUpdate()
{
    if (s_SpriteAtlasManager != nullptr)
        s_SpriteAtlasManager->Update();
}

SpriteAtlasManager::SpriteAtlasManager() : m_AtlasesByTag(kMemSpriteAtlas), m_RequestsByTag(kMemSpriteAtlas), m_PendingTags(kMemSpriteAtlas) {}

SpriteAtlasManager::~SpriteAtlasManager() = default;

// The result points at the map's own array, which Register, a purge and Clear all change, so it
// should be read before any of these runs again.
const dynamic_array<InstanceID>* SpriteAtlasManager::GetAtlasesOfTag(const char* tag)
{
    auto it = m_AtlasesByTag.find(tag);
    return it == m_AtlasesByTag.end() ? nullptr : &it->value();
}

void SpriteAtlasManager::Register(InstanceID atlasID)
{
    SpriteAtlas* atlas = PPtr<SpriteAtlas>::FromInstanceID(atlasID).Get();
    if (atlas == nullptr)
        return;
    // An own copy of the tag: the binding below may run code that changes the atlas, and the final
    // erase must still use the tag that was looked up here.
    const String tag(atlas->GetTag().c_str(), atlas->GetTag().length(), kMemSpriteAtlas);
    auto registered = m_AtlasesByTag.find(tag);
    if (registered != m_AtlasesByTag.end())
    {
        dynamic_array<InstanceID>& ids = registered->value();
        ids.push_back(atlasID);
        std::stable_sort(ids.begin(), ids.end());
        // unique removes only adjacent equals, so it depends on the sort before it. Registering
        // the same atlas twice leaves one entry.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    else
    {
        dynamic_array<InstanceID> ids(kMemSpriteAtlas);
        ids.push_back(atlasID);
        m_AtlasesByTag.insert(tag, ids);
    }

    auto waiting = m_RequestsByTag.find(tag);
    if (waiting == m_RequestsByTag.end())
        return;
    // Binding tells the sprites' users, which may reach this manager again: walk a copy.
    const dynamic_array<InstanceID> sprites(waiting->value());
    for (InstanceID spriteID : sprites)
    {
        if (Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get())
            sprite->SetAtlas(atlasID);
    }
    // The whole waiting list goes, so a second atlas registered under this tag binds nobody unless
    // a sprite has asked again.
    m_RequestsByTag.erase(tag);
}

// Collects the available atlases of all the sprite's tags. A request is left only when no tag
// gives one: with tags A and B and only A registered, B is not asked for.
InstanceID SpriteAtlasManager::GetAtlasForSprite(InstanceID spriteID)
{
    Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get();
    if (sprite == nullptr)
        return 0;
    dynamic_array<InstanceID> candidates(kMemTempAlloc);
    for (const String& tag : sprite->GetAtlasTags())
    {
        auto registered = m_AtlasesByTag.find(tag);
        if (registered == m_AtlasesByTag.end())
            continue;
        for (InstanceID id : registered->value())
        {
            if (!IsLoadedOrLoadable(id))
            {
                // Only marked here, because erasing would change the list being walked; the next
                // Update does the removal.
                m_PurgeNeeded = true;
                continue;
            }
            candidates.push_back(id);
        }
    }
    if (candidates.empty())
    {
        AddAtlasRequest(spriteID);
        return 0;
    }
    std::stable_sort(candidates.begin(), candidates.end());
    // Two tags holding {12, 40} and {7, 12} give 12, 40, 7, 12, then 7, 12, 40 after sorting and
    // removing repeats: 7 is returned and the warning names three atlases.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (candidates.size() > 1)
    {
        String arguments[2] = {String(sprite->GetName(), kMemTempAlloc), String(kMemTempAlloc)};
        for (InstanceID id : candidates)
        {
            if (const SpriteAtlas* atlas = PPtr<SpriteAtlas>::FromInstanceID(id).Get())
                arguments[1] += atlas->GetTag();
            arguments[1] += ",";
        }
        const String message = FormatWithPlaceholders("Sprite {0} matches more than one atlases ({1}). Default to first atlas.", arguments, 2);
        MORIX_LOG_WARNING("%s", message.c_str());
    }
    return candidates[0];
}

void SpriteAtlasManager::AddAtlasRequest(InstanceID spriteID)
{
    if (!m_RequestsEnabled)
        return;
    Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get();
    if (sprite == nullptr)
        return;
    // The sprite joins the list of each of its tags. When an atlas arrives for one of them, the
    // entries under the others stay and will bind the sprite again later.
    for (const String& tag : sprite->GetAtlasTags())
    {
        auto waiting = m_RequestsByTag.find(tag);
        if (waiting != m_RequestsByTag.end())
            waiting->value().push_back(spriteID);
        else
        {
            dynamic_array<InstanceID> sprites(kMemDynamicArray);
            sprites.push_back(spriteID);
            m_RequestsByTag.insert(tag, sprites);
        }
        if (std::find(m_PendingTags.begin(), m_PendingTags.end(), tag) == m_PendingTags.end())
            m_PendingTags.push_back(String(tag.c_str(), tag.length(), kMemSpriteAtlas));
    }
    m_RequestsPending = true;
}

void SpriteAtlasManager::Clear()
{
    m_AtlasesByTag = StringHashMap<dynamic_array<InstanceID>>(kMemSpriteAtlas);
    m_RequestsByTag = StringHashMap<dynamic_array<InstanceID>>(kMemSpriteAtlas);
    m_PendingTags.clear();
    m_RequestsPending = false;
    m_PurgeNeeded = false;
    m_RequestsEnabled = true;
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
        Purge();
    if (m_RequestsPending)
        TriggerRequests();
}

// remove_if keeps the order of the surviving IDs, so the lists stay sorted as Register left them.
void SpriteAtlasManager::Purge()
{
    for (auto it = m_AtlasesByTag.begin(); it != m_AtlasesByTag.end(); ++it)
    {
        dynamic_array<InstanceID>& ids = it->value();
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](InstanceID id) { return !IsLoadedOrLoadable(id); }), ids.end());
        // Erasing only marks the bucket deleted, so the walk goes on safely.
        if (ids.empty())
            m_AtlasesByTag.erase(it);
    }
    m_PurgeNeeded = false;
}

void SpriteAtlasManager::TriggerRequests()
{
    if (m_PendingTags.empty())
        return;
    std::stable_sort(m_PendingTags.begin(), m_PendingTags.end(), TagBytesLess);
    m_PendingTags.erase(std::unique(m_PendingTags.begin(), m_PendingTags.end()), m_PendingTags.end());
    // Listeners may load sprites that ask for more tags, appending to the pending list while
    // it is walked: the walk goes over a copy, and the flag is taken first, so that those
    // requests set it again and their tags are asked on the next pass.
    const dynamic_array<String> asked(m_PendingTags);
    m_RequestsPending = false;
    bool allHeard = true;
    for (const String& tag : asked)
    {
        const SpriteAtlasScriptingServices* services = s_ScriptingServices.Get();
        const SpriteAtlasRequestResult result =
            services != nullptr && services->requestAtlas != nullptr ? services->requestAtlas(tag) : SpriteAtlasRequestResult::kUnheard;
        if (result == SpriteAtlasRequestResult::kHeard)
            continue;
        if (result == SpriteAtlasRequestResult::kUnheard)
            MORIX_LOG_WARNING("%s", FormatWithPlaceholders("SpriteAtlasManager.atlasRequested wasn't listened to while {0} requested.", &tag, 1).c_str());
        // One failed tag ends the pass and keeps the whole pending list, including tags already
        // heard in it. With the flag now down, they are asked again only after a new request
        // raises it.
        allHeard = false;
        break;
    }
    if (allHeard)
    {
        // Tags appended by listeners during the walk are not in the copy and so survive. The
        // binary search needs the copy in TagBytesLess order, which the sort above gave it.
        m_PendingTags.erase(std::remove_if(m_PendingTags.begin(), m_PendingTags.end(),
                                           [&](const String& tag) { return std::binary_search(asked.begin(), asked.end(), tag, TagBytesLess); }),
                            m_PendingTags.end());
    }
}
} // namespace morix
