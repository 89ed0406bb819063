#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"

#include <array>
#include <climits>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"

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

// Values pass between nodes through memory and are read back whole, 16 bytes at a time. A value
// written in smaller pieces (a byte per component) makes each such read wait until the pieces
// have left the store buffer, which cost most of an evaluation: every value produced here is
// assembled in registers and written as two 16-byte stores.
ExpressionValue PackedValue(ExpressionType type, uint64_t count, uint64_t low, uint64_t high)
{
    ExpressionValue value;
    char* bytes = reinterpret_cast<char*>(&value);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16),
                     _mm_set_epi64x(static_cast<int64_t>(count), static_cast<int64_t>(static_cast<uint32_t>(type))));
    return value;
}

// The data block of a value under construction, starting cleared.
struct ComponentWords
{
    void SetByte(size_t index, uint8_t byte) { (index < 8 ? low : high) |= static_cast<uint64_t>(byte) << (8 * (index & 7)); }
    void SetWord(size_t index, uint32_t word) { (index < 2 ? low : high) |= static_cast<uint64_t>(word) << (32 * (index & 1)); }
    void SetInt(size_t index, int32_t value) { SetWord(index, static_cast<uint32_t>(value)); }
    void SetFloat(size_t index, float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        SetWord(index, word);
    }
    ExpressionValue Value(ExpressionType type, uint64_t count) const { return PackedValue(type, count, low, high); }

    uint64_t low = 0;
    uint64_t high = 0;
};

uint32_t WordAt(const ExpressionValue& value, size_t index)
{
    uint32_t word;
    std::memcpy(&word, value.data + 4 * index, sizeof(word));
    return word;
}

ExpressionValue Untyped(uint64_t count)
{
    return PackedValue(ExpressionType::None, count, 0, 0);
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
            if (f != f)
                return 0;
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

// One component of a value whose type is known at compile time, converted to the computation
// type by the language's table.
template<ExpressionType From, class To>
To ReadAs(const ExpressionValue& value, size_t index)
{
    if constexpr (From == ExpressionType::Bool)
        return static_cast<To>(value.GetBool(index) != 0 ? 1 : 0);
    else if constexpr (From == ExpressionType::Int)
    {
        if constexpr (std::is_same_v<To, bool>)
            return value.GetInt(index) != 0;
        else
            return static_cast<To>(value.GetInt(index));
    }
    else
    {
        // Only the truth of a float and the float itself are asked for: no operator converts a
        // float to an int.
        if constexpr (std::is_same_v<To, bool>)
            return value.GetFloat(index) != 0.0f;
        else
            return value.GetFloat(index);
    }
}

template<ExpressionOp Op, class T>
bool Compare(T a, T b)
{
    if constexpr (Op == ExpressionOp::OpEqual)
        return a == b;
    else if constexpr (Op == ExpressionOp::OpNotEqual)
        return a != b;
    else if constexpr (Op == ExpressionOp::OpLess)
        return a < b;
    else if constexpr (Op == ExpressionOp::OpLessEqual)
        return a <= b;
    else if constexpr (Op == ExpressionOp::OpGreater)
        return a > b;
    else
        return a >= b;
}

template<ExpressionOp Op>
int32_t ArithmeticInt(int32_t a, int32_t b)
{
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t ub = static_cast<uint32_t>(b);
    if constexpr (Op == ExpressionOp::OpAdd)
        return WrappingInt(ua + ub);
    else if constexpr (Op == ExpressionOp::OpSubtract)
        return WrappingInt(ua - ub);
    else if constexpr (Op == ExpressionOp::OpMultiply)
        return WrappingInt(ua * ub);
    else
        return DivideInts(a, b);
}

template<ExpressionOp Op>
float ArithmeticFloat(float a, float b)
{
    if constexpr (Op == ExpressionOp::OpAdd)
        return a + b;
    else if constexpr (Op == ExpressionOp::OpSubtract)
        return a - b;
    else if constexpr (Op == ExpressionOp::OpMultiply)
        return a * b;
    else
        return a / b;
}

constexpr bool IsArithmeticOp(ExpressionOp op)
{
    return op == ExpressionOp::OpAdd || op == ExpressionOp::OpSubtract || op == ExpressionOp::OpMultiply || op == ExpressionOp::OpDivide;
}

// The operator table for one operator and one pair of base operand types: the computation
// type, the conversions and the per-component work are settled at compile time. Vectors of
// unequal widths repeat the shorter one's last component.
template<ExpressionOp Op, ExpressionType A, ExpressionType B>
ExpressionValue BinaryKernel(const ExpressionValue& a, const ExpressionValue& b)
{
    constexpr ExpressionType kWider = A > B ? A : B;
    constexpr bool kArithmetic = IsArithmeticOp(Op);
    if constexpr (kArithmetic && kWider == ExpressionType::Bool)
        return a;
    else
    {
        const uint64_t countA = a.UsableCount();
        const uint64_t countB = b.UsableCount();
        const uint64_t length = countA > countB ? countA : countB;
        constexpr ExpressionType kResultType = kArithmetic ? kWider : ExpressionType::Bool;
        ComponentWords result;
        // With no component on the left, the result is that many zero components.
        if (countA == 0)
            return result.Value(kResultType, length);
        const size_t lastA = static_cast<size_t>(countA - 1);
        const size_t lastB = countB == 0 ? 0 : static_cast<size_t>(countB - 1);
        for (size_t i = 0; i < length; ++i)
        {
            const size_t ia = i < lastA ? i : lastA;
            const size_t ib = i < lastB ? i : lastB;
            if constexpr (Op == ExpressionOp::OpAnd)
                result.SetByte(i, (ReadAs<A, bool>(a, ia) && ReadAs<B, bool>(b, ib)) ? 1 : 0);
            else if constexpr (Op == ExpressionOp::OpOr)
                result.SetByte(i, (ReadAs<A, bool>(a, ia) || ReadAs<B, bool>(b, ib)) ? 1 : 0);
            else if constexpr (!kArithmetic)
            {
                // Bools compare as 0 and 1 (false is less than true).
                using T = std::conditional_t<kWider == ExpressionType::Float, float, int32_t>;
                result.SetByte(i, Compare<Op, T>(ReadAs<A, T>(a, ia), ReadAs<B, T>(b, ib)) ? 1 : 0);
            }
            else if constexpr (kWider == ExpressionType::Int)
                result.SetInt(i, ArithmeticInt<Op>(ReadAs<A, int32_t>(a, ia), ReadAs<B, int32_t>(b, ib)));
            else
                result.SetFloat(i, ArithmeticFloat<Op>(ReadAs<A, float>(a, ia), ReadAs<B, float>(b, ib)));
        }
        return result.Value(kResultType, length);
    }
}

using BinaryKernelFunction = ExpressionValue (*)(const ExpressionValue&, const ExpressionValue&);

template<ExpressionOp Op>
constexpr std::array<BinaryKernelFunction, 9> KernelsOf()
{
    constexpr ExpressionType B = ExpressionType::Bool;
    constexpr ExpressionType I = ExpressionType::Int;
    constexpr ExpressionType F = ExpressionType::Float;
    return {&BinaryKernel<Op, B, B>, &BinaryKernel<Op, B, I>, &BinaryKernel<Op, B, F>, &BinaryKernel<Op, I, B>, &BinaryKernel<Op, I, I>,
            &BinaryKernel<Op, I, F>, &BinaryKernel<Op, F, B>, &BinaryKernel<Op, F, I>, &BinaryKernel<Op, F, F>};
}

// Indexed by operator code, then by the operand types (Bool, Int, Float) of a and b; the unary
// operators' rows stay empty.
constexpr std::array<std::array<BinaryKernelFunction, 9>, 14> kBinaryKernels = {
    KernelsOf<ExpressionOp::OpAnd>(),      KernelsOf<ExpressionOp::OpOr>(),        KernelsOf<ExpressionOp::OpEqual>(),
    KernelsOf<ExpressionOp::OpNotEqual>(), KernelsOf<ExpressionOp::OpLess>(),      KernelsOf<ExpressionOp::OpLessEqual>(),
    KernelsOf<ExpressionOp::OpGreater>(),  KernelsOf<ExpressionOp::OpGreaterEqual>(), std::array<BinaryKernelFunction, 9>{},
    std::array<BinaryKernelFunction, 9>{}, KernelsOf<ExpressionOp::OpAdd>(),       KernelsOf<ExpressionOp::OpSubtract>(),
    KernelsOf<ExpressionOp::OpMultiply>(), KernelsOf<ExpressionOp::OpDivide>(),
};
} // namespace

bool IsExpressionComponentTrue(const ExpressionValue& value, size_t index)
{
    return ComponentAsBool(value, index);
}

ExpressionValue EvaluateExpressionBinaryOp(ExpressionOp op, const ExpressionValue& a, const ExpressionValue& b)
{
    // Operands of no base type (None, or a type no value should carry) give the left operand.
    const uint32_t typeA = static_cast<uint32_t>(a.type) - 1;
    const uint32_t typeB = static_cast<uint32_t>(b.type) - 1;
    const uint32_t row = static_cast<uint32_t>(op);
    if (typeA > 2 || typeB > 2 || row >= kBinaryKernels.size())
        return a;
    const BinaryKernelFunction kernel = kBinaryKernels[row][typeA * 3 + typeB];
    return kernel != nullptr ? kernel(a, b) : a;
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
    return environment.values[static_cast<size_t>(m_NameIndex)];
}

ExpressionValue FunctionCallNode::Evaluate(ExpressionEnvironment& environment) const
{
    const int32_t index = m_Callee->GetNameIndex();
    ExpressionFunction* function = nullptr;
    if (index >= 0 && static_cast<size_t>(index) < environment.functions.size())
        function = environment.functions[static_cast<size_t>(index)];
    if (function == nullptr)
        return Untyped(1);
    ExpressionValue arguments[kMaxArguments] = {Untyped(1), Untyped(1), Untyped(1), Untyped(1)};
    for (int i = 0; i < kMaxArguments; ++i)
    {
        if (m_Arguments[i] != nullptr)
            arguments[i] = m_Arguments[i]->Evaluate(environment);
    }
    return function->Call(arguments);
}

ExpressionValue SwizzleNode::Evaluate(ExpressionEnvironment& environment) const
{
    const ExpressionValue child = m_Child->Evaluate(environment);
    ComponentWords result;
    const bool bytes = child.type == ExpressionType::Bool;
    for (size_t i = 0; i < m_Swizzle->count; ++i)
    {
        const size_t index = static_cast<size_t>(m_Swizzle->indices[i]);
        if (bytes)
            result.SetByte(i, child.data[index]);
        else
            result.SetWord(i, WordAt(child, index));
    }
    return result.Value(child.type, m_Swizzle->count);
}

ExpressionValue CastNode::EvaluateCast(ExpressionEnvironment& environment) const
{
    const ExpressionValue child = m_Child->Evaluate(environment);
    ComponentWords result;
    switch (m_StaticType)
    {
        case ExpressionType::Bool:
            result.SetByte(0, ComponentAsBool(child, 0) ? 1 : 0);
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
    return result.Value(m_StaticType, 1);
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
    ComponentWords result;
    if (m_Op == ExpressionOp::OpNot)
    {
        for (size_t i = 0; i < count; ++i)
        {
            uint8_t bit = 0;
            if (child.type == ExpressionType::Bool)
                bit = child.GetBool(i) ^ 1;
            else if (child.type == ExpressionType::Int)
                bit = child.GetInt(i) == 0 ? 1 : 0;
            else
                bit = child.GetFloat(i) == 0.0f ? 1 : 0;
            result.SetByte(i, bit);
        }
        return result.Value(ExpressionType::Bool, child.count);
    }
    if (child.type == ExpressionType::Bool)
        return child;
    for (size_t i = 0; i < count; ++i)
    {
        // Int negation wraps (the most negative value stays itself); a float flips its sign bit.
        const uint32_t word = WordAt(child, i);
        result.SetWord(i, child.type == ExpressionType::Int ? 0u - word : word ^ 0x80000000u);
    }
    return result.Value(child.type, child.count);
}

ExpressionValue BinaryOpNode::Evaluate(ExpressionEnvironment& environment) const
{
    const ExpressionValue a = m_Left->Evaluate(environment);
    const ExpressionValue b = m_Right->Evaluate(environment);
    return EvaluateExpressionBinaryOp(m_Op, a, b);
}

ExpressionValue AssignmentNode::Evaluate(ExpressionEnvironment& environment) const
{
    const ExpressionValue value = m_Value->Evaluate(environment);
    const int32_t index = m_Target->GetNameIndex();
    if (index < 0 || static_cast<size_t>(index) >= environment.values.size())
        return m_Swizzle == nullptr ? value : Untyped(0);
    ExpressionValue& slot = environment.values[static_cast<size_t>(index)];
    if (m_Swizzle == nullptr)
    {
        slot = value;
        return slot;
    }
    if (slot.type == ExpressionType::None)
        slot.type = value.type;
    // The slot keeps its type: each written component is the value's component converted to
    // it, at the slot's position and width. Copying the value's bytes as they are would let a
    // float's four bytes run over a bool slot's neighbours and past its count, and a bool's one
    // byte change a quarter of an int. The value is not broadcast, and the slot keeps the
    // components the swizzle does not name. An untyped slot (an untyped value) has no
    // components to write.
    const size_t slotWidth = Width(slot.type);
    for (size_t i = 0; i < m_Swizzle->count; ++i)
    {
        const size_t index = static_cast<size_t>(m_Swizzle->indices[i]);
        switch (slot.type)
        {
            case ExpressionType::Bool: slot.SetBool(index, ComponentAsBool(value, i) ? 1 : 0); break;
            case ExpressionType::Int: slot.SetInt(index, ComponentAsInt(value, i)); break;
            case ExpressionType::Float: slot.SetFloat(index, ComponentAsFloat(value, i)); break;
            case ExpressionType::None: break;
        }
    }
    const uint64_t reached = static_cast<uint64_t>(m_Swizzle->highestIndex) + 1;
    if (slot.count < reached)
        slot.count = reached;
    // Bytes past the last component are zero in every typed value, a slot a caller filled
    // carelessly included.
    if (slot.type != ExpressionType::None)
    {
        const size_t used = static_cast<size_t>(slot.UsableCount()) * slotWidth;
        std::memset(slot.data + used, 0, sizeof(slot.data) - used);
    }
    return slot;
}
} // namespace morix
