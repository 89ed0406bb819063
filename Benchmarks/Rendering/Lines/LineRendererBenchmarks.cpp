// Lines and trails and the renderer bindings they came with, each engine path beside a peer
// doing the same work (the suite prints the ratio of every pair):
// - ten thousand animated width writes on a line whose record nobody shares (the copy-on-write
//   setter: the count test and the call) against plain float stores into a record;
// - ten thousand writes of one colour component through the material-property binder (the
//   renderer's block, the store's component setter, the block's hash) against the store's
//   component setter alone;
// - a thousand camera-facing strips of 64 points without corners or caps built by the strip
//   builder (four-wide) against a plain scalar version here writing the same vertices;
// - the same strips with eight corner vertices a join against the strips without corners;
// - the preparation of a camera's geometry jobs for a thousand visible lines (references,
//   strip-space matrices, offsets, the job records) against the same preparation over a thousand
//   plain line records (counts, places, references, matrices, offsets, records, chunk handles)
//   handed to the same scheduling call, on a device that schedules nothing but the clean-up;
// - the robust 3x3 inverse of a regular frame against the affine 4x4 inverse;
// - a geometry job's point list of a 166-point trail (the head, then the ring from the newest
//   point back across the ring's end) against memcpy of the same 1,992 bytes;
// - the recording pass of the transform sync for a thousand moving trails (each in a hierarchy
//   of its own) on four job workers against one.
// Every row puts back what it changed: the objects it made are destroyed and the binders it
// registered withdrawn before it returns.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kWrites = 10000;

void SetUnsharedLineWidth(benchmark::State& state)
{
    morix::GameObject* object = morix::CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
    morix::LineRenderer* line = object->QueryComponent<morix::LineRenderer>();
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            morix::LineRenderer::SetWidthMultiplierProperty(*line, float(i) * 0.01f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
    morix::DestroyObjectImmediate(object);
}

void StoreWidthPeer(benchmark::State& state)
{
    morix::LineParameters* record = morix::LineParameters::Create(morix::kMemRenderer);
    benchmark::DoNotOptimize(record);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            record->widthMultiplier = float(i) * 0.01f;
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
    record->Release();
}

// The material-property binder made for the row with a stand-in module that keeps it, and taken
// away again when the row ends.
struct PropertyBinderRig
{
    PropertyBinderRig()
    {
        static morix::PropertyBinder* s_Registered = nullptr;
        static morix::AnimationModuleInterface s_Record;
        s_Registered = nullptr;
        s_Record.RegisterBindingInterface = [](const morix::TypeRecord&, morix::BoundPropertyKind kind, morix::PropertyBinder& binder) {
            if (kind == morix::kBoundPropertyRendererSecond)
                s_Registered = &binder;
        };
        s_Record.UnregisterBindingInterface = [](const morix::TypeRecord&, morix::BoundPropertyKind, morix::PropertyBinder&) {};
        previous = morix::GetAnimationInterface();
        registeredHere = morix::GetRendererMaterialPropertyBinding() == nullptr;
        morix::SetAnimationInterface(&s_Record);
        morix::RegisterRendererMaterialBindings();
        binder = registeredHere ? s_Registered : morix::GetRendererMaterialPropertyBinding();
        object = morix::CreateGameObject("Tinted", "Transform", "MeshRenderer", nullptr);
        renderer = object->QueryComponent<morix::Renderer>();
        if (binder == nullptr)
            return;
        morix::GenericBinding binding;
        bound.kind = morix::kBoundPropertyRendererSecond;
        bound.binder = binder;
        bound.target = renderer;
        bindable = binder->GenerateBinding(morix::String("material._Color.r"), false, binding) &&
                   binder->BindValue(*renderer, binding, bound) != nullptr;
    }
    ~PropertyBinderRig()
    {
        morix::DestroyObjectImmediate(object);
        if (registeredHere)
            morix::UnregisterRendererMaterialBindings();
        morix::SetAnimationInterface(previous);
    }

    const morix::AnimationModuleInterface* previous = nullptr;
    bool registeredHere = false;
    morix::PropertyBinder* binder = nullptr;
    morix::GameObject* object = nullptr;
    morix::Renderer* renderer = nullptr;
    morix::BoundProperty bound;
    bool bindable = false;
};

void SetColorComponentThroughBinder(benchmark::State& state)
{
    PropertyBinderRig rig;
    if (!rig.bindable)
    {
        state.SkipWithError("the colour curve did not bind");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            rig.bound.binder->SetFloatValue(rig.bound, float(i) * 1e-4f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}

void SetVectorComponentPeer(benchmark::State& state)
{
    morix::ShaderPropertyStore store(morix::kMemTempAlloc);
    const int32_t color = morix::ShaderPropertyNameToID("_Color");
    const morix::Vector4f missing(0.0f, 0.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            store.SetVectorComponent(color, 0, missing, morix::kShaderPropertyFlagColor, float(i) * 1e-4f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWrites);
}
constexpr int kStrips = 1000;
constexpr int kStripPoints = 64;

// Points of a gently winding line in front of a camera at the origin looking down -z.
std::vector<morix::Vector3f> StripPoints()
{
    std::vector<morix::Vector3f> points;
    for (int i = 0; i < kStripPoints; ++i)
    {
        const float t = float(i) * 0.1f;
        points.push_back(morix::Vector3f(t - 3.0f, std::sin(t * 1.7f), -8.0f - 0.2f * std::cos(t)));
    }
    return points;
}

void BuildStrips(benchmark::State& state, int corners)
{
    morix::LineParameters* parameters = morix::LineParameters::Create(morix::kMemTempAlloc);
    parameters->widthMultiplier = 0.2f;
    parameters->numCornerVertices = corners;
    const std::vector<morix::Vector3f> points = StripPoints();
    const morix::Matrix4x4f identity = morix::Matrix4x4f::Identity();
    std::vector<uint8_t> vertices(size_t(morix::StripVertexCount(*parameters, kStripPoints, false)) * morix::kStripVertexSize);
    for (auto _ : state)
    {
        for (int strip = 0; strip < kStrips; ++strip)
        {
            uint8_t* cursor = vertices.data();
            morix::BuildStrip(cursor, *parameters, identity, identity, points.data(), kStripPoints, false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStrips);
    parameters->Release();
}

void BuildStripsFourWide(benchmark::State& state) { BuildStrips(state, 0); }
void BuildStripsWithCorners(benchmark::State& state) { BuildStrips(state, 8); }

// The builder's work for a strip without corners or caps written out in plain scalar code: the
// points, the segment lengths and normals of a camera-facing strip, the joins, and two vertices a
// point with the curve's width and the gradient's colour.
struct ScalarStrip
{
    std::vector<float> x, y, z, lengths, ratios, nx, ny, jx, jy;

    static void Normalize(float& x, float& y)
    {
        const float length = std::sqrt(x * x + y * y);
        const float r = length > 0.0f ? 1.0f / length : 0.0f;
        x *= r;
        y *= r;
    }

    void Build(uint8_t* out, morix::LineParameters& parameters, const morix::Matrix4x4f& A, const morix::Matrix4x4f& B,
               const morix::Vector3f* points, int n)
    {
        x.resize(size_t(n));
        y.resize(size_t(n));
        z.resize(size_t(n));
        lengths.resize(size_t(n));
        ratios.resize(size_t(n));
        nx.resize(size_t(n));
        ny.resize(size_t(n));
        jx.resize(size_t(n));
        jy.resize(size_t(n));
        for (int k = 0; k < n; ++k)
        {
            const morix::Vector3f p = A.MultiplyPoint3(points[k]);
            x[size_t(k)] = p.x;
            y[size_t(k)] = p.y;
            z[size_t(k)] = p.z;
        }
        const float width = parameters.widthMultiplier;
        float total = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            const int s = k > 1 ? k : 1;
            const float dx = x[size_t(s - 1)] - x[size_t(s)];
            const float dy = y[size_t(s - 1)] - y[size_t(s)];
            const float dz = z[size_t(s - 1)] - z[size_t(s)];
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            lengths[size_t(k)] = k > 0 ? length : 0.0f;
            total += lengths[size_t(k)];
            ratios[size_t(k)] = std::sqrt(dx * dx + dy * dy) / (2.0f * width);
            float px = x[size_t(k)], py = y[size_t(k)], pz = z[size_t(k)];
            float cx = py * dz - pz * dy;
            float cy = pz * dx - px * dz;
            Normalize(cx, cy);
            nx[size_t(k)] = cx;
            ny[size_t(k)] = cy;
        }
        for (int j = 1; j + 1 < n; ++j)
        {
            const float ax = -nx[size_t(j)], ay = -ny[size_t(j)], bx = -nx[size_t(j + 1)], by = -ny[size_t(j + 1)];
            const float m1 = std::fmax(-100000.0f, std::fmin(100000.0f, -ax / ay));
            const float m2 = std::fmax(-100000.0f, std::fmin(100000.0f, -bx / by));
            const float c1 = ay - m1 * ax, c2 = by - m2 * bx;
            const float blend = std::fmin(std::fmin(1.0f, 50.0f * ((ax + bx) * (ax + bx) + (ay + by) * (ay + by))),
                                          std::fmin(1.0f, 50.0f * ((ax - bx) * (ax - bx) + (ay - by) * (ay - by))));
            float ox = ax, oy = ay;
            if (std::fabs(m1 - m2) >= 0.00001f)
            {
                const float ix = (c2 - c1) / (m1 - m2), iy = m1 * ix + c1;
                ox = ax + (ix - ax) * blend;
                oy = ay + (iy - ay) * blend;
            }
            const float limit = std::fmax(1.0f, 3.0f * std::fmin(1.0f, std::fmax(0.0f, ratios[size_t(j - 1)])));
            const float reach = std::sqrt(ox * ox + oy * oy);
            if (reach > limit)
            {
                ox *= limit / reach;
                oy *= limit / reach;
            }
            jx[size_t(j - 1)] = ox;
            jy[size_t(j - 1)] = oy;
        }
        float running = 0.0f;
        morix::AnimationCurve::Cache cache;
        for (int i = 0; i < n; ++i)
        {
            running += lengths[size_t(i)];
            const float t = running / total;
            const float h = parameters.widthCurve.Evaluate(t, &cache) * width * 0.5f;
            const morix::ColorRGBA32 color = morix::EvaluateStripColor(parameters.colorGradient, t);
            float ox, oy;
            if (i > 0 && i < n - 1)
            {
                ox = jx[size_t(i - 1)];
                oy = jy[size_t(i - 1)];
            }
            else
            {
                const int e = i + 1 < n ? i + 1 : n - 1;
                ox = -nx[size_t(e)];
                oy = -ny[size_t(e)];
            }
            for (const float side : {1.0f, -1.0f})
            {
                morix::StripVertex vertex;
                vertex.position =
                    B.MultiplyPoint3(morix::Vector3f(x[size_t(i)] + ox * h * side, y[size_t(i)] + oy * h * side, z[size_t(i)]));
                vertex.color = color;
                vertex.u = t;
                vertex.v = side > 0.0f ? 1.0f : 0.0f;
                std::memcpy(out, &vertex, sizeof(vertex));
                out += sizeof(vertex);
            }
        }
    }
};

void BuildStripsScalarPeer(benchmark::State& state)
{
    morix::LineParameters* parameters = morix::LineParameters::Create(morix::kMemTempAlloc);
    parameters->widthMultiplier = 0.2f;
    const std::vector<morix::Vector3f> points = StripPoints();
    const morix::Matrix4x4f identity = morix::Matrix4x4f::Identity();
    std::vector<uint8_t> vertices(size_t(kStripPoints) * 2 * morix::kStripVertexSize);
    ScalarStrip strip;
    for (auto _ : state)
    {
        for (int i = 0; i < kStrips; ++i)
            strip.Build(vertices.data(), *parameters, identity, identity, points.data(), kStripPoints);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStrips);
    parameters->Release();
}
// A device whose geometry scheduling grants a chunk number and runs only the clean-up: the rows
// measure what is done before the jobs, not the jobs.
class PreparationOnlyDevice : public morix::NullGfxDevice
{
public:
    void ScheduleDynamicGeometryJobs(morix::DynamicGeometryJobFillFunction, morix::DynamicGeometryJobCombineFunction combine,
                                     morix::DynamicGeometryJobFinishFunction, morix::DynamicGeometryJobData* jobData, uint32_t,
                                     morix::GfxPrimitiveType, morix::DynamicGeometryChunkHandle& outChunk) override
    {
        outChunk = morix::DynamicGeometryChunkHandle();
        outChunk.chunkIndex = 0;
        if (combine != nullptr)
            combine(jobData);
    }
};

constexpr int kPreparedLines = 1000;

// Installs the device as the thread's for the row and puts the previous one back after.
struct CurrentDeviceScope
{
    explicit CurrentDeviceScope(morix::GfxDevice* device) : previous(morix::CurrentGfxDevice()) { morix::SetCurrentGfxDevice(device); }
    ~CurrentDeviceScope() { morix::SetCurrentGfxDevice(previous); }
    morix::GfxDevice* previous;
};

// What a plain program keeps per line for its geometry jobs: shared, counted parameters and
// positions, its point count, its space, its world matrix and bounds, and the vertex offset and
// chunk the preparation hands back.
struct PlainShared
{
    int32_t references = 1;
    int32_t cornerVertices = 0;
    int32_t capVertices = 0;
    bool lit = false;
    bool viewAligned = true;
};

struct PlainLine
{
    PlainShared* parameters;
    PlainShared* positions;
    int32_t pointCount;
    bool loop;
    bool worldSpace;
    morix::Matrix4x4f world;
    morix::Vector3f extent;
    int32_t vertexOffset;
    morix::DynamicGeometryChunkHandle chunk;
};

struct PlainLineJob
{
    PlainShared* parameters;
    PlainShared* positions;
    morix::Matrix4x4f toStrip;
    morix::Matrix4x4f fromStrip;
    uint32_t pointCount;
    bool loop;
};

// One block per preparation: the device's head and records, then the jobs.
struct PlainJobBlock
{
    morix::DynamicGeometryJobData head;
    PlainLineJob* jobs;
    uint32_t jobCount;
};

// The combine step: each job's references dropped, then the block freed.
void FreePlainJobBlock(void* data)
{
    PlainJobBlock* block = static_cast<PlainJobBlock*>(data);
    for (uint32_t i = 0; i < block->jobCount; ++i)
    {
        --block->jobs[i].positions->references;
        --block->jobs[i].parameters->references;
    }
    std::free(block);
}

// The same preparation over plain line records: each line's vertex count and place in the chunk,
// references taken on its parameters and positions, its strip-space matrices (the camera's for a
// view-aligned line, times the world matrix for a local one), its offset written back and its
// record filled; then one scheduling call, and every line given the chunk.
struct PlainLinePreparation
{
    std::vector<PlainShared> shared = std::vector<PlainShared>(2 * kPreparedLines);
    std::vector<PlainLine> lines = std::vector<PlainLine>(kPreparedLines);
    morix::Matrix4x4f view = morix::Matrix4x4f::Identity();

    PlainLinePreparation()
    {
        for (int i = 0; i < kPreparedLines; ++i)
        {
            PlainLine& line = lines[size_t(i)];
            line.parameters = &shared[size_t(2 * i)];
            line.positions = &shared[size_t(2 * i + 1)];
            line.pointCount = 8;
            line.loop = false;
            line.worldSpace = i % 2 == 0;
            line.world.SetTranslate(morix::Vector3f(float(i % 30), float(i / 30), 0.0f));
            line.extent = morix::Vector3f(1.0f, 1.0f, 1.0f);
            line.vertexOffset = 0;
        }
        view.Get(2, 3) = -20.0f;
    }

    void Run(morix::GfxDevice& device)
    {
        morix::Matrix4x4f viewInverse;
        view.InvertAffine(viewInverse);
        const size_t count = lines.size();
        const size_t recordsAt = (sizeof(PlainJobBlock) + 15) & ~size_t(15);
        const size_t jobsAt = (recordsAt + sizeof(morix::DynamicGeometryJobRecord) * count + 15) & ~size_t(15);
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(jobsAt + sizeof(PlainLineJob) * count));
        PlainJobBlock* block = new (bytes) PlainJobBlock();
        block->head.records = reinterpret_cast<morix::DynamicGeometryJobRecord*>(bytes + recordsAt);
        block->jobs = reinterpret_cast<PlainLineJob*>(bytes + jobsAt);
        std::vector<PlainLine*> destinations(count);
        uint64_t offset = 0;
        uint32_t scheduled = 0;
        for (PlainLine& line : lines)
        {
            if (line.pointCount < 2)
                continue;
            const PlainShared& parameters = *line.parameters;
            const uint64_t m = uint64_t(line.pointCount);
            const uint64_t vertexCount = 2 * m + uint64_t(parameters.cornerVertices) * (m - 2) + 2 * uint64_t(parameters.capVertices);
            const uint32_t stride = parameters.lit ? morix::kStripVertexLitSize : morix::kStripVertexSize;
            const uint64_t start = (offset + stride - 1) / stride * stride;
            offset = start + vertexCount * stride;
            PlainLineJob& job = block->jobs[scheduled];
            ++line.positions->references;
            ++line.parameters->references;
            job.positions = line.positions;
            job.parameters = line.parameters;
            job.pointCount = uint32_t(line.loop ? m + 1 : m);
            job.loop = line.loop;
            job.toStrip = view;
            job.fromStrip = viewInverse;
            if (!line.worldSpace)
                job.toStrip = job.toStrip * line.world;
            line.vertexOffset = int32_t(start);
            morix::DynamicGeometryJobRecord& record = block->head.records[scheduled];
            record = morix::DynamicGeometryJobRecord();
            record.vertexCount = uint32_t(vertexCount);
            record.vertexStride = stride;
            record.indexStride = 2;
            destinations[scheduled] = &line;
            ++scheduled;
        }
        block->jobCount = scheduled;
        morix::DynamicGeometryChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(nullptr, &FreePlainJobBlock, nullptr, &block->head, scheduled, morix::kPrimitiveTriangleStrip,
                                           chunk);
        for (uint32_t i = 0; i < scheduled; ++i)
            destinations[i]->chunk = chunk;
        benchmark::ClobberMemory();
    }
};

void PrepareLineGeometryJobs(benchmark::State& state)
{
    PreparationOnlyDevice device;
    CurrentDeviceScope scope(&device);
    std::vector<morix::GameObject*> objects;
    std::vector<morix::RendererCore*> lines;
    const std::vector<morix::Vector3f> points = StripPoints();
    for (int i = 0; i < kPreparedLines; ++i)
    {
        morix::GameObject* object = morix::CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
        object->QueryTransform()->SetPosition(morix::Vector3f(float(i % 30), float(i / 30), 0.0f));
        morix::LineRenderer* line = object->QueryComponent<morix::LineRenderer>();
        line->SetPositionCount(8);
        line->SetPositions(points.data(), 8);
        line->SetUseWorldSpace(i % 2 == 0);
        objects.push_back(object);
        lines.push_back(line);
    }
    morix::Matrix4x4f view = morix::Matrix4x4f::Identity();
    view.Get(2, 3) = -20.0f;
    // The engine's preparation and the peer's in turn (vs_peer, cores and load).
    PlainLinePreparation peer;
    morix::bench::RunPairedRow(
        state,
        [&] {
            morix::LineRenderer::PrepareGeometryJobs(lines.data(), int32_t(lines.size()), nullptr, &view);
            benchmark::ClobberMemory();
        },
        [&] { peer.Run(device); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kPreparedLines);
    for (morix::GameObject* object : objects)
        morix::DestroyObjectImmediate(object);
}

void FillPlainJobRecordsPeer(benchmark::State& state)
{
    PreparationOnlyDevice device;
    CurrentDeviceScope scope(&device);
    PlainLinePreparation peer;
    for (auto _ : state)
        peer.Run(device);
    if (peer.shared.front().references != 1)
        state.SkipWithError("a reference was not dropped");
    state.SetItemsProcessed(int64_t(state.iterations()) * kPreparedLines);
}

morix::Matrix4x4f RegularFrame()
{
    morix::Matrix4x4f frame;
    frame.SetTRS(morix::Vector3f(1.0f, 2.0f, 3.0f), morix::Quaternionf(0.1826f, 0.3651f, 0.5477f, 0.7303f),
                 morix::Vector3f(1.5f, 0.5f, 2.0f));
    return frame;
}

void InvertFrameRobust(benchmark::State& state)
{
    const morix::Matrix3x3f frame(RegularFrame());
    for (auto _ : state)
    {
        morix::Matrix3x3f inverse = frame;
        benchmark::DoNotOptimize(inverse);
        inverse.InvertRobust();
        benchmark::DoNotOptimize(inverse);
    }
}

void InvertFrameAffinePeer(benchmark::State& state)
{
    const morix::Matrix4x4f frame = RegularFrame();
    for (auto _ : state)
    {
        morix::Matrix4x4f source = frame;
        benchmark::DoNotOptimize(source);
        morix::Matrix4x4f inverse;
        benchmark::DoNotOptimize(source.InvertAffine(inverse));
        benchmark::DoNotOptimize(inverse);
    }
}
constexpr int32_t kListedPoints = 166;

// A ring of 165 points whose oldest point sits 40 slots before its end.
morix::SharedTrailPoints* MakeWrappedRing()
{
    morix::SharedTrailPoints* ring = morix::SharedTrailPoints::Create(morix::kMemRenderer);
    for (int32_t i = 0; i < kListedPoints - 1; ++i)
        ring->GetPoints().push_back(morix::TrailPoint{morix::Vector3f(float(i), float(i % 5), 0.5f * float(i)), float(i)});
    return ring;
}

void AssembleTrailPointList(benchmark::State& state)
{
    morix::SharedTrailPoints* ring = MakeWrappedRing();
    std::vector<morix::Vector3f> list(static_cast<size_t>(kListedPoints));
    const morix::Vector3f head(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        morix::TrailRenderer::FillPointList(list.data(), *ring, kListedPoints - 1 - 40, kListedPoints, head);
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(morix::Vector3f)) * kListedPoints);
    ring->Release();
}

void CopyPointListPeer(benchmark::State& state)
{
    std::vector<morix::Vector3f> source(size_t(kListedPoints), morix::Vector3f(1.0f, 2.0f, 3.0f));
    std::vector<morix::Vector3f> list(static_cast<size_t>(kListedPoints));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(list.data(), source.data(), sizeof(morix::Vector3f) * kListedPoints);
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(morix::Vector3f)) * kListedPoints);
}

constexpr int kRecordedTrails = 1000;

// A thousand trails, each the root of a hierarchy of its own, whose points expire in the pass
// that records them (a negative lifetime), so every pass does the same work; each iteration
// moves every trail (untimed) and runs the sync pass that records their points and bounds.
void RecordMovingTrails(benchmark::State& state, int32_t workers)
{
    morix::test::ScopedJobWorkers scoped(workers);
    std::vector<morix::GameObject*> objects;
    objects.reserve(kRecordedTrails);
    for (int i = 0; i < kRecordedTrails; ++i)
    {
        morix::GameObject* object = morix::CreateGameObject("Trail", "Transform", "TrailRenderer", nullptr);
        morix::TrailRenderer* trail = object->QueryComponent<morix::TrailRenderer>();
        trail->SetTime(-1.0f);
        trail->SetMinVertexDistance(0.0f);
        objects.push_back(object);
    }
    morix::RendererTransformSync& sync = morix::GetRendererTransformSync();
    morix::RenderableScene& scene = morix::GetRenderableScene();
    sync.UpdateChangedRenderers(scene);
    int step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++step;
        for (int i = 0; i < kRecordedTrails; ++i)
            objects[size_t(i)]->QueryTransform()->SetPosition(morix::Vector3f(float(i), float(step % 7), float(step % 3)));
        state.ResumeTiming();
        sync.UpdateChangedRenderers(scene);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordedTrails);
    for (morix::GameObject* object : objects)
        morix::DestroyObjectImmediate(object);
}

void RecordMovingTrailsOneWorker(benchmark::State& state) { RecordMovingTrails(state, 1); }
void RecordMovingTrailsFourWorkers(benchmark::State& state) { RecordMovingTrails(state, 4); }
} // namespace

BENCHMARK(CopyPointListPeer)->Name("TrailPointList166/Peer");
BENCHMARK(AssembleTrailPointList)->Name("TrailPointList166/Morix");
BENCHMARK(RecordMovingTrailsOneWorker)->Name("TrailRecording1000Workers4/Peer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RecordMovingTrailsFourWorkers)->Name("TrailRecording1000Workers4/Morix")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FillPlainJobRecordsPeer)->Name("LinePrepareGeometryJobs1000/Peer");
BENCHMARK(PrepareLineGeometryJobs)->Name("LinePrepareGeometryJobs1000/Morix")->UseManualTime();
BENCHMARK(InvertFrameAffinePeer)->Name("InvertRobustRegularFrame/Peer");
BENCHMARK(InvertFrameRobust)->Name("InvertRobustRegularFrame/Morix");
BENCHMARK(BuildStripsScalarPeer)->Name("StripBuild1000x64/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildStripsFourWide)->Name("StripBuild1000x64/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildStripsFourWide)->Name("StripCorners8PerJoin/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildStripsWithCorners)->Name("StripCorners8PerJoin/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(StoreWidthPeer)->Name("LineWidthSetUnshared10000/Peer");
BENCHMARK(SetUnsharedLineWidth)->Name("LineWidthSetUnshared10000/Morix");
BENCHMARK(SetVectorComponentPeer)->Name("MaterialPropertyColorSet10000/Peer");
BENCHMARK(SetColorComponentThroughBinder)->Name("MaterialPropertyColorSet10000/Morix");
} // namespace MORIX_BENCHMARK_LOCAL
