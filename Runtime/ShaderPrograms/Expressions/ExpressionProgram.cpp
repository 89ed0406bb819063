/*
 * Carries one expression program from source text through its tree to a value. Parsing runs a
 * scanner over the source and lets the token parser build into the program's context, to which the
 * caller's name table and error sink are lent for that call alone. Evaluation walks the root's
 * statements, gated by a flag that only a successful parse sets. Destroying the program deletes
 * the context and with it the tree.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionGrammar.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionScanner.h"

namespace morix
{
int32_t ExpressionNameTable::Find(const char* name, size_t length) const
{
    for (size_t i = 0; i < m_Names.size(); ++i)
    {
        const String& entry = m_Names[i];
        if (entry.length() == length && std::memcmp(entry.c_str(), name, length) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ExpressionNameTable::Find(const char* name) const
{
    return Find(name, std::strlen(name));
}

int32_t ExpressionNameTable::FindOrAdd(const char* name, size_t length)
{
    const int32_t found = Find(name, length);
    if (found != -1)
        return found;
    // An append that fails shows as an unchanged size, so the size is taken first; it is also the
    // index of the new entry.
    const size_t before = m_Names.size();
    m_Names.emplace_back(name, length, m_Names.GetLabel());
    if (m_Names.size() != before + 1)
        return -1;
    return static_cast<int32_t>(before);
}

void ExpressionParseContext::ReportError(const char* message)
{
    if (errorSink == nullptr)
        return;
    errorSink->AppendCString(message);
    errorSink->push_back('\n');
}

void ExpressionParseContext::ReportTypeError(const char* message)
{
    ReportError(message);
    // Set even when there is no sink and the message itself is dropped.
    errorFlag = true;
}

void ExpressionParseContext::DestroyTreeObjects()
{
    for (ExpressionTreeObject* object : nodes)
    {
        object->~ExpressionTreeObject();
        MORIX_FREE(label, object);
    }
    nodes.clear();
    // The root would otherwise point at a freed object.
    root = nullptr;
}

ExpressionProgram::ExpressionProgram(const String& source, MemoryLabel label) : m_Label(label), m_Source(source)
{
    m_Context = MORIX_NEW(ExpressionParseContext, label, label);
}

bool ExpressionProgram::Parse(ExpressionNameTable& names, String* errorSink)
{
    if (m_Context == nullptr || m_Parsed)
        return false;
    m_Context->names = &names;
    m_Context->errorSink = errorSink;
    ExpressionScanner* scanner = ExpressionScanSource(m_Source.c_str(), m_Source.length(), m_Context);
    const ExpressionParseResult result = ParseExpressionTokens(*m_Context, scanner);
    // The scanner was given the context for its reports, so it goes before the sink is taken away.
    ExpressionScanDestroy(scanner);
    // The context keeps no pointer into the caller's records past the parse.
    m_Context->names = nullptr;
    m_Context->errorSink = nullptr;
    // Both are required: evaluation dereferences the root without a check of its own.
    m_Parsed = result == ExpressionParseResult::Success && m_Context->root != nullptr;
    return m_Parsed;
}

ExpressionValue ExpressionProgram::Evaluate(ExpressionEnvironment& environment) const
{
    // A program that did not parse may still hold a root (the top rule can complete before a
    // later syntax error); only a successful parse is evaluated.
    ExpressionValue result = ExpressionValue::Cleared(ExpressionType::None, 0);
    if (!m_Parsed)
        return result;
    // Each statement overwrites the result, so a root without statements leaves the cleared value.
    for (const ExpressionNode* statement : m_Context->root->GetStatements())
        result = statement->Evaluate(environment);
    return result;
}

void ExpressionProgram::Destroy()
{
    if (m_Context != nullptr)
    {
        MORIX_DELETE(m_Context, m_Label);
        m_Context = nullptr;
    }
    // Keeps a later Evaluate from reaching for the deleted context.
    m_Parsed = false;
    m_Source = String();
}
} // namespace morix
