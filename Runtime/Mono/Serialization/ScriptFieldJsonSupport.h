#pragma once
// What the JSON kinds' script field handlers share: the skip rule, the type names nested
// values are read under, and the native forms of the rows (ScriptFieldJsonRows.inc) checked
// against the rows' stored sizes and the engine-backed kinds.

#include <cstdint>
#include <type_traits>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/BoundsInt.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Math/VectorInt.h"
#include "Foundation/Strings/PropertyName.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/Mono/Serialization/ScriptFieldEngineBacked.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"

namespace morix
{
// With option 0x2, a field whose own meta flags hold 0x80000 takes no part.
inline bool IsSkippedInJson(const ScriptFieldCommand& command, const TransferBase& transfer)
{
    return transfer.HasFlag(kTransferOptionSkipFlaggedFields) && HasAnyFlag(command.metaFlags, kMetaFlagSkipInJson);
}

// Nested classes are read under their class's name; arrays of them under "Array".
constexpr const char* kJsonUnnamedClassTypeName = "Generic Mono";
constexpr const char* kJsonScriptArrayTypeName = "Array";
inline const char* JsonNestedTypeName(const char* className)
{
    return className != nullptr && className[0] != '\0' ? className : kJsonUnnamedClassTypeName;
}

// The value rows are moved by copying the managed value into its native form and back.
namespace json_rows
{
constexpr int32_t kStoredBytes[] = {
#define MORIX_SCRIPT_FIELD_ROW(row, source, klass, flags, handlersOf, bytes) bytes,
#include "Runtime/Mono/Serialization/ScriptFieldRows.inc"
#undef MORIX_SCRIPT_FIELD_ROW
};
#define MORIX_JSON_NUMBER_ROW(row, native) static_assert(sizeof(native) == kStoredBytes[kScriptFieldRow##row], #row);
#define MORIX_JSON_VALUE_ROW(row, native)                                                                                                  \
    static_assert(sizeof(native) == kStoredBytes[kScriptFieldRow##row] && std::is_trivially_copyable_v<native>, #row);
#define MORIX_JSON_BACKED_ROW(row, native)                                                                                                 \
    static_assert(std::is_same_v<native, EngineBackedRow<kScriptFieldRow##row>::Native>, #row);
#include "Runtime/Mono/Serialization/ScriptFieldJsonRows.inc"
#undef MORIX_JSON_NUMBER_ROW
#undef MORIX_JSON_VALUE_ROW
#undef MORIX_JSON_BACKED_ROW
} // namespace json_rows
} // namespace morix
