/*
 * Gives the syntax tree its memory and does the work of building it, up to the point where nodes
 * can be evaluated. Allocation and registration report failure by null or false, which the
 * creation template in the header turns into a null object. Constructors have no such way out:
 * they store what they derive, and a type mismatch goes to the context while building continues.
 * Name indices and static types are therefore fixed bottom-up, children before parents.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"

namespace morix
{
ExpressionTreeObject::~ExpressionTreeObject() = default;

void* AllocateExpressionTreeObject(ExpressionParseContext& context, size_t size)
{
    return AllocateWithLabel(size, 16, context.label, kAllocateOptionMayFail, __FILE__, __LINE__);
}

void FreeExpressionTreeObject(ExpressionParseContext& context, void* memory)
{
    MORIX_FREE(context.label, memory);
}

bool RegisterExpressionTreeObject(ExpressionParseContext& context, ExpressionTreeObject* object)
{
    // A push that could not grow the list shows only as an unchanged size, so the sizes are
    // compared.
    const size_t before = context.nodes.size();
    context.nodes.push_back(object);
    return context.nodes.size() == before + 1;
}

ExpressionSwizzle::ExpressionSwizzle(ExpressionParseContext& context, const char* letters) : ExpressionTreeObject(context)
{
    for (; count < 4 && letters[count] != '\0'; ++count)
    {
        const char letter = letters[count];
        // Anything but x, y or z becomes 3, so the letters must already be checked. "xz" gives
        // indices 0 and 2, count 2, highestIndex 2.
        const int8_t index = letter == 'x' ? 0 : letter == 'y' ? 1 : letter == 'z' ? 2 : 3;
        indices[count] = index;
        if (index > highestIndex)
            highestIndex = index;
    }
}

ExpressionStatementList::ExpressionStatementList(ExpressionParseContext& context)
    : ExpressionTreeObject(context), m_Statements(context.label)
{
}

bool ExpressionStatementList::Append(ExpressionNode* statement)
{
    const size_t before = m_Statements.size();
    m_Statements.push_back(statement);
    return m_Statements.size() == before + 1;
}

// m_Name must stay declared before m_NameIndex, whose initializer reads it. Without a name table
// the index is -1.
VariableNode::VariableNode(ExpressionParseContext& context, const char* name)
    : ExpressionNode(context, ExpressionNodeClass::Variable, ExpressionType::None, 0), m_Name(name, std::strlen(name), context.label),
      m_NameIndex(context.names != nullptr ? context.names->FindOrAdd(m_Name.c_str(), m_Name.length()) : -1)
{
}

namespace
{
constexpr const char kMismatchingTypes[] = "Mismatching base types for binary op";
constexpr const char kLogicNeedsBooleans[] = "Bin op AND requires boolean inputs";

bool IsLogicOp(ExpressionOp op)
{
    return op == ExpressionOp::OpAnd || op == ExpressionOp::OpOr;
}

// Relies on the six comparison operators staying contiguous in the enum.
bool IsComparisonOp(ExpressionOp op)
{
    return op >= ExpressionOp::OpEqual && op <= ExpressionOp::OpGreaterEqual;
}

// An untyped operand adopts the other's type. Int + Float reports once and continues as Int; Int
// && Float reports twice and yields Bool.
ExpressionType CheckedBinaryType(ExpressionParseContext& context, ExpressionType left, ExpressionType right, ExpressionOp op)
{
    ExpressionType common = right;
    if (right == ExpressionType::None)
        common = left;
    else if (left != ExpressionType::None && left != right)
    {
        context.ReportTypeError(kMismatchingTypes);
        common = left;
    }
    if (IsLogicOp(op))
    {
        if (common == ExpressionType::Int || common == ExpressionType::Float)
            context.ReportTypeError(kLogicNeedsBooleans);
        return ExpressionType::Bool;
    }
    if (IsComparisonOp(op))
        return ExpressionType::Bool;
    return common;
}
} // namespace

// Both operands must be non-null. The larger count wins: an identifier (0) plus a literal (1)
// gives 1.
BinaryOpNode::BinaryOpNode(ExpressionParseContext& context, const ExpressionNode* left, const ExpressionNode* right, ExpressionOp op)
    : ExpressionNode(context, ExpressionNodeClass::BinaryOp, ExpressionType::None,
                     left->GetStaticCount() > right->GetStaticCount() ? left->GetStaticCount() : right->GetStaticCount()),
      m_Left(left), m_Right(right), m_Op(op)
{
    m_StaticType = CheckedBinaryType(context, left->GetStaticType(), right->GetStaticType(), op);
}
} // namespace morix
