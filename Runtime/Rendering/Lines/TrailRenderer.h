#pragma once
// TrailRenderer (class 96, renderer type 6): a trail of the points its transform passed
// through, fading over its time, with its width and colour in a shared LineParameters record.
// This build keeps the recorded points (oldest first) and the settings for scripts and stored
// scenes; nothing records points from the transform's motion and no trail geometry is built
// yet, so the renderer gives the cameras no render node.
//
// Stored form, after the Renderer part: "m_Time", "m_Parameters", "m_MinVertexDistance",
// "m_Autodestruct", "m_Emitting" (then align).
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
class TrailRenderer : public Renderer
{
public:
    explicit TrailRenderer(MemoryLabel label);
    ~TrailRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // Adds a recorded point at the newest end.
    void AddPosition(const Vector3f& position);
    void Clear() { m_Points.clear(); }
    // Copies up to capacity points, oldest first, into out; returns how many it copied.
    int32_t GetPositions(Vector3f* out, int32_t capacity) const;
    int32_t GetPositionCount() const { return static_cast<int32_t>(m_Points.size()); }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    // Makes the record private first when another holder shares it.
    LineParameters& GetWritableParameters();
    LineParameters* RetainParameters();

private:
    dynamic_array<Vector3f> m_Points;
    LineParameters* m_Parameters;
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    bool m_Autodestruct = false;
    bool m_Emitting = true;
};
} // namespace morix
