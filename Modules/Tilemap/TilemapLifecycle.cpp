// A tilemap's life: the class's registration and set-up (following grids through their notices and through
// re-parenting, the hook that forgets the scripts' ITilemap), the awake, the update list and
// the per-frame update.
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Modules/Tilemap/TileScripts.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// The id the change dispatch gave for the parent-change system, shared by all tilemaps; -1 means
// not registered, and while it is -1 SetTransformInterest does nothing.
int32_t s_HierarchySystem = -1;

// A grid above changed its cell space, was enabled or disabled: find the grid again.
void HandleGridDimensionsChanged(Object* object, int, const MessageData&) { static_cast<Tilemap*>(object)->UpdateGridReference(); }

// Tilemaps that got a new parent look for their grid again.
void OnTilemapParentChanged(const TransformHierarchyHandle* handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformHierarchyHandle& handle = handles[i];
        // A handle without a hierarchy, a transform without a game object and an object without a
        // Tilemap each end up as null here and are skipped, and the rest of the batch still runs.
        Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (Tilemap* tilemap = gameObject != nullptr ? gameObject->QueryComponent<Tilemap>() : nullptr)
            tilemap->UpdateGridReference();
    }
}

// Does nothing once an id is held. Class set-up calls it first and AddToManager calls it again, so
// a dispatch that was absent at set-up is picked up when a tilemap is next added.
void RegisterHierarchySystem()
{
    if (s_HierarchySystem != -1)
        return;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        s_HierarchySystem = dispatch->RegisterSystem(kHierarchyChangeParentChanged, &OnTilemapParentChanged);
}

// Turns the parent-change notice on or off for one transform. The interest is kept per element of
// a hierarchy, so a transform without one is passed over.
void SetTransformInterest(GameObject* gameObject, bool on)
{
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (s_HierarchySystem == -1 || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), s_HierarchySystem, on);
}
void InitializeTilemapClass()
{
    GetMessageHandlerTable().RegisterHandler(&Tilemap::s_TypeRecord, kOnGridDimensionsChangedMessage, &HandleGridDimensionsChanged, nullptr);
    RegisterHierarchySystem();
    RegisterTilemapScriptHooks();
}

void CleanupTilemapClass()
{
    UnregisterTilemapScriptHooks();
    if (s_HierarchySystem != -1)
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->UnregisterSystem(s_HierarchySystem);
    // Reset even when the dispatch is already gone, so that a later RegisterHierarchySystem
    // registers anew and does not keep a dead id.
    s_HierarchySystem = -1;
}
} // namespace

void RegisterClass_Tilemap()
{
    RegisterClass<Tilemap>({.className = "Tilemap",
                            .module = "Tilemap",
                            .classID = Tilemap::kClassID,
                            .base = &GridLayout::s_TypeRecord,
                            .initializeClass = &InitializeTilemapClass,
                            .cleanupClass = &CleanupTilemapClass});
}

void Tilemap::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GridLayout::AwakeFromLoad(awakeMode);
    if ((awakeMode & (1 | kAwakeModeClone | kAwakeModeActivation)) != 0)
    {
        // The grid is remembered by instance id, with 0 for no grid above. Without a game object
        // there is nothing to search from and the old id stays.
        if (m_GameObject != nullptr)
        {
            Grid* grid = FindParentGrid();
            m_GridID = grid != nullptr ? grid->GetInstanceID() : 0;
        }
        // The tiles are not started here: the flag leaves that to the next Update.
        m_StartUpPending = true;
        if (IsPlayModeActive())
            RestartAnimations();
    }
    if (awakeMode == kAwakeModeDefault || (awakeMode & kAwakeModeAnimatedWrite) != 0)
        SendTilemapChanged(kTilemapChangedColorOrAwake);
}

void Tilemap::RestartAnimations()
{
    // Must go together with the flag pass below: a tile still flagged would carry an
    // m_FrameSpriteIndex into an emptied array.
    m_FrameSprites.clear();
    // The frame sprites are gone: no tile shows one any more.
    for (auto& [cell, tile] : m_Tiles)
        tile.m_TileFlags &= ~kTileFlagFrameSpriteSet;
    const TimeManager* time = TimeManagerInstance();
    const double now = time != nullptr ? time->GetCurrentTime() : 0.0;
    for (auto& [cell, record] : m_AnimatedTiles)
    {
        // -1 means no frame is shown yet. The clock starts at the record's own offset, so an
        // offset of 0.5 begins at animation time 0.5, and time before the restart does not count.
        record.m_CurrentFrame = -1;
        record.m_LastUpdateTime = now;
        record.m_AnimationTime = record.m_AnimationTimeOffset;
    }
}

void Tilemap::AddToManager()
{
    if (BehaviourUpdateList* list = GetUpdateList())
        list->AddBehaviour(m_UpdateNode, 0);
    // Registration comes before the interest, because SetTransformInterest returns early without
    // an id.
    RegisterHierarchySystem();
    SetTransformInterest(m_GameObject, true);
}

void Tilemap::RemoveFromManager()
{
    SetTransformInterest(m_GameObject, false);
    if (m_UpdateNode.IsInList())
        if (BehaviourUpdateList* list = GetUpdateList())
            list->RemoveBehaviour(m_UpdateNode);
}

void Tilemap::Update()
{
    if (m_StartUpPending)
    {
        // The cells are copied first, so no iterator into m_Tiles is held while StartUpTile runs.
        // Each cell is then looked up again, which skips one emptied by an earlier start-up.
        dynamic_array<Vector3Int> cells(kMemTempAlloc);
        for (const auto& [cell, tile] : m_Tiles)
            cells.push_back(cell);
        for (const Vector3Int& cell : cells)
            if (GetTile(cell) != nullptr)
                StartUpTile(cell);
        m_StartUpPending = false;
    }
    if (!m_AnimationRegions.empty())
        AnimateTiles();
    // The regions serve one update: unless they are filled again before the next one, AnimateTiles
    // is not called.
    m_AnimationRegions.clear();
}
} // namespace morix
