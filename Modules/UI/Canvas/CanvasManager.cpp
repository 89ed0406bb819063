#include "Modules/UI/Canvas/CanvasManager.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"

namespace morix
{
namespace
{
CanvasManager* s_CanvasManager = nullptr;
UpCallSlot<const CanvasDrawingHooks*> s_DrawingHooks;
// The record the live manager installed from, so that its clean-up removes those functions even
// when the record was replaced or removed meanwhile.
const CanvasDrawingHooks* s_InstalledDrawing = nullptr;

void SetOrderDirtyRecursive(Canvas& canvas)
{
    canvas.GetInstructionList().SetDirty(kCanvasDirtyOrder);
    for (Canvas* nested : canvas.GetNestedCanvases())
        SetOrderDirtyRecursive(*nested);
}
} // namespace

CanvasManager::CanvasManager() : m_Canvases(kMemRenderer) {}

// Renderers still listed forget their sets.
CanvasManager::~CanvasManager()
{
    for (auto& entry : m_DirtySets)
        ClearSet(entry.second);
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    // One walk: stop on the canvas itself, remember the first greater order for overlays.
    const bool overlay = canvas->GetRenderMode() == kRenderModeOverlay;
    const int16_t order = canvas->GetSortingOrder();
    size_t insertAt = m_Canvases.size();
    for (size_t i = 0; i < m_Canvases.size(); ++i)
    {
        if (m_Canvases[i] == canvas)
            return;
        if (overlay && insertAt == m_Canvases.size() && m_Canvases[i]->GetSortingOrder() > order)
            insertAt = i;
    }
    m_Canvases.insert(m_Canvases.begin() + static_cast<ptrdiff_t>(insertAt), canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (found == m_Canvases.end())
        return;
    m_Canvases.erase(found);
    DropDirtySet(canvas);
}

void CanvasManager::SortCanvases() { std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &RootCanvasLess); }

void CanvasManager::SetAllOrderDirty()
{
    for (Canvas* canvas : m_Canvases)
        SetOrderDirtyRecursive(*canvas);
}

int32_t CanvasManager::GetCanvasIndex(const Canvas* canvas) const
{
    auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return static_cast<int32_t>(found - m_Canvases.begin());
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || renderer == nullptr)
        return;
    GameObject* gameObject = canvas->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    CanvasDirtySetLink& link = renderer->GetDirtySetLink();
    if (link.canvas == canvas)
        return;
    if (link.canvas != nullptr)
        if (auto former = m_DirtySets.find(link.canvas); former != m_DirtySets.end())
            Unlink(former->second, renderer);
    DirtySet& set = SetOf(canvas);
    link.canvas = canvas;
    link.index = static_cast<uint32_t>(set.renderers.size());
    set.renderers.push_back(renderer);
}

CanvasManager::DirtySet& CanvasManager::SetOf(const Canvas* canvas)
{
    if (canvas != m_LastCanvas || m_LastSet == nullptr)
    {
        m_LastSet = &m_DirtySets[canvas];
        m_LastCanvas = canvas;
    }
    return *m_LastSet;
}

// The last renderer takes the leaving one's place.
void CanvasManager::Unlink(DirtySet& set, CanvasRenderer* renderer)
{
    CanvasDirtySetLink& link = renderer->GetDirtySetLink();
    const uint32_t index = link.index;
    link = CanvasDirtySetLink{};
    if (index >= set.renderers.size() || set.renderers[index] != renderer)
        return;
    CanvasRenderer* last = set.renderers.back();
    set.renderers.pop_back();
    if (last == renderer)
        return;
    set.renderers[index] = last;
    last->GetDirtySetLink().index = index;
}

void CanvasManager::ClearSet(DirtySet& set)
{
    for (CanvasRenderer* renderer : set.renderers)
        renderer->GetDirtySetLink() = CanvasDirtySetLink{};
    set.renderers.clear();
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    DirtySet& set = SetOf(canvas);
    if (renderer != nullptr && renderer->GetDirtySetLink().canvas == canvas)
        Unlink(set, renderer);
}

void CanvasManager::DropDirtySet(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    if (auto found = m_DirtySets.find(canvas); found != m_DirtySets.end())
    {
        ClearSet(found->second);
        m_DirtySets.erase(found);
        m_LastCanvas = nullptr;
        m_LastSet = nullptr;
    }
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    DirtySet& set = SetOf(canvas);
    if (set.renderers.empty())
        return;
    // The set is emptied before the syncs run, so that a renderer dirtied again meanwhile joins
    // afresh; its storage comes back afterwards for the next frame.
    dynamic_array<CanvasRenderer*> renderers(kMemRenderer);
    renderers.swap(set.renderers);
    ClearSet(set);
    for (CanvasRenderer* renderer : renderers)
        renderer->GetDirtySetLink() = CanvasDirtySetLink{};
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncToInstructions();
    if (auto found = m_DirtySets.find(canvas); found != m_DirtySets.end() && found->second.renderers.empty())
    {
        renderers.clear();
        found->second.renderers.swap(renderers);
    }
}

size_t CanvasManager::GetDirtySetSize(const Canvas* canvas) const
{
    auto found = m_DirtySets.find(canvas);
    return found != m_DirtySets.end() ? found->second.renderers.size() : 0;
}

bool CanvasManager::IsInDirtySet(const Canvas* canvas, const CanvasRenderer* renderer)
{
    return canvas != nullptr && renderer != nullptr && renderer->GetDirtySetLink().canvas == canvas;
}

void UpdateRootCanvasRects()
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    // A fit notifies scripts, which may add or destroy canvases: the live list, by position.
    for (size_t i = 0; i < manager->GetCanvases().size(); ++i)
        manager->GetCanvases()[i]->UpdateCanvasRectTransform(false);
}

InstanceID GetRootCanvasCameraID(const Canvas* canvas) { return canvas != nullptr ? canvas->GetRootCanvas()->GetCameraInstanceID() : 0; }

CanvasManager* GetCanvasManager() { return s_CanvasManager; }

namespace
{
struct CanvasHookEntry
{
    PlayerLoopCanvasHook hook;
    PlayerLoopCallback callback;
};
// The UI pre-render pair of the frame (position 79, and before a scripted camera render), then
// the emit pair of position 93, which runs its second hook first: the off-screen cameras.
constexpr size_t kCanvasHookCount = 4;
void CanvasHooksOf(const CanvasDrawingHooks* drawing, CanvasHookEntry (&entries)[kCanvasHookCount])
{
    entries[0] = {kCanvasHookPlacement, &AlignCameraCanvases};
    entries[1] = {kCanvasHookWillRender, &WillRenderCanvases};
    entries[2] = {kCanvasHookRenderPass2, drawing != nullptr ? drawing->emitToOffscreenCameras : nullptr};
    entries[3] = {kCanvasHookRenderPass1, drawing != nullptr ? drawing->emitToOnscreenCameras : nullptr};
}
} // namespace

void SetCanvasDrawingHooks(const CanvasDrawingHooks* hooks) { s_DrawingHooks.Set(hooks); }
const CanvasDrawingHooks* GetCanvasDrawingHooks() { return s_DrawingHooks.Get(); }

void CreateCanvasManager()
{
    if (s_CanvasManager != nullptr)
        return;
    s_CanvasManager = MORIX_NEW(CanvasManager, kMemRenderer);
    const CanvasDrawingHooks* drawing = s_DrawingHooks.Get();
    s_InstalledDrawing = drawing;
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr)
    {
        CanvasHookEntry hooks[kCanvasHookCount];
        CanvasHooksOf(drawing, hooks);
        if (frame->SetCanvasHook != nullptr)
            for (const CanvasHookEntry& entry : hooks)
                if (entry.callback != nullptr)
                    frame->SetCanvasHook(entry.hook, entry.callback);
        if (frame->SetCanvasDisplayHook != nullptr && drawing != nullptr && drawing->renderOverlays != nullptr)
            frame->SetCanvasDisplayHook(drawing->renderOverlays);
    }
    // A full list logs the failure itself.
    if (drawing != nullptr && drawing->renderForCamera != nullptr)
        GetEngineCallbacks().cameraStandaloneRender.Register(drawing->renderForCamera);
}

// Only the hooks that still hold the manager's functions are cleared.
void DestroyCanvasManager()
{
    if (s_CanvasManager == nullptr)
        return;
    const CanvasDrawingHooks* drawing = s_InstalledDrawing;
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr)
    {
        CanvasHookEntry hooks[kCanvasHookCount];
        CanvasHooksOf(drawing, hooks);
        if (frame->SetCanvasHook != nullptr && frame->GetCanvasHook != nullptr)
            for (const CanvasHookEntry& entry : hooks)
                if (entry.callback != nullptr && frame->GetCanvasHook(entry.hook) == entry.callback)
                    frame->SetCanvasHook(entry.hook, nullptr);
        if (frame->SetCanvasDisplayHook != nullptr && frame->GetCanvasDisplayHook != nullptr && drawing != nullptr &&
            drawing->renderOverlays != nullptr && frame->GetCanvasDisplayHook() == drawing->renderOverlays)
            frame->SetCanvasDisplayHook(nullptr);
    }
    if (drawing != nullptr && drawing->renderForCamera != nullptr)
        GetEngineCallbacks().cameraStandaloneRender.Unregister(drawing->renderForCamera);
    s_InstalledDrawing = nullptr;
    MORIX_DELETE(s_CanvasManager, kMemRenderer);
    s_CanvasManager = nullptr;
}
} // namespace morix
