// RectTransform layout beside the same float formulas written as a plain loop over plain
// structs. GetRect of a clean rectangle is one pending-change bit test and the cached
// rectangle; the peer computes the rectangle from its inputs every time, as an engine without
// a cache must. The sibling refresh changes a parent's size and lays out its 1,000 children
// (position written into the hierarchy storage with change marking, rectangle cached); the
// peer computes the same positions and rectangles into an array. Both sides check that they
// agree with each other on the last frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::Rectf;
using morix::RectTransform;
using morix::Vector2f;
using morix::Vector3f;

constexpr int kSiblings = 1000;

// One rectangle's inputs, and the formulas of the layout in the same float order.
struct PlainRect
{
    Vector2f anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
};

struct PlainLayout
{
    float x, y;
    Rectf rect;
};

PlainLayout Lay(const PlainRect& r, const Rectf& parent)
{
    const float minX = parent.x + r.anchorMin.x * parent.width;
    const float maxX = parent.x + r.anchorMax.x * parent.width;
    const float minY = parent.y + r.anchorMin.y * parent.height;
    const float maxY = parent.y + r.anchorMax.y * parent.height;
    const float width = (maxX - minX) + r.sizeDelta.x;
    const float height = (maxY - minY) + r.sizeDelta.y;
    const float cornerX = (minX + r.anchoredPosition.x) - r.pivot.x * r.sizeDelta.x;
    const float cornerY = (minY + r.anchoredPosition.y) - r.pivot.y * r.sizeDelta.y;
    return PlainLayout{width * r.pivot.x + cornerX, height * r.pivot.y + cornerY,
                       Rectf(-width * r.pivot.x, -height * r.pivot.y, width, height)};
}

PlainRect SiblingInputs(int i)
{
    const float t = static_cast<float>(i % 10) * 0.1f;
    return PlainRect{Vector2f(t * 0.5f, 0.0f), Vector2f(0.5f + t * 0.5f, 1.0f), Vector2f(static_cast<float>(i % 7), -2.0f),
                     Vector2f(-4.0f, static_cast<float>(i % 5)), Vector2f(0.5f, t)};
}

RectTransform* Produce()
{
    RectTransform* rect =
        static_cast<RectTransform*>(morix::ProduceObject(RectTransform::GetStaticTypeRecord(), RectTransform::GetStaticTypeRecord(), 0,
                                                         morix::kMemBaseObject, morix::CreationMode::kRegister));
    rect->Reset();
    return rect;
}

// A parent and its siblings, linked by hand without game objects, in one hierarchy.
class SiblingScene
{
public:
    SiblingScene()
    {
        m_Parent = Produce();
        for (int i = 0; i < kSiblings; ++i)
        {
            RectTransform* child = Produce();
            child->SetParentInternal(m_Parent);
            m_Parent->GetChildrenInternal().push_back(child);
            m_Children.push_back(child);
        }
        m_Parent->RebuildTransformHierarchy();
        for (int i = 0; i < kSiblings; ++i)
        {
            const PlainRect inputs = SiblingInputs(i);
            RectTransform& child = *m_Children[i];
            child.SetAnchorMin(inputs.anchorMin);
            child.SetAnchorMax(inputs.anchorMax);
            child.SetAnchoredPosition(inputs.anchoredPosition);
            child.SetSizeDelta(inputs.sizeDelta);
            child.SetPivot(inputs.pivot);
        }
        m_Parent->GetRect();
    }
    ~SiblingScene()
    {
        for (RectTransform* child : m_Children)
            morix::Object::Delete(child);
        morix::Object::Delete(m_Parent);
    }

    RectTransform& Parent() { return *m_Parent; }
    RectTransform& Child(int i) { return *m_Children[i]; }

private:
    RectTransform* m_Parent;
    std::vector<RectTransform*> m_Children;
};

Vector2f ParentSize(int frame) { return (frame & 1) != 0 ? Vector2f(640.0f, 360.0f) : Vector2f(800.0f, 600.0f); }

void BM_RectTransformCleanGetRectMorix(benchmark::State& state)
{
    SiblingScene scene;
    RectTransform& child = scene.Child(3);
    child.GetRect();
    for (auto _ : state)
    {
        const Rectf& rect = child.GetRect();
        benchmark::DoNotOptimize(&rect);
    }
    const PlainLayout expected = Lay(SiblingInputs(3), scene.Parent().GetRect());
    if (!(child.GetRect() == expected.rect))
        state.SkipWithError("the cached rectangle differs from the formulas");
}

void BM_RectTransformCleanGetRectPeer(benchmark::State& state)
{
    const PlainRect inputs = SiblingInputs(3);
    const Rectf parent(-50.0f, -50.0f, 100.0f, 100.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&inputs);
        const PlainLayout layout = Lay(inputs, parent);
        benchmark::DoNotOptimize(layout);
    }
}

void BM_RectTransformSiblingRefreshMorix(benchmark::State& state)
{
    SiblingScene scene;
    int frame = 0;
    for (auto _ : state)
        scene.Parent().SetSizeDelta(ParentSize(++frame));
    const Rectf parent = scene.Parent().GetRect();
    for (int i = 0; i < kSiblings; ++i)
    {
        const PlainLayout expected = Lay(SiblingInputs(i), parent);
        const Vector3f local = scene.Child(i).GetLocalPosition();
        if (!(scene.Child(i).GetCachedRect() == expected.rect) || local.x != expected.x || local.y != expected.y)
        {
            state.SkipWithError("a sibling's layout differs from the formulas");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSiblings);
}

void BM_RectTransformSiblingRefreshPeer(benchmark::State& state)
{
    std::vector<PlainRect> inputs;
    for (int i = 0; i < kSiblings; ++i)
        inputs.push_back(SiblingInputs(i));
    std::vector<PlainLayout> layouts(kSiblings);
    int frame = 0;
    for (auto _ : state)
    {
        const Vector2f size = ParentSize(++frame);
        const Rectf parent(-size.x * 0.5f, -size.y * 0.5f, size.x, size.y);
        for (int i = 0; i < kSiblings; ++i)
            layouts[i] = Lay(inputs[i], parent);
        // The layouts escape, so that the loop is not dropped as dead stores.
        benchmark::DoNotOptimize(layouts.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSiblings);
}
} // namespace

BENCHMARK(BM_RectTransformCleanGetRectMorix)->Name("RectTransformCleanGetRect/Morix");
BENCHMARK(BM_RectTransformCleanGetRectPeer)->Name("RectTransformCleanGetRect/Peer");
BENCHMARK(BM_RectTransformSiblingRefreshMorix)->Name("RectTransformSiblingRefresh/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectTransformSiblingRefreshPeer)->Name("RectTransformSiblingRefresh/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
