#pragma once
// What expression programs are evaluated against: an environment of one value and one function
// per name of the name table the programs were parsed with, indexed by name index. The caller
// builds the environment after every program sharing the table is parsed, binds the names it
// knows (values of constants, built-in functions) and leaves the rest zero-filled: an unset
// value is untyped with no components, an unset function is null.
//
// Evaluation never fails and allocates nothing; the only state it changes is the environment's
// value array (assignments). One environment, and the programs evaluated against it, belong to
// one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionValue.h"

namespace morix
{
// A function a call can reach (the built-ins). Owned by whoever builds the environment.
class ExpressionFunction
{
public:
    virtual ~ExpressionFunction() = default;
    // The call's four arguments: those the call does not supply are untyped, count 1, zero data.
    virtual ExpressionValue Call(const ExpressionValue (&arguments)[4]) = 0;
};

struct ExpressionEnvironment
{
    explicit ExpressionEnvironment(MemoryLabel valuesLabel = kMemDynamicArray, MemoryLabel functionsLabel = kMemDynamicArray)
        : values(valuesLabel), functions(functionsLabel)
    {
    }

    // Both arrays sized to the name count: new values zero-filled, new functions null.
    void Resize(size_t nameCount)
    {
        values.resize(nameCount, true);
        functions.resize(nameCount, true);
    }

    dynamic_array<ExpressionValue> values;
    dynamic_array<ExpressionFunction*> functions;
};

// The truth of one component, as "&&", "||" and "(bool)" see it: its conversion to Bool (a NaN
// is true). Index counts components of the value's own type.
bool IsExpressionComponentTrue(const ExpressionValue& value, size_t index);

// The operator table of binary nodes, for the built-in functions that behave as an operator
// ("equals" is "=="): the computation type is the wider of the operands' (for the comparisons
// and the arithmetic), vectors of unequal widths repeat the shorter one's last component, and
// operands that do not fit the operator give the left operand unchanged.
ExpressionValue EvaluateExpressionBinaryOp(ExpressionOp op, const ExpressionValue& a, const ExpressionValue& b);
} // namespace morix
