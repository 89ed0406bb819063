#pragma once
// One program of the shader expression language: its source text, the tree parsing builds and
// the operations that parse, evaluate and destroy it.
//
// Calling order: construct, Parse once (with the name table shared by every program of one GPU
// program), Evaluate any number of times, Destroy (the destructor destroys too). Programs that
// share a name table are parsed one after the other, all before the caller sizes an environment
// from the table; a program and its environment belong to one thread at a time.
//
// Parse failures (syntax errors, ambiguities, stack exhaustion) answer false and append their
// messages, each with a newline, to the error sink when one is given; only an ambiguity is also
// written to the log. Type reports of the tree (mismatching operand types) never fail a parse.
// A program whose parse failed evaluates to an untyped value with no components and zero data.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionValue.h"

namespace morix
{
class ExpressionTreeObject;
class ProgramNode;
struct ExpressionEnvironment;

// The names of the programs parsed against it, variables and functions alike; a name's index
// is its position. Owned by the caller.
class ExpressionNameTable
{
public:
    explicit ExpressionNameTable(MemoryLabel label = kMemDynamicArray) : m_Names(label) {}

    // The index of the first entry with the same bytes (case-sensitive), or -1.
    int32_t Find(const char* name, size_t length) const;
    int32_t Find(const char* name) const;
    // Find's index, or the new last index after appending a copy of the name (under the
    // table's label); -1 when the table cannot grow.
    int32_t FindOrAdd(const char* name, size_t length);

    size_t size() const { return m_Names.size(); }
    bool empty() const { return m_Names.empty(); }
    const String& operator[](size_t index) const { return m_Names[index]; }

private:
    dynamic_array<String> m_Names;
};

// What a parse builds into: every tree object in construction order, the root once the
// grammar's top rule completes, and where reports go.
struct ExpressionParseContext
{
    explicit ExpressionParseContext(MemoryLabel label) : label(label), nodes(label) {}
    ~ExpressionParseContext() { DestroyTreeObjects(); }
    ExpressionParseContext(const ExpressionParseContext&) = delete;
    ExpressionParseContext& operator=(const ExpressionParseContext&) = delete;

    // Appends the message and a newline to the error sink, when there is one.
    void ReportError(const char* message);
    // A type report of the tree: reported as above, and the error flag set.
    void ReportTypeError(const char* message);
    // Destroys every tree object in registration order and empties the list.
    void DestroyTreeObjects();

    MemoryLabel label;
    dynamic_array<ExpressionTreeObject*> nodes;
    ProgramNode* root = nullptr;
    ExpressionNameTable* names = nullptr;
    String* errorSink = nullptr;
    // Set by the type reports; nothing in the language reads it.
    bool errorFlag = false;
};

class ExpressionProgram
{
public:
    // The context and every tree object are allocated under the label; the source copy keeps
    // the source's own label.
    ExpressionProgram(const String& source, MemoryLabel label);
    ~ExpressionProgram() { Destroy(); }
    ExpressionProgram(const ExpressionProgram&) = delete;
    ExpressionProgram& operator=(const ExpressionProgram&) = delete;

    // errorSink may be null. True when the text is a program of the grammar.
    bool Parse(ExpressionNameTable& names, String* errorSink);
    // The statements in order; the last one's value is the result. The environment must hold
    // an entry for every name of the table the program was parsed with.
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const;
    // Frees the tree, the context and the source; works in every state, and more than once.
    void Destroy();

    bool IsParsed() const { return m_Parsed; }
    const String& GetSource() const { return m_Source; }
    // Null after Destroy.
    const ExpressionParseContext* GetContext() const { return m_Context; }

private:
    MemoryLabel m_Label;
    String m_Source;
    bool m_Parsed = false;
    ExpressionParseContext* m_Context = nullptr;
};
} // namespace morix
