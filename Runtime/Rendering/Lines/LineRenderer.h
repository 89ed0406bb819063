#pragma once
// LineRenderer (class 120, renderer type 7): a line through a list of points, in world space or
// in its transform's space, with its width and colour in a shared LineParameters record. This
// build keeps the points and the settings for scripts and stored scenes; the strip geometry is
// not built yet, so the renderer gives the cameras no render node.
//
// Stored form, after the Renderer part: "m_Positions", "m_Parameters", "m_UseWorldSpace",
// "m_Loop" (then align).
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Lines/LineParameters.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
class AnimatablePropertyTable;

class LineRenderer : public Renderer
{
public:
    explicit LineRenderer(MemoryLabel label);
    ~LineRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;
    // World space, no loop, points (0, 0, 0) and (0, 0, 1), the parameters' reset.
    void Reset() override;
    // The parameters made private and clamped (LineParameters::CheckConsistency).
    void CheckConsistency() override;

    // The class's registration steps: the old field name, the animatable width (kind 29).
    static void InitializeClass();
    static void CleanupClass();
    // The animatable width: the getter reads the record, the setter writes a private one.
    static float GetWidthMultiplierProperty(Object& renderer);
    static void SetWidthMultiplierProperty(Object& renderer, float value);
    // The class's width table, made and registered under kind 29 (the last step of the class
    // initialisation; nothing without the animation module), and withdrawn and freed.
    static void RegisterAnimatableProperties();
    static void UnregisterAnimatableProperties();
    // Null without the animation module or outside the class's life.
    static AnimatablePropertyTable* GetWidthPropertyTable();

    // The first count points of the array (a negative count sets none).
    void SetPositions(const Vector3f* positions, int32_t count);
    // Copies up to capacity points into out; returns how many it copied.
    int32_t GetPositions(Vector3f* out, int32_t capacity) const;
    int32_t GetPositionCount() const { return static_cast<int32_t>(m_Positions.size()); }

    // The renderer's record; a writer calls GetWritableParameters, which first makes the
    // record private when another holder shares it.
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();
    // One more reference to the record for a holder that reads it later.
    LineParameters* RetainParameters();
    // The renderer's reference itself (for the copy-on-write setters).
    LineParameters*& GetParametersReference() { return m_Parameters; }

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool value) { m_Loop = value; }

private:
    dynamic_array<Vector3f> m_Positions;
    LineParameters* m_Parameters;
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
};
} // namespace morix
