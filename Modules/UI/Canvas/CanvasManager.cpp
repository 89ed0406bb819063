#include "Modules/UI/Canvas/CanvasManager.h"

#include <algorithm>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Renderer/CanvasRenderer.h"

namespace morix
{
namespace
{
CanvasManager* s_CanvasManager = nullptr;

void SetOrderDirtyRecursive(Canvas& canvas)
{
    canvas.GetInstructionList().SetDirty(kCanvasDirtyOrder);
    for (Canvas* nested : canvas.GetNestedCanvases())
        SetOrderDirtyRecursive(*nested);
}
} // namespace

CanvasManager::CanvasManager() : m_Canvases(kMemRenderer) {}

CanvasManager::~CanvasManager() = default;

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
    if (canvas == nullptr)
        return;
    GameObject* gameObject = canvas->GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    m_DirtySets[canvas].insert(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtySets[canvas].erase(renderer);
}

void CanvasManager::DropDirtySet(Canvas* canvas)
{
    if (canvas != nullptr)
        m_DirtySets.erase(canvas);
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    std::set<CanvasRenderer*> renderers;
    renderers.swap(m_DirtySets[canvas]);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncToInstructions();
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

const std::set<CanvasRenderer*>* CanvasManager::FindDirtySet(const Canvas* canvas) const
{
    auto found = m_DirtySets.find(canvas);
    return found != m_DirtySets.end() ? &found->second : nullptr;
}

CanvasManager* GetCanvasManager() { return s_CanvasManager; }

void CreateCanvasManager()
{
    if (s_CanvasManager == nullptr)
        s_CanvasManager = MORIX_NEW(CanvasManager, kMemRenderer);
}

void DestroyCanvasManager()
{
    MORIX_DELETE(s_CanvasManager, kMemRenderer);
    s_CanvasManager = nullptr;
}
} // namespace morix
