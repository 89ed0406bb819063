#pragma once
// The one global object of the UI system: the ordered list of root canvases (every active,
// enabled canvas without a parent or with override sorting) and, per canvas, the set of
// renderers whose state changed since that canvas last synced. The manager owns neither.
//
// Insertion order of the root list: an overlay canvas goes before the first listed canvas
// whose sorting canvas has a greater sorting order (any mode), else at the end; every other
// canvas is appended. The whole list may also be re-sorted with RootCanvasLess.
//
// Made by the Canvas class initialisation (CreateCanvasManager) and destroyed by its clean-up.
// Threads: main thread only.

#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    CanvasManager();
    virtual void OnFrame() {}
    virtual ~CanvasManager();
    CanvasManager(const CanvasManager&) = delete;
    CanvasManager& operator=(const CanvasManager&) = delete;

    // No effect when already listed.
    void AddCanvas(Canvas* canvas);
    // Removes the first occurrence (order kept) and erases the canvas's dirty set.
    void RemoveCanvas(Canvas* canvas);
    void SortCanvases();
    // DirtyOrder on every listed canvas and, recursively, on their nested canvases.
    void SetAllOrderDirty();
    // The canvas's position in the list, or the list's size when absent.
    int32_t GetCanvasIndex(const Canvas* canvas) const;
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }

    // Ignored for a null canvas, one without a game object or one inactive in the hierarchy.
    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void DropDirtySet(Canvas* canvas);
    // Syncs every renderer of the canvas's set (in set order) into its instructions, then
    // empties the set; a second sync finds nothing.
    void SyncDirtyRenderers(Canvas* canvas);
    // The canvas's set, or null when it has none.
    const std::set<CanvasRenderer*>* FindDirtySet(const Canvas* canvas) const;

private:
    dynamic_array<Canvas*> m_Canvases;
    std::map<const Canvas*, std::set<CanvasRenderer*>> m_DirtySets;
};

// Fits every root-list canvas, in list order, to its display or camera (align flag clear).
void UpdateRootCanvasRects();

// The camera instance ID stored in the canvas's root.
InstanceID GetRootCanvasCameraID(const Canvas* canvas);

// Null before CreateCanvasManager and after DestroyCanvasManager.
CanvasManager* GetCanvasManager();
// A second create does nothing.
void CreateCanvasManager();
void DestroyCanvasManager();
} // namespace morix
