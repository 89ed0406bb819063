/*
 * Turns the managed arguments of one internal call into a SpriteShapeRequest, runs
 * GenerateSpriteShape on it and copies the resulting integers into a new managed array. The
 * request holds bare pointers: some lead straight into managed arrays, others into temporary
 * native copies, so those copies must stay alive until generation returns. Failures are only noted
 * while the temporaries exist and become managed exceptions afterwards. The byte offsets used for
 * reading have to match the managed struct layouts exactly.
 */
#include "Modules/SpriteShape/Bindings/SpriteShapeBindings.h"

#include <cstdint>
#include <cstring>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/SpriteShape/SpriteShapeMesh.h"

namespace morix
{
namespace
{
// Byte offsets of the managed shape parameters.
constexpr size_t kParamsTexture = 64;
// The matrix fills bytes 0 to 63 and the texture reference the eight bytes from 64, which puts the
// next number at 72. These offsets therefore hold for 64-bit pointers only.
constexpr size_t kParamsPixelsPerUnit = 72;
constexpr size_t kParamsSplineDetail = 76;
constexpr size_t kParamsFloats = 80;
constexpr size_t kParamsBools = 96;
// The managed angle range: start, end, order, padding, then the sprite index array.
constexpr size_t kAngleRangeSize = 24;
// Three four-byte values and four bytes of padding come first, so the array reference sits at 16
// and the element ends at 24.
constexpr size_t kAngleRangeSprites = 16;

// Copying with memcpy reads a value at any offset without alignment or aliasing trouble; T must be
// trivially copyable.
template<class T>
T ReadAt(const uint8_t* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Gives 0 when the managed reference has no native object behind it.
InstanceID InstanceIDOfManaged(MonoObject* managed)
{
    const Object* native = NativeOfManaged<Object>(managed);
    return native != nullptr ? native->GetInstanceID() : 0;
}

ShapeParams ReadShapeParams(const uint8_t* bytes)
{
    ShapeParams params;
    std::memcpy(params.transform.m_Data, bytes, 64);
    params.fillTexture = InstanceIDOfManaged(ReadAt<MonoObject*>(bytes, kParamsTexture));
    params.fillPixelsPerUnit = ReadAt<uint32_t>(bytes, kParamsPixelsPerUnit);
    params.splineDetail = ReadAt<int32_t>(bytes, kParamsSplineDetail);
    // The four floats lie at 80, 84, 88 and 92 and end where the flags begin, at 96.
    params.cornerAngleThreshold = ReadAt<float>(bytes, kParamsFloats);
    params.fillOffset = ReadAt<float>(bytes, kParamsFloats + 4);
    params.defaultBevelCutoff = ReadAt<float>(bytes, kParamsFloats + 8);
    params.defaultBevelSize = ReadAt<float>(bytes, kParamsFloats + 12);
    // Each flag is one byte, and any non-zero value counts as true.
    params.closed = bytes[kParamsBools] != 0;
    params.disableCorners = bytes[kParamsBools + 1] != 0;
    params.adaptiveTiling = bytes[kParamsBools + 2] != 0;
    params.useSpriteBorders = bytes[kParamsBools + 3] != 0;
    return params;
}

// An element without a native object keeps its slot as 0, so positions in the native list still
// match the managed array.
void ReadInstanceIDs(MonoArray* array, dynamic_array<InstanceID>& ids)
{
    const int32_t count = ManagedArrayLength(array);
    ids.resize_initialized(static_cast<size_t>(count > 0 ? count : 0), 0, true);
    for (int32_t i = 0; i < count; ++i)
        ids[i] = InstanceIDOfManaged(ManagedArrayObjectElement(array, i));
}

// Elements are structs stored inline, 24 bytes apart, so the third starts 48 bytes into the
// array's data. The sprite indices are a separate managed array behind a reference, and are copied
// into the range.
void ReadAngleRanges(MonoArray* array, dynamic_array<AngleRange>& ranges)
{
    const int32_t count = ManagedArrayLength(array);
    ranges.resize(static_cast<size_t>(count > 0 ? count : 0), true);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* element = static_cast<const uint8_t*>(ManagedArrayElementAddress(array, i, kAngleRangeSize));
        AngleRange& range = ranges[i];
        range.start = ReadAt<float>(element, 0);
        range.end = ReadAt<float>(element, 4);
        range.order = ReadAt<int32_t>(element, 8);
        MonoArray* sprites = ReadAt<MonoArray*>(element, kAngleRangeSprites);
        const int32_t spriteCount = ManagedArrayLength(sprites);
        range.sprites.clear();
        if (spriteCount > 0)
        {
            const int32_t* first = static_cast<const int32_t*>(ManagedArrayElementAddress(sprites, 0, sizeof(int32_t)));
            range.sprites.assign(first, first + spriteCount);
        }
    }
}

// Returns a pointer into the managed array itself, so T must have the same layout as the managed
// element. An empty array gives null and a count of 0.
template<class T>
const T* ElementsOf(MonoArray* array, size_t& count)
{
    const int32_t length = ManagedArrayLength(array);
    count = static_cast<size_t>(length > 0 ? length : 0);
    return count > 0 ? static_cast<const T*>(ManagedArrayElementAddress(array, 0, sizeof(T))) : nullptr;
}

MonoArray* SpriteShapeUtility_Generate_Injected(MonoObject* managedMesh, const uint8_t* shapeParams, MonoArray* points, MonoArray* metaData,
                                                 MonoArray* angleRanges, MonoArray* sprites, MonoArray* corners)
{
    // A throw runs no destructors: every owned temporary lives in this block and is gone before
    // anything is thrown.
    MonoException* pending = nullptr;
    MonoArray* managedResult = nullptr;
    bool missingElementClass = false;
    {
        SpriteShapeRequest request;
        request.params = ReadShapeParams(shapeParams);
        request.points = ElementsOf<SplinePoint>(points, request.pointCount);
        request.metaData = ElementsOf<PointMetaData>(metaData, request.metaDataCount);
        dynamic_array<AngleRange> ranges(kMemTempAlloc);
        ReadAngleRanges(angleRanges, ranges);
        request.angleRanges = ranges.data();
        request.angleRangeCount = ranges.size();
        dynamic_array<InstanceID> spriteIDs(kMemTempAlloc);
        ReadInstanceIDs(sprites, spriteIDs);
        request.sprites = spriteIDs.data();
        request.spriteCount = spriteIDs.size();
        dynamic_array<InstanceID> cornerIDs(kMemTempAlloc);
        ReadInstanceIDs(corners, cornerIDs);
        request.corners = cornerIDs.data();
        request.cornerCount = cornerIDs.size();

        Mesh* mesh = NativeOfManaged<Mesh>(managedMesh);
        dynamic_array<int32_t> result(kMemDynamicArray);
        String error;
        // The exception is only created here; throwing it now would skip the destructors of the
        // arrays above.
        if (!GenerateSpriteShape(mesh, request, result, error))
            pending = CreateArgumentException("%s", error.c_str());
        const CorlibClassTable* corlib = GetCorlibClassTable();
        MonoClass* intClass = corlib != nullptr ? corlib->int32Class : nullptr;
        if (intClass == nullptr)
            missingElementClass = true;
        else
        {
            // An empty result still becomes an array of length zero. The copy is skipped then, as
            // there is no element 0 to address.
            managedResult = NewManagedArray(intClass, sizeof(int32_t), result.size());
            if (managedResult != nullptr && !result.empty())
                std::memcpy(ManagedArrayElementAddress(managedResult, 0, sizeof(int32_t)), result.data(), result.size() * sizeof(int32_t));
        }
    }
    // Checked first, so a missing element class is reported ahead of a generation error.
    if (missingElementClass)
        ThrowArgumentException("Cannot unmarshal. No scripting class type for element!");
    if (pending != nullptr)
        ThrowManagedException(pending);
    return managedResult;
}

// Names and functions are matched by position and both tables end in nullptr, so a new call needs
// an entry at the same index in each.
const char* const kSpriteShapeNames[] = {"MorixEngine.Experimental.M2D.SpriteShapeUtility::Generate_Injected", nullptr};
const void* const kSpriteShapeFunctions[] = {reinterpret_cast<const void*>(&SpriteShapeUtility_Generate_Injected), nullptr};
} // namespace

void RegisterSpriteShapeBindings() { RegisterInternalCallTable(kSpriteShapeNames, kSpriteShapeFunctions); }
} // namespace morix
