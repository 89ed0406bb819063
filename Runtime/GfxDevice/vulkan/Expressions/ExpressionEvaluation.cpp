/*
 * Evaluates expression trees: a node evaluates its children, combines their typed component values
 * and returns the result by value. Variables and functions are found in the environment by name
 * index, and an assignment writes its result back there for later nodes to read. Binary operators
 * meet in EvaluateExpressionBinaryOp, which converts both sides to the wider type and repeats the
 * last component of the shorter one. Nothing here reports an error: an operand without a base type
 * passes through operators, and an unknown name gives an untyped value.
 */
#include "Runtime/GfxDevice/vulkan/Expressions/ExpressionEvaluation.h"

#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/vulkan/Expressions/ExpressionNodes.h"

namespace morix
{
namespace
{
size_t Width(ExpressionType type)
{
    return ExpressionValue::ComponentWidth(type);
}

bool IsBaseType(ExpressionType type)
{
    return type == ExpressionType::Bool || type == ExpressionType::Int || type == ExpressionType::Float;
}

// An untyped value has a count but no readable components: the conversions below turn it into
// false, 0 or 0.0.
ExpressionValue Untyped(uint64_t count)
{
    return ExpressionValue::Cleared(ExpressionType::None, count);
}

// Component conversions of the language: a Bool component is 0 or 1, an Int becomes the
// nearest float, a Float is true when it is not 0.0 (a NaN is true).
bool ComponentAsBool(const ExpressionValue& value, size_t index)
{
    switch (value.type)
    {
        case ExpressionType::Bool:
            return value.GetBool(index) != 0;
        case ExpressionType::Int:
            return value.GetInt(index) != 0;
        case ExpressionType::Float:
            return value.GetFloat(index) != 0.0f;
        case ExpressionType::None:
            break;
    }
    return false;
}

int32_t ComponentAsInt(const ExpressionValue& value, size_t index)
{
    switch (value.type)
    {
        case ExpressionType::Bool:
            return value.GetBool(index) != 0 ? 1 : 0;
        case ExpressionType::Int:
            return value.GetInt(index);
        case ExpressionType::Float:
        {
            // Truncation toward zero; a NaN gives 0 and values past the 32-bit range the nearer
            // limit, where the plain conversion would be undefined.
            const float f = value.GetFloat(index);
            // Only a NaN differs from itself.
            if (f != f)
                return 0;
            // The upper test includes its limit because 2147483648.0f is one past INT32_MAX, which
            // a float cannot hold exactly. The lower test excludes its limit, since -2147483648.0f
            // converts exactly.
            if (f >= 2147483648.0f)
                return INT32_MAX;
            if (f < -2147483648.0f)
                return INT32_MIN;
            return static_cast<int32_t>(f);
        }
        case ExpressionType::None:
            break;
    }
    return 0;
}

float ComponentAsFloat(const ExpressionValue& value, size_t index)
{
    switch (value.type)
    {
        case ExpressionType::Bool:
            return value.GetBool(index) != 0 ? 1.0f : 0.0f;
        case ExpressionType::Int:
            // Integers beyond 24 bits may be rounded: 16777217 becomes 16777216.0.
            return static_cast<float>(value.GetInt(index));
        case ExpressionType::Float:
            return value.GetFloat(index);
        case ExpressionType::None:
            break;
    }
    return 0.0f;
}

int32_t WrappingInt(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}

// Integer division as the language defines it: truncated toward zero, a zero divisor gives 0,
// and the most negative value divided by -1 stays itself (both would stop the process).
int32_t DivideInts(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (a == INT32_MIN && b == -1)
        return INT32_MIN;
    return a / b;
}

// With a NaN on either side only OpNotEqual is true. Bool operands arrive here as the ints 0 and
// 1, so false is less than true.
template<class T>
bool Compare(ExpressionOp op, T a, T b)
{
    switch (op)
    {
        case ExpressionOp::OpEqual:
            return a == b;
        case ExpressionOp::OpNotEqual:
            return a != b;
        case ExpressionOp::OpLess:
            return a < b;
        case ExpressionOp::OpLessEqual:
            return a <= b;
        case ExpressionOp::OpGreater:
            return a > b;
        case ExpressionOp::OpGreaterEqual:
            return a >= b;
        default:
            break;
    }
    return false;
}

int32_t ArithmeticInt(ExpressionOp op, int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the sums and products are formed unsigned and wrap:
    // 2147483647 + 1 gives -2147483648.
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);
    switch (op)
    {
        case ExpressionOp::OpAdd:
            return WrappingInt(ua + ub);
        case ExpressionOp::OpSubtract:
            return WrappingInt(ua - ub);
        case ExpressionOp::OpMultiply:
            return WrappingInt(ua * ub);
        case ExpressionOp::OpDivide:
            return DivideInts(a, b);
        default:
            break;
    }
    return a;
}

float ArithmeticFloat(ExpressionOp op, float a, float b)
{
    switch (op)
    {
        case ExpressionOp::OpAdd:
            return a + b;
        case ExpressionOp::OpSubtract:
            return a - b;
        case ExpressionOp::OpMultiply:
            return a * b;
        // Unlike the integer case, a zero divisor is not singled out: under IEEE rules 1.0 / 0.0
        // is infinity and 0.0 / 0.0 is a NaN.
        case ExpressionOp::OpDivide:
            return a / b;
        default:
            break;
    }
    return a;
}

bool IsArithmeticOp(ExpressionOp op)
{
    return op == ExpressionOp::OpAdd || op == ExpressionOp::OpSubtract || op == ExpressionOp::OpMultiply || op == ExpressionOp::OpDivide;
}

// The component-wise loop over operands of unequal widths: the shorter one's last component
// repeats. Each loop is specialised for its computation type.
template<class Compute>
void ForEachComponent(ExpressionValue& result, const ExpressionValue& a, const ExpressionValue& b, uint64_t length, Compute compute)
{
    // The left operand must have at least one usable component, or this subtraction would wrap;
    // the caller returns before that. With 2 components on the left and 4 on the right, the left
    // indices run 0, 1, 1, 1.
    const uint64_t lastA = a.UsableCount() - 1;
    const uint64_t lastB = b.UsableCount() == 0 ? 0 : b.UsableCount() - 1;
    for (uint64_t i = 0; i < length; ++i)
        compute(result, static_cast<size_t>(i), static_cast<size_t>(i < lastA ? i : lastA), static_cast<size_t>(i < lastB ? i : lastB));
}
} // namespace

bool IsExpressionComponentTrue(const ExpressionValue& value, size_t index)
{
    return ComponentAsBool(value, index);
}

// Applies one operator to two evaluated operands. Unsupported combinations return the left operand
// unchanged: an untyped side, arithmetic on two Bools, or an operator that is not binary.
ExpressionValue EvaluateExpressionBinaryOp(ExpressionOp op, const ExpressionValue& a, const ExpressionValue& b)
{
    if (!IsBaseType(a.type) || !IsBaseType(b.type))
        return a;
    // Relies on the enumerators being ordered Bool, Int, Float, so that the greater one is the
    // type both sides can be converted to.
    const ExpressionType wider = a.type > b.type ? a.type : b.type;
    const bool arithmetic = IsArithmeticOp(op);
    if (arithmetic && wider == ExpressionType::Bool)
        return a;
    // The range test relies on the six comparison operators being contiguous, from OpEqual to
    // OpGreaterEqual.
    if (!arithmetic && op != ExpressionOp::OpAnd && op != ExpressionOp::OpOr && (op < ExpressionOp::OpEqual || op > ExpressionOp::OpGreaterEqual))
        return a;

    const uint64_t length = a.UsableCount() > b.UsableCount() ? a.UsableCount() : b.UsableCount();
    // Arithmetic keeps the wider type, whereas comparisons and logic yield Bool.
    ExpressionValue result = ExpressionValue::Cleared(arithmetic ? wider : ExpressionType::Bool, length);
    // With no component on the left, the result is that many zero components.
    if (a.UsableCount() == 0)
        return result;

    // Both operands were evaluated by the caller, so nothing is short-circuited: an assignment on
    // the right of an And takes effect even when the left is false.
    if (op == ExpressionOp::OpAnd || op == ExpressionOp::OpOr)
    {
        const bool isAnd = op == ExpressionOp::OpAnd;
        ForEachComponent(result, a, b, length, [&](ExpressionValue& r, size_t i, size_t ia, size_t ib) {
            const bool x = ComponentAsBool(a, ia);
            const bool y = ComponentAsBool(b, ib);
            r.SetBool(i, (isAnd ? (x && y) : (x || y)) ? 1 : 0);
        });
        return result;
    }
    if (!arithmetic)
    {
        // Both sides are compared in the wider type, so Int 16777217 equals Float 16777216.0 after
        // rounding.
        switch (wider)
        {
            case ExpressionType::Bool:
                ForEachComponent(result, a, b, length, [&](ExpressionValue& r, size_t i, size_t ia, size_t ib) {
                    r.SetBool(i, Compare<int>(op, ComponentAsBool(a, ia), ComponentAsBool(b, ib)) ? 1 : 0);
                });
                break;
            case ExpressionType::Int:
                ForEachComponent(result, a, b, length, [&](ExpressionValue& r, size_t i, size_t ia, size_t ib) {
                    r.SetBool(i, Compare<int32_t>(op, ComponentAsInt(a, ia), ComponentAsInt(b, ib)) ? 1 : 0);
                });
                break;
            default:
                ForEachComponent(result, a, b, length, [&](ExpressionValue& r, size_t i, size_t ia, size_t ib) {
                    r.SetBool(i, Compare<float>(op, ComponentAsFloat(a, ia), ComponentAsFloat(b, ib)) ? 1 : 0);
                });
                break;
        }
        return result;
    }
    if (wider == ExpressionType::Int)
    {
        ForEachComponent(result, a, b, length, [&](ExpressionValue& r, size_t i, size_t ia, size_t ib) {
            r.SetInt(i, ArithmeticInt(op, ComponentAsInt(a, ia), ComponentAsInt(b, ib)));
        });
    }
    else
    {
        ForEachComponent(result, a, b, length, [&](ExpressionValue& r, size_t i, size_t ia, size_t ib) {
            r.SetFloat(i, ArithmeticFloat(op, ComponentAsFloat(a, ia), ComponentAsFloat(b, ib)));
        });
    }
    return result;
}

ExpressionValue ConstantNode::Evaluate(ExpressionEnvironment&) const
{
    return m_Value;
}

ExpressionValue VariableNode::Evaluate(ExpressionEnvironment& environment) const
{
    // A name the environment has no entry for reads as a slot nothing has set.
    if (m_NameIndex < 0 || static_cast<size_t>(m_NameIndex) >= environment.values.size())
        return Untyped(0);
    // The result is a copy, so a later assignment to the variable does not change a value already
    // read.
    return environment.values[static_cast<size_t>(m_NameIndex)];
}

// The callee node is not evaluated; it only supplies the index into the function table.
ExpressionValue FunctionCallNode::Evaluate(ExpressionEnvironment& environment) const
{
    const int32_t index = m_Callee->GetNameIndex();
    ExpressionFunction* function = nullptr;
    if (index >= 0 && static_cast<size_t>(index) < environment.functions.size())
        function = environment.functions[static_cast<size_t>(index)];
    // This return comes before the arguments are evaluated, so assignments inside them do not
    // happen when the function is missing.
    if (function == nullptr)
        return Untyped(1);
    // An argument the call leaves out reaches the function as an untyped value of count 1.
    ExpressionValue arguments[kMaxArguments] = {Untyped(1), Untyped(1), Untyped(1), Untyped(1)};
    for (int i = 0; i < kMaxArguments; ++i)
    {
        if (m_Arguments[i] != nullptr)
            arguments[i] = m_Arguments[i]->Evaluate(environment);
    }
    return function->Call(arguments);
}

// Picks components by index, in any order and with repeats: indices 2, 0 turn (1, 2, 3) into (3,
// 1). The type stays that of the child.
ExpressionValue SwizzleNode::Evaluate(ExpressionEnvironment& environment) const
{
    const ExpressionValue child = m_Child->Evaluate(environment);
    ExpressionValue result = ExpressionValue::Cleared(child.type, m_Swizzle->count);
    const size_t width = Width(child.type);
    for (size_t i = 0; i < m_Swizzle->count; ++i)
        std::memcpy(result.data + i * width, child.data + static_cast<size_t>(m_Swizzle->indices[i]) * width, width);
    return result;
}

// Shared by the three cast nodes, with m_StaticType choosing the conversion. Only the first
// component survives: casting (2.9, 5.0) to Int gives the single component 2.
ExpressionValue CastNode::EvaluateCast(ExpressionEnvironment& environment) const
{
    const ExpressionValue child = m_Child->Evaluate(environment);
    ExpressionValue result = ExpressionValue::Cleared(m_StaticType, 1);
    switch (m_StaticType)
    {
        case ExpressionType::Bool:
            result.SetBool(0, ComponentAsBool(child, 0) ? 1 : 0);
            break;
        case ExpressionType::Int:
            result.SetInt(0, ComponentAsInt(child, 0));
            break;
        case ExpressionType::Float:
            result.SetFloat(0, ComponentAsFloat(child, 0));
            break;
        case ExpressionType::None:
            break;
    }
    return result;
}

ExpressionValue BoolCastNode::Evaluate(ExpressionEnvironment& environment) const
{
    return EvaluateCast(environment);
}

ExpressionValue IntCastNode::Evaluate(ExpressionEnvironment& environment) const
{
    return EvaluateCast(environment);
}

ExpressionValue FloatCastNode::Evaluate(ExpressionEnvironment& environment) const
{
    return EvaluateCast(environment);
}

ExpressionValue UnaryOpNode::Evaluate(ExpressionEnvironment& environment) const
{
    const ExpressionValue child = m_Child->Evaluate(environment);
    if (!IsBaseType(child.type))
        return child;
    const uint64_t count = child.UsableCount();
    // Any operator other than OpNot is treated as negation further down.
    if (m_Op == ExpressionOp::OpNot)
    {
        ExpressionValue result = ExpressionValue::Cleared(ExpressionType::Bool, child.count);
        for (size_t i = 0; i < count; ++i)
        {
            // The result agrees with ComponentAsBool: a NaN counts as true, so its negation is 0.
            uint8_t bit = 0;
            if (child.type == ExpressionType::Bool)
                bit = child.GetBool(i) ^ 1;
            else if (child.type == ExpressionType::Int)
                bit = child.GetInt(i) == 0 ? 1 : 0;
            else
                bit = child.GetFloat(i) == 0.0f ? 1 : 0;
            result.SetBool(i, bit);
        }
        return result;
    }
    // A Bool has no negative and is returned as it is.
    if (child.type == ExpressionType::Bool)
        return child;
    ExpressionValue result = ExpressionValue::Cleared(child.type, child.count);
    for (size_t i = 0; i < count; ++i)
    {
        // Subtracting from an unsigned zero wraps, so INT32_MIN stays itself instead of
        // overflowing.
        if (child.type == ExpressionType::Int)
            result.SetInt(i, WrappingInt(0u - static_cast<uint32_t>(child.GetInt(i))));
        else
        {
            // Flipping the sign bit turns 0.0 into -0.0, which subtracting from zero would not do.
            uint32_t bits;
            std::memcpy(&bits, child.data + 4 * i, 4);
            bits ^= 0x80000000u;
            std::memcpy(result.data + 4 * i, &bits, 4);
        }
    }
    return result;
}

ExpressionValue BinaryOpNode::Evaluate(ExpressionEnvironment& environment) const
{
    // The left side is evaluated first and held as a copy, so an assignment on the right does not
    // affect a variable already read on the left.
    const ExpressionValue a = m_Left->Evaluate(environment);
    const ExpressionValue b = m_Right->Evaluate(environment);
    return EvaluateExpressionBinaryOp(m_Op, a, b);
}

ExpressionValue AssignmentNode::Evaluate(ExpressionEnvironment& environment) const
{
    // The value is evaluated before the target slot is touched, so it may read the variable's old
    // contents or contain another assignment.
    const ExpressionValue value = m_Value->Evaluate(environment);
    const int32_t index = m_Target->GetNameIndex();
    // With no slot to write, a plain assignment still passes its value on, so a chain of
    // assignments continues; a swizzled one yields an untyped empty value.
    if (index < 0 || static_cast<size_t>(index) >= environment.values.size())
        return m_Swizzle == nullptr ? value : Untyped(0);
    ExpressionValue& slot = environment.values[static_cast<size_t>(index)];
    if (m_Swizzle == nullptr)
    {
        // A plain assignment replaces type, count and components together, so a variable can
        // change its type.
        slot = value;
        return slot;
    }
    if (slot.type == ExpressionType::None)
        slot.type = value.type;
    // The written components land at the slot's component positions; the value is not
    // broadcast, and the slot keeps the components the swizzle does not name.
    const size_t slotWidth = Width(slot.type);
    const size_t valueWidth = Width(value.type);
    for (size_t i = 0; i < m_Swizzle->count; ++i)
    {
        const size_t offset = static_cast<size_t>(m_Swizzle->indices[i]) * slotWidth;
        // The length is cut where a component would run past the end of the slot's storage.
        const size_t length = offset + valueWidth <= sizeof(slot.data) ? valueWidth : sizeof(slot.data) - offset;
        std::memcpy(slot.data + offset, value.data + i * valueWidth, length);
    }
    // The slot grows to cover the highest component named but does not shrink: writing index 2
    // takes a slot of one component to three and leaves one of four alone.
    const uint64_t reached = static_cast<uint64_t>(m_Swizzle->highestIndex) + 1;
    if (slot.count < reached)
        slot.count = reached;
    // The result is the whole variable, not just the components written.
    return slot;
}
} // namespace morix
