#pragma once
// What must hold after a line or trail renderer read hostile bytes: the renderer type survives
// and the bits outside the saved fields stay clear, the renderer holds its settings record alone
// (the read wrote into a private one), the points it copies out are as many as it says, the
// colour gradient evaluates within its slots, and the written form reads back whole to the same
// bytes. A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckLines(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "line renderer fuzz check failed: %s\n", what);
        std::abort();
    }
}

template<class T>
T* ProduceLineRenderer()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

template<class T>
void CheckReadLineRenderer(T& renderer, RendererType type)
{
    renderer.CheckConsistency();
    const RendererRenderData& data = renderer.GetRenderData();
    CheckLines(data.GetRendererType() == type, "the renderer type survives the read");
    CheckLines(!data.GetVisible() && !data.GetSkinned(), "bits outside the saved fields stay clear");
    const LineParameters& parameters = renderer.GetParameters();
    CheckLines(parameters.GetRefCount() == 1, "the settings record is the renderer's alone");
    const Gradient& gradient = parameters.colorGradient;
    CheckLines(gradient.GetColorKeyCount() <= Gradient::kMaxKeys && gradient.GetAlphaKeyCount() <= Gradient::kMaxKeys,
               "gradient key counts within the slots");
    (void)gradient.Evaluate(0.5f);
    const int32_t count = renderer.GetPositionCount();
    CheckLines(count >= 0, "a point count of zero or more");
    std::vector<Vector3f> points(static_cast<size_t>(count) + 1);
    CheckLines(renderer.GetPositions(points.data(), count + 1) == count, "every point copied out, none more");
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    T* copy = ProduceLineRenderer<T>();
    CheckLines(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckLines(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz
