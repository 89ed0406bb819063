#pragma once
// The syntax tree of an expression program. The parser's actions are the only builders: each
// tree object is made by NewExpressionTreeObject in a parse context, under the context's memory
// label, and registered in the context's node list, which owns it. Nothing in the tree is freed
// on its own; the context destroys the whole list, in registration order, when its program is
// destroyed. Links between objects (children, the statement list of a program) never own.
//
// Binary operator nodes check the static types of their operands as they are built and report
// mismatches to the context (a report never fails a parse). Static types come only from
// literals, casts and operators: identifiers and calls are untyped, so they pass every check.
// Evaluation (ExpressionEvaluation.cpp) works on the types of the values it meets.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionValue.h"

namespace morix
{
struct ExpressionParseContext;
struct ExpressionEnvironment;

enum class ExpressionOp : int32_t
{
    OpAnd = 0,
    OpOr = 1,
    OpEqual = 2,
    OpNotEqual = 3,
    OpLess = 4,
    OpLessEqual = 5,
    OpGreater = 6,
    OpGreaterEqual = 7,
    OpNot = 8,
    OpNegate = 9,
    OpAdd = 10,
    OpSubtract = 11,
    OpMultiply = 12,
    OpDivide = 13,
};

// The class of a node, for code that walks a tree (the engine has no RTTI).
enum class ExpressionNodeClass : uint8_t
{
    Constant,
    Variable,
    FunctionCall,
    Swizzle,
    BoolCast,
    IntCast,
    FloatCast,
    UnaryOp,
    BinaryOp,
    Assignment,
};

class ExpressionTreeObject
{
public:
    explicit ExpressionTreeObject(ExpressionParseContext& context) : m_Context(&context) {}
    virtual ~ExpressionTreeObject();
    ExpressionTreeObject(const ExpressionTreeObject&) = delete;
    ExpressionTreeObject& operator=(const ExpressionTreeObject&) = delete;

    ExpressionParseContext& GetContext() const { return *m_Context; }

private:
    ExpressionParseContext* m_Context;
};

// Room for the object of one class under the context's label (alignment 16), and its entry in
// the node list; NewExpressionTreeObject pairs them.
void* AllocateExpressionTreeObject(ExpressionParseContext& context, size_t size);
void FreeExpressionTreeObject(ExpressionParseContext& context, void* memory);
bool RegisterExpressionTreeObject(ExpressionParseContext& context, ExpressionTreeObject* object);

// Null when the memory or the node list's room cannot be had; nothing is left behind then.
template<class T, class... Args>
T* NewExpressionTreeObject(ExpressionParseContext& context, Args&&... args)
{
    static_assert(alignof(T) <= 16, "tree objects are allocated with alignment 16");
    void* memory = AllocateExpressionTreeObject(context, sizeof(T));
    if (memory == nullptr)
        return nullptr;
    T* object = ::new (memory) T(context, std::forward<Args>(args)...);
    if (!RegisterExpressionTreeObject(context, object))
    {
        object->~T();
        FreeExpressionTreeObject(context, memory);
        return nullptr;
    }
    return object;
}

// One to four component indices (x 0, y 1, z 2, w 3) in the order written.
class ExpressionSwizzle final : public ExpressionTreeObject
{
public:
    // letters: one to four of x, y, z and w, zero-terminated (the scanner's swizzle text).
    ExpressionSwizzle(ExpressionParseContext& context, const char* letters);

    int8_t indices[4] = {0, 0, 0, 0};
    uint8_t count = 0;
    int8_t highestIndex = 0;
};

class ExpressionNode : public ExpressionTreeObject
{
public:
    virtual ExpressionValue Evaluate(ExpressionEnvironment& environment) const = 0;

    ExpressionNodeClass GetNodeClass() const { return m_NodeClass; }
    ExpressionType GetStaticType() const { return m_StaticType; }
    uint64_t GetStaticCount() const { return m_StaticCount; }

protected:
    ExpressionNode(ExpressionParseContext& context, ExpressionNodeClass nodeClass, ExpressionType staticType, uint64_t staticCount)
        : ExpressionTreeObject(context), m_NodeClass(nodeClass), m_StaticType(staticType), m_StaticCount(staticCount)
    {
    }

    ExpressionNodeClass m_NodeClass;
    ExpressionType m_StaticType;
    uint64_t m_StaticCount;
};

// The statements of a program in order. A tree object of its own, so that a parse that fails
// after the first statement leaves nothing the node list does not free.
class ExpressionStatementList final : public ExpressionTreeObject
{
public:
    explicit ExpressionStatementList(ExpressionParseContext& context);

    bool Append(ExpressionNode* statement);
    const dynamic_array<ExpressionNode*>& GetStatements() const { return m_Statements; }

private:
    dynamic_array<ExpressionNode*> m_Statements;
};

class ProgramNode final : public ExpressionTreeObject
{
public:
    ProgramNode(ExpressionParseContext& context, const ExpressionStatementList* statements)
        : ExpressionTreeObject(context), m_Statements(statements)
    {
    }

    const dynamic_array<ExpressionNode*>& GetStatements() const { return m_Statements->GetStatements(); }

private:
    const ExpressionStatementList* m_Statements;
};

class ConstantNode final : public ExpressionNode
{
public:
    ConstantNode(ExpressionParseContext& context, const ExpressionValue& value)
        : ExpressionNode(context, ExpressionNodeClass::Constant, value.type, 1), m_Value(value)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const ExpressionValue& GetValue() const { return m_Value; }

private:
    ExpressionValue m_Value;
};

class VariableNode final : public ExpressionNode
{
public:
    // Takes the name's index from the context's name table, adding the name when it is new.
    VariableNode(ExpressionParseContext& context, const char* name);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const String& GetName() const { return m_Name; }
    int32_t GetNameIndex() const { return m_NameIndex; }

private:
    String m_Name;
    int32_t m_NameIndex;
};

class FunctionCallNode final : public ExpressionNode
{
public:
    static constexpr int kMaxArguments = 4;

    // Arguments past the last one given are null.
    FunctionCallNode(ExpressionParseContext& context, const VariableNode* callee, ExpressionNode* argument0, ExpressionNode* argument1,
                     ExpressionNode* argument2, ExpressionNode* argument3)
        : ExpressionNode(context, ExpressionNodeClass::FunctionCall, ExpressionType::None, 0), m_Callee(callee),
          m_Arguments{argument0, argument1, argument2, argument3}
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const VariableNode* GetCallee() const { return m_Callee; }
    const ExpressionNode* GetArgument(int index) const { return m_Arguments[index]; }

private:
    const VariableNode* m_Callee;
    const ExpressionNode* m_Arguments[kMaxArguments];
};

class SwizzleNode final : public ExpressionNode
{
public:
    SwizzleNode(ExpressionParseContext& context, const ExpressionNode* child, const ExpressionSwizzle* swizzle)
        : ExpressionNode(context, ExpressionNodeClass::Swizzle, child->GetStaticType(), swizzle->count), m_Child(child), m_Swizzle(swizzle)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const ExpressionNode* GetChild() const { return m_Child; }
    const ExpressionSwizzle* GetSwizzle() const { return m_Swizzle; }

private:
    const ExpressionNode* m_Child;
    const ExpressionSwizzle* m_Swizzle;
};

// "(bool)", "(int)" and "(float)": the first component of the child, converted.
class CastNode : public ExpressionNode
{
public:
    const ExpressionNode* GetChild() const { return m_Child; }

protected:
    CastNode(ExpressionParseContext& context, ExpressionNodeClass nodeClass, ExpressionType type, const ExpressionNode* child)
        : ExpressionNode(context, nodeClass, type, 1), m_Child(child)
    {
    }
    ExpressionValue EvaluateCast(ExpressionEnvironment& environment) const;

    const ExpressionNode* m_Child;
};

class BoolCastNode final : public CastNode
{
public:
    BoolCastNode(ExpressionParseContext& context, const ExpressionNode* child)
        : CastNode(context, ExpressionNodeClass::BoolCast, ExpressionType::Bool, child)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;
};

class IntCastNode final : public CastNode
{
public:
    IntCastNode(ExpressionParseContext& context, const ExpressionNode* child)
        : CastNode(context, ExpressionNodeClass::IntCast, ExpressionType::Int, child)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;
};

class FloatCastNode final : public CastNode
{
public:
    FloatCastNode(ExpressionParseContext& context, const ExpressionNode* child)
        : CastNode(context, ExpressionNodeClass::FloatCast, ExpressionType::Float, child)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;
};

// Prefix "!" (OpNot) or prefix "-" (OpNegate).
class UnaryOpNode final : public ExpressionNode
{
public:
    UnaryOpNode(ExpressionParseContext& context, const ExpressionNode* child, ExpressionOp op)
        : ExpressionNode(context, ExpressionNodeClass::UnaryOp, op == ExpressionOp::OpNot ? ExpressionType::Bool : child->GetStaticType(),
                         child->GetStaticCount()),
          m_Child(child), m_Op(op)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const ExpressionNode* GetChild() const { return m_Child; }
    ExpressionOp GetOp() const { return m_Op; }

private:
    const ExpressionNode* m_Child;
    ExpressionOp m_Op;
};

class BinaryOpNode final : public ExpressionNode
{
public:
    // Settles the node's static type and count and reports operand types that do not fit.
    BinaryOpNode(ExpressionParseContext& context, const ExpressionNode* left, const ExpressionNode* right, ExpressionOp op);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const ExpressionNode* GetLeft() const { return m_Left; }
    const ExpressionNode* GetRight() const { return m_Right; }
    ExpressionOp GetOp() const { return m_Op; }

private:
    const ExpressionNode* m_Left;
    const ExpressionNode* m_Right;
    ExpressionOp m_Op;
};

// "name = value", or "name.xy = value" with the swizzle.
class AssignmentNode final : public ExpressionNode
{
public:
    AssignmentNode(ExpressionParseContext& context, const VariableNode* target, const ExpressionNode* value, const ExpressionSwizzle* swizzle)
        : ExpressionNode(context, ExpressionNodeClass::Assignment, value->GetStaticType(),
                         swizzle != nullptr ? swizzle->count : value->GetStaticCount()),
          m_Target(target), m_Value(value), m_Swizzle(swizzle)
    {
    }
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const override;

    const VariableNode* GetTarget() const { return m_Target; }
    const ExpressionNode* GetValue() const { return m_Value; }
    const ExpressionSwizzle* GetSwizzle() const { return m_Swizzle; }

private:
    const VariableNode* m_Target;
    const ExpressionNode* m_Value;
    const ExpressionSwizzle* m_Swizzle;
};
} // namespace morix
