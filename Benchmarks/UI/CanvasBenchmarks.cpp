// The UI canvas.
//
// - CanvasRectUnchanged: fitting 64 overlay root canvases whose display and scale did not change
//   (nothing is written), against a loop that only reads the same rect transforms' values.
// - CanvasColourSync: 10,000 renderers under one canvas each given a colour, then the canvas's
//   dirty set synced into their instructions, against a loop copying the same colours into an
//   array of instructions.
// - CanvasSortFlat: the depths and order of 10,000 flat, non-overlapping elements, against
//   std::sort of the same keys alone. CanvasSortStacked/Morix: 3,000 elements on one spot, for
//   scale (no peer; every element is tested against every one before it).
// - CanvasBatchBuild: the batches of 10,000 sorted elements of four materials, against a loop
//   that only fills the same draw records.
// Every row makes its objects for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Modules/UI/Batching/CanvasBatchBuilder.h"
#include "Modules/UI/Batching/CanvasSort.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasInstructionList.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The rect and colour rows work on live objects: CanvasObjects creates them, remembers them and
// destroys them, and the scenes derived from it add what a row needs. The sort and batch rows work
// on plain RenderElement values, which FlatElement makes, Elements lays out and SortedElements
// puts in material order. Input is prepared before the timed loop, so a row measures only what its
// loop repeats. Loops that consume their input or add to their output must restore it at the start
// of each pass.
constexpr int kRootCanvases = 64;
constexpr int kRenderers = 10000;
constexpr int kElements = 10000;
constexpr int kStackedElements = 3000;

struct CanvasObjects
{
    // Instance IDs are kept instead of pointers, so an object that is already gone can be detected
    // by lookup when the destructor runs.
    std::vector<InstanceID> objects;
    ~CanvasObjects()
    {
        // Walks from newest to oldest, so children go before the canvas they were made under. The
        // test precedes the decrement, so the unsigned index runs from size - 1 down to 0, and an
        // empty list skips the body.
        for (size_t i = objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[i], true))
                DestroyObjectImmediate(object);
    }
    // The component names form a list ended by a null pointer. The ID is recorded before
    // parenting, and the object stays owned by this struct; callers only borrow the reference.
    // Without a parent the object remains a root.
    GameObject& Make(const char* component, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject("ui", "RectTransform", component, static_cast<const char*>(nullptr));
        objects.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
        return *gameObject;
    }
};

struct RootCanvases : CanvasObjects
{
    // Borrowed pointers: this vector is destroyed first, then the base destructor destroys the
    // canvases themselves.
    std::vector<Canvas*> canvases;
    RootCanvases()
    {
        for (int i = 0; i < kRootCanvases; ++i)
        {
            Canvas* canvas = Make("Canvas").QueryComponent<Canvas>();
            canvas->SetRenderMode(kRenderModeOverlay);
            // This first fit follows the render mode change and happens before timing, so the
            // timed calls find the values already in place.
            canvas->UpdateCanvasRectTransform(false);
            canvases.push_back(canvas);
        }
    }
};

void CanvasRectUnchangedMorix(benchmark::State& state)
{
    RootCanvases& scene = bench::RowFixture<RootCanvases>();
    for (auto _ : state)
        for (Canvas* canvas : scene.canvases)
            canvas->UpdateCanvasRectTransform(false);
}

void CanvasRectUnchangedPeer(benchmark::State& state)
{
    RootCanvases& scene = bench::RowFixture<RootCanvases>();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (Canvas* canvas : scene.canvases)
        {
            RectTransform* rect = canvas->GetRectTransform();
            // One component is read from each of seven values, and the sum is handed to
            // DoNotOptimize so that the reads cannot be dropped.
            sum += rect->GetAnchorMin().x + rect->GetAnchorMax().y + rect->GetPivot().x + rect->GetSizeDelta().x + rect->GetAnchoredPosition().y +
                   rect->GetLocalScale().x + rect->GetPosition().x;
        }
        benchmark::DoNotOptimize(sum);
    }
}

struct ColourScene : CanvasObjects
{
    Canvas* canvas = nullptr;
    std::vector<CanvasRenderer*> renderers;
    ColourScene()
    {
        GameObject& root = Make("Canvas");
        canvas = root.QueryComponent<Canvas>();
        for (int i = 0; i < kRenderers; ++i)
        {
            CanvasRenderer* renderer = Make("CanvasRenderer", &root).QueryComponent<CanvasRenderer>();
            renderer->AttachToCanvas(canvas, false);
            renderers.push_back(renderer);
        }
        // Settles the newly attached renderers, so the first timed pass does not also pay for
        // their initial sync.
        GetCanvasManager()->SyncDirtyRenderers(canvas);
    }
};

void CanvasColourSyncMorix(benchmark::State& state)
{
    ColourScene& scene = bench::RowFixture<ColourScene>();
    float shade = 0.0f;
    for (auto _ : state)
    {
        // Rises by 0.01 a pass (0.01, 0.02 and so on) and returns to 0 once above 0.9. Each pass
        // therefore sets a colour different from the previous one, and the value stays between 0
        // and 1.
        shade = shade > 0.9f ? 0.0f : shade + 0.01f;
        for (CanvasRenderer* renderer : scene.renderers)
            renderer->SetColor(ColorRGBA(shade, 0.5f, 0.25f, 1.0f));
        // Synced once after all the setters, so a single call handles all 10,000 changed
        // renderers.
        GetCanvasManager()->SyncDirtyRenderers(scene.canvas);
    }
}

void CanvasColourSyncPeer(benchmark::State& state)
{
    std::vector<ColorRGBA> colours(kRenderers);
    std::vector<RenderInstruction> instructions(kRenderers);
    float shade = 0.0f;
    for (auto _ : state)
    {
        shade = shade > 0.9f ? 0.0f : shade + 0.01f;
        // Writing all colours first and copying them in a second loop mirrors the set-then-sync
        // order of the measured row.
        for (ColorRGBA& colour : colours)
            colour = ColorRGBA(shade, 0.5f, 0.25f, 1.0f);
        for (size_t i = 0; i < colours.size(); ++i)
            instructions[i].color = colours[i];
        benchmark::DoNotOptimize(instructions.data());
    }
}

RenderElement FlatElement(float x, float y, float size, int32_t material)
{
    RenderElement e;
    e.materialID = material;
    // Tied to the material: materials 1 to 4 give textures 3, 6, 9 and 12, so grouping by material
    // also groups by texture.
    e.textureID = material * 3;
    e.boundsMin = Vector3f(x, y, 0);
    e.boundsMax = Vector3f(x + size, y + size, 0);
    // Maxima are negated here, and minima in packedB, so that two rectangles overlap when every
    // component of one's packedA is at most the matching component of the other's packedB. With
    // size 10, a quad at x 12 has packedA.x 12 and one at x 0 has packedB.x 10; 12 exceeds 10, so
    // they are apart. Both vectors must agree with boundsMin and boundsMax.
    e.packedA = Vector4f(x, y, -(x + size), -(y + size));
    e.packedB = Vector4f(x + size, y + size, -x, -y);
    e.subMesh.vertexCount = 4;
    e.subMesh.indexCount = 6;
    return e;
}

// A 100 x 100 grid of 10-unit quads 2 units apart, or every quad on one spot.
std::vector<RenderElement> Elements(bool stacked)
{
    std::vector<RenderElement> elements;
    for (int i = 0; i < (stacked ? kStackedElements : kElements); ++i)
    {
        const float x = stacked ? 0.0f : float(i % 100) * 12.0f;
        // Integer division picks the row and the remainder the column: i = 205 gives x 60 and y
        // 24.
        const float y = stacked ? 0.0f : float(i / 100) * 12.0f;
        // Materials cycle 1, 2, 3, 4, so neighbours in the input never share one and the sort has
        // real grouping to do.
        elements.push_back(FlatElement(x, y, 10.0f, 1 + i % 4));
        elements.back().index = i;
    }
    return elements;
}

void SortMorix(benchmark::State& state, bool stacked)
{
    const std::vector<RenderElement> elements = Elements(stacked);
    std::vector<RenderElement> sorted(elements.size());
    for (auto _ : state)
    {
        // Reads the constant input and writes to a separate array of equal length, so every pass
        // starts from the same unsorted elements.
        SortRenderElements(elements.data(), elements.size(), sorted.data(), 120);
        benchmark::DoNotOptimize(sorted.data());
    }
}

void CanvasSortFlatMorix(benchmark::State& state) { SortMorix(state, false); }
// With each element tested against all before it, 3,000 elements make 3,000 x 2,999 / 2 =
// 4,498,500 pairs.
void CanvasSortStackedMorix(benchmark::State& state) { SortMorix(state, true); }

void CanvasSortFlatPeer(benchmark::State& state)
{
    const std::vector<RenderElement> elements = Elements(false);
    std::vector<ElementSortKey> keys(elements.size());
    std::vector<RenderElement> sorted(elements.size());
    for (auto _ : state)
    {
        // Keys are rebuilt every pass because std::sort leaves them ordered, and later passes
        // would otherwise sort sorted data. The second field is 0 throughout, so it cannot affect
        // the order.
        for (size_t i = 0; i < elements.size(); ++i)
            keys[i] = ElementSortKey{int32_t(i), 0, elements[i].materialID, uint32_t(elements[i].textureID)};
        std::sort(keys.begin(), keys.end(), &ElementSortKeyLess);
        // Only the small keys were moved by the sort; each key's index now fetches its full
        // element from the untouched input.
        for (size_t i = 0; i < keys.size(); ++i)
            sorted[i] = elements[size_t(keys[i].index)];
        benchmark::DoNotOptimize(sorted.data());
    }
}

std::vector<RenderElement> SortedElements()
{
    std::vector<RenderElement> elements = Elements(false);
    // Gives four runs of 2,500 elements. Stability keeps input order inside a run, so material 1
    // holds indices 0, 4, 8 and so on.
    std::stable_sort(elements.begin(), elements.end(), [](const RenderElement& a, const RenderElement& b) { return a.materialID < b.materialID; });
    return elements;
}

void CanvasBatchBuildMorix(benchmark::State& state)
{
    const std::vector<RenderElement> sorted = SortedElements();
    // Sized to one record per element up front, since the builder receives only a raw pointer and
    // cannot grow the array.
    std::vector<BatchDrawRecord> records(sorted.size());
    CanvasBatchOutput output;
    for (auto _ : state)
    {
        // The output object is reused, so it is reset before each build to keep one pass's batches
        // out of the next.
        output.Reset();
        BuildCanvasBatchesInSpace(output, sorted.data(), records.data(), sorted.size(), ColorRGBA(1, 1, 1, 1), false);
        benchmark::DoNotOptimize(records.data());
    }
}

void CanvasBatchBuildPeer(benchmark::State& state)
{
    const std::vector<RenderElement> sorted = SortedElements();
    std::vector<BatchDrawRecord> records(sorted.size());
    for (auto _ : state)
    {
        int32_t vertices = 0;
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            const RenderElement& e = sorted[i];
            BatchDrawRecord& record = records[i];
            record.meshData = e.meshData;
            record.firstVertex = int32_t(e.subMesh.firstVertex);
            record.vertexCount = int32_t(e.subMesh.vertexCount);
            record.firstByte = int32_t(e.subMesh.firstByte);
            record.indexCount = int32_t(e.subMesh.indexCount);
            record.transform = e.transform;
            // Only alpha is scaled by the inherited alpha; red, green and blue are copied
            // unchanged.
            record.color = ColorRGBA(e.color.r, e.color.g, e.color.b, e.color.a * e.inheritedAlpha);
            // Taken before this record's own vertices are added: with 4 vertices each, the bases
            // are 0, 4, 8 and so on up to 39,996. The total restarts only with a new pass, not
            // when the material changes.
            record.subBatchBaseVertex = vertices;
            record.valid = true;
            vertices += record.vertexCount;
        }
        benchmark::DoNotOptimize(records.data());
    }
}
} // namespace

BENCHMARK(CanvasRectUnchangedMorix)->Name("CanvasRectUnchanged/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasRectUnchangedPeer)->Name("CanvasRectUnchanged/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasColourSyncMorix)->Name("CanvasColourSync/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasColourSyncPeer)->Name("CanvasColourSync/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasSortFlatMorix)->Name("CanvasSortFlat/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasSortFlatPeer)->Name("CanvasSortFlat/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasSortStackedMorix)->Name("CanvasSortStacked/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasBatchBuildMorix)->Name("CanvasBatchBuild/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(CanvasBatchBuildPeer)->Name("CanvasBatchBuild/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
