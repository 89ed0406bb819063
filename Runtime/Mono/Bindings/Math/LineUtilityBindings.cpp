// The internal calls of "MorixEngine.LineUtility": a line of points in a managed list
// simplified by SimplifyLine2D or SimplifyLine3D into an output list of the kept indices
// (ascending) or of the kept points (copies, in index order). The output list gets an item
// array of exactly the kept count when its own is shorter (the old contents are not carried
// over; items beyond the count in a longer array stay as they were), its count, and a new
// version. A null list throws "NullReferenceException" without a message. Main thread.

#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/LineUtility.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedLists.h"

namespace morix
{
namespace
{
enum class LineOutput
{
    KeptIndices,
    KeptPoints,
};

template<class Point, void (*Simplify)(const Point*, int32_t, float, dynamic_array<int32_t>&), LineOutput kOutput>
void GenerateLine(MonoObject* input, MonoObject* output, float tolerance)
{
    if (input == nullptr || output == nullptr)
        ThrowNullReferenceNoMessage();
    using OutputElement = std::conditional_t<kOutput == LineOutput::KeptIndices, int32_t, Point>;
    ManagedListLayout inputLayout;
    ManagedListLayout outputLayout;
    if (!GetManagedListLayout(input, inputLayout) || !GetManagedListLayout(output, outputLayout) ||
        GetManagedArrayElementSize(inputLayout.elementClass) != static_cast<int32_t>(sizeof(Point)) ||
        GetManagedArrayElementSize(outputLayout.elementClass) != static_cast<int32_t>(sizeof(OutputElement)))
        return;

    const int32_t count = GetManagedListCount(input, inputLayout);
    MonoArray* pointArray = GetManagedListItems(input, inputLayout);
    const Point* points = count > 0 ? static_cast<const Point*>(ManagedArrayElementAddress(pointArray, 0, sizeof(Point))) : nullptr;
    dynamic_array<int32_t> kept(kMemTempAlloc);
    Simplify(points, count, tolerance, kept);

    const int32_t keptCount = static_cast<int32_t>(kept.size());
    MonoArray* items = EnsureManagedListItems(output, outputLayout, keptCount);
    if (items == nullptr)
        return;
    // One list as input and output: the kept indices ascend, so each point is read before
    // its slot is written.
    OutputElement* destination =
        keptCount > 0 ? static_cast<OutputElement*>(ManagedArrayElementAddress(items, 0, sizeof(OutputElement))) : nullptr;
    for (int32_t i = 0; i < keptCount; ++i)
    {
        if constexpr (kOutput == LineOutput::KeptIndices)
            destination[i] = kept[i];
        else
            destination[i] = points[kept[i]];
    }
    SetManagedListCount(output, outputLayout, keptCount);
}

// clang-format off
#define MORIX_LINE_UTILITY_CALLS(CALL) \
    CALL("LineUtility", GeneratePointsToKeep3D, (GenerateLine<Vector3f, &SimplifyLine3D, LineOutput::KeptIndices>)) \
    CALL("LineUtility", GeneratePointsToKeep2D, (GenerateLine<Vector2f, &SimplifyLine2D, LineOutput::KeptIndices>)) \
    CALL("LineUtility", GenerateSimplifiedPoints3D, (GenerateLine<Vector3f, &SimplifyLine3D, LineOutput::KeptPoints>)) \
    CALL("LineUtility", GenerateSimplifiedPoints2D, (GenerateLine<Vector2f, &SimplifyLine2D, LineOutput::KeptPoints>))
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLineUtility, MORIX_LINE_UTILITY_CALLS)
} // namespace

void RegisterLineUtilityBindings() { RegisterInternalCallTable(kLineUtilityNames, kLineUtilityFunctions); }
} // namespace morix
