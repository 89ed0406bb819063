#pragma once
// The built-in functions that expression programs of Vulkan GPU programs may call: "equals"
// (component-wise "==" at the wider of its two arguments' types) and the vector constructors
// "ivec2" ... "bvec4", whose component i is component 0 of argument i taken byte for byte.
//
// ExpressionFunctionTable holds one function per name of a program's name table that names a
// built-in (null elsewhere). The functions keep no state, so one table serves every
// evaluation of the program, on any number of threads at once.
//
// Threads: Register on the thread that builds the program; the functions from any thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionValue.h"

namespace morix
{
class ExpressionNameTable;

class EqualsFunction final : public ExpressionFunction
{
public:
    ExpressionValue Call(const ExpressionValue (&arguments)[4]) override;
};

class VectorConstructorFunction final : public ExpressionFunction
{
public:
    VectorConstructorFunction(ExpressionType baseType, uint32_t width) : m_BaseType(baseType), m_Width(width) {}
    ExpressionValue Call(const ExpressionValue (&arguments)[4]) override;

private:
    ExpressionType m_BaseType;
    uint32_t m_Width;
};

class ExpressionFunctionTable
{
public:
    ExpressionFunctionTable() = default;
    ~ExpressionFunctionTable() { Clear(); }
    ExpressionFunctionTable(const ExpressionFunctionTable&) = delete;
    ExpressionFunctionTable& operator=(const ExpressionFunctionTable&) = delete;

    // One entry per name of the table; each of the ten built-in names it holds gets its
    // function (under the Utility label).
    void RegisterBuiltins(const ExpressionNameTable& names);
    void Clear();
    size_t size() const { return m_Functions.size(); }
    ExpressionFunction* const* data() const { return m_Functions.data(); }

private:
    dynamic_array<ExpressionFunction*> m_Functions{kMemDynamicArray};
};
} // namespace morix
