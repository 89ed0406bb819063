/*
 * Gives an expression program the functions it calls by name and carries out those calls.
 * RegisterBuiltins looks each built-in up in the program's name table and stores a new function
 * object at that name's index, so names and functions share one numbering. The table owns the
 * objects and Clear frees them, while the Call bodies work from their arguments and what the
 * constructor fixed.
 */
#include "Runtime/GfxBackends/vulkan/Programs/ExpressionBuiltins.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"

namespace morix
{
namespace
{
struct BuiltinName
{
    const char* name;
    // None: "equals".
    ExpressionType baseType;
    uint32_t width;
};

constexpr BuiltinName kBuiltinNames[] = {
    {"equals", ExpressionType::None, 0}, {"ivec2", ExpressionType::Int, 2},   {"ivec3", ExpressionType::Int, 3},
    {"ivec4", ExpressionType::Int, 4},   {"vec2", ExpressionType::Float, 2},  {"vec3", ExpressionType::Float, 3},
    {"vec4", ExpressionType::Float, 4},  {"bvec2", ExpressionType::Bool, 2},  {"bvec3", ExpressionType::Bool, 3},
    {"bvec4", ExpressionType::Bool, 4},
};
} // namespace

ExpressionValue EqualsFunction::Call(const ExpressionValue (&arguments)[4])
{
    return EvaluateExpressionBinaryOp(ExpressionOp::OpEqual, arguments[0], arguments[1]);
}

ExpressionValue VectorConstructorFunction::Call(const ExpressionValue (&arguments)[4])
{
    ExpressionValue result = ExpressionValue::Cleared(m_BaseType, m_Width);
    const size_t width = ExpressionValue::ComponentWidth(m_BaseType);
    // Component i lands at byte width * i, so "bvec3" with one-byte components fills bytes 0, 1
    // and 2. The second bound keeps i inside the four arguments.
    for (uint32_t i = 0; i < m_Width && i < 4; ++i)
        std::memcpy(result.data + width * i, arguments[i].data, width);
    return result;
}

void ExpressionFunctionTable::RegisterBuiltins(const ExpressionNameTable& names)
{
    // The old functions are freed first; resizing over them would lose their pointers.
    Clear();
    m_Functions.resize(names.size(), true);
    for (const BuiltinName& builtin : kBuiltinNames)
    {
        const int32_t index = names.Find(builtin.name);
        // The program does not use this built-in, so no entry is made.
        if (index < 0)
            continue;
        if (builtin.baseType == ExpressionType::None)
            m_Functions[index] = MORIX_NEW(EqualsFunction, kMemUtility);
        else
            m_Functions[index] = MORIX_NEW(VectorConstructorFunction, kMemUtility, builtin.baseType, builtin.width);
    }
}

void ExpressionFunctionTable::Clear()
{
    for (ExpressionFunction*& function : m_Functions)
    {
        if (function != nullptr)
            MORIX_DELETE(function, kMemUtility);
        function = nullptr;
    }
    m_Functions.clear();
}
} // namespace morix
