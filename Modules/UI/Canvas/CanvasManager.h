#pragma once
// The one global object of the UI system: the ordered list of root canvases (every active,
// enabled canvas without a parent or with override sorting) and, per canvas, the set of
// renderers whose state changed since that canvas last synced. The manager owns neither.
//
// Insertion order of the root list: an overlay canvas goes before the first listed canvas
// whose sorting canvas has a greater sorting order (any mode), else at the end; every other
// canvas is appended. The whole list may also be re-sorted with RootCanvasLess.
//
// A dirty set is an array: renderers join at the end and a leaving one's place goes to the last.
// Each renderer records the set it is in and its place there (CanvasDirtySetLink), so joining
// twice, leaving and the membership test cost no search. A renderer is in at most one set:
// joining another set leaves the first. A sync runs in the set's order, not by address: each
// renderer's sync touches only its own instructions, the list's totals (sums) and its dirty bits
// (ORs), so no order can be told from another, and sorting every frame cost more than the syncs.
//
// Made by the Canvas class initialisation (CreateCanvasManager), which installs the frame's canvas
// hooks (the UI pre-render pair, the emit pair, the per-display overlay hook) and the cameras'
// scripted-render entry; destroyed by its clean-up, which removes what still holds its functions.
// The drawing hooks come from the canvas drawing above (CanvasDrawingHooks, installed by the
// module's class registration): without that record the manager installs only its own pair.
// Threads: main thread only.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;
class Canvas;
class CanvasRenderer;

// Where a renderer sits in a dirty set: the set's canvas (null when in none) and its position.
struct CanvasDirtySetLink
{
    const Canvas* canvas = nullptr;
    uint32_t index = 0;
};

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
    // Every listed canvas's update (Canvas::UpdateBatches, rect flag clear), in list order.
    void WillRenderCanvases();

    // Whether the canvas has a set (made by the first add, remove or sync for it).
    bool HasDirtySet(const Canvas* canvas) const { return m_DirtySets.find(canvas) != m_DirtySets.end(); }
    // The number of renderers in the canvas's set (0 without one).
    size_t GetDirtySetSize(const Canvas* canvas) const;
    static bool IsInDirtySet(const Canvas* canvas, const CanvasRenderer* renderer);

private:
    struct DirtySet
    {
        dynamic_array<CanvasRenderer*> renderers;
    };
    void Unlink(DirtySet& set, CanvasRenderer* renderer);
    void ClearSet(DirtySet& set);
    DirtySet& SetOf(const Canvas* canvas);

    dynamic_array<Canvas*> m_Canvases;
    std::map<const Canvas*, DirtySet> m_DirtySets;
    // The set found last (map nodes stay put until erased): a frame's joins mostly name one canvas.
    const Canvas* m_LastCanvas = nullptr;
    DirtySet* m_LastSet = nullptr;
};

// Fits every root-list canvas, in list order, to its display or camera (align flag clear).
void UpdateRootCanvasRects();

// Places every camera-mode root canvas in front of its camera.
void AlignCameraCanvases();
// The manager's WillRenderCanvases, when there is a manager.
void WillRenderCanvases();

// The camera instance ID stored in the canvas's root.
InstanceID GetRootCanvasCameraID(const Canvas* canvas);

// What the canvas drawing hands the manager to install with it: the emit pair of the frame
// (off-screen cameras first), the per-display overlay drawing and the scripted render of one
// camera. A null member is not installed.
struct CanvasDrawingHooks
{
    void (*emitToOffscreenCameras)() = nullptr;
    void (*emitToOnscreenCameras)() = nullptr;
    void (*renderOverlays)(int displayIndex) = nullptr;
    void (*renderForCamera)(Camera* camera) = nullptr;
};
// Read by CreateCanvasManager; the manager keeps the record it installed until it is destroyed.
void SetCanvasDrawingHooks(const CanvasDrawingHooks* hooks);
const CanvasDrawingHooks* GetCanvasDrawingHooks();

// Null before CreateCanvasManager and after DestroyCanvasManager.
CanvasManager* GetCanvasManager();
// A second create does nothing.
void CreateCanvasManager();
void DestroyCanvasManager();
} // namespace morix
