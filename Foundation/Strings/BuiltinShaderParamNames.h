#pragma once
// The names of the shader inputs the engine feeds itself, in four tables: the per-draw
// matrices the device derives for every draw, 117 vectors, 22 matrices and 23 textures. A name
// maps to its index in its table; older spellings and array names map to the index of the
// value they stand for, and an array name's index holds the array length. The property-name
// table consults these to give built-in names tagged ids; program parameter parsing consults
// the per-draw table.
//
// The tables are sorted at compile time and never change: any thread, at any time (also
// during static initialisation, before the property-name table exists).

#include <cstdint>

namespace morix
{
constexpr int kBuiltinPerDrawMatrixCount = 6;
constexpr int kBuiltinVectorCount = 117;
constexpr int kBuiltinMatrixCount = 22;
constexpr int kBuiltinTextureCount = 23;

// On success the table index is written through index when it is not null; on failure
// nothing is written.
bool FindBuiltinPerDrawMatrixParam(const char* name, int32_t* index);
bool FindBuiltinVectorParam(const char* name, int32_t* index);
bool FindBuiltinMatrixParam(const char* name, int32_t* index);
bool FindBuiltinTextureParam(const char* name, int32_t* index);

// The current name at an index of a table; "<noninit>" for any index out of range.
const char* GetBuiltinPerDrawMatrixParamName(int32_t index);
const char* GetBuiltinVectorParamName(int32_t index);
const char* GetBuiltinMatrixParamName(int32_t index);
const char* GetBuiltinTextureParamName(int32_t index);

// True for the seven vector array names and the shadow matrix array name.
bool IsBuiltinArrayParamName(const char* name);
// The element count at an index: the array length at an array's first index, else 1 (0 out
// of range).
uint16_t GetBuiltinVectorParamArraySize(int32_t index);
uint16_t GetBuiltinMatrixParamArraySize(int32_t index);
} // namespace morix
