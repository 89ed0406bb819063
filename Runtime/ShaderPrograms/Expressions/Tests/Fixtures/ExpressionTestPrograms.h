#pragma once
// Programs of the expression language as the tests use them: parsed against one name table,
// evaluated over an environment sized to it, with values bound by name and results read back
// component by component.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"

namespace morix::test
{
inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A vector of the type's components, the rest of the data cleared.
template<class Component>
ExpressionValue VectorOf(ExpressionType type, std::initializer_list<Component> components)
{
    ExpressionValue value = ExpressionValue::Cleared(type, components.size());
    size_t i = 0;
    for (Component component : components)
    {
        if constexpr (std::is_same_v<Component, float>)
            value.SetFloat(i++, component);
        else if (type == ExpressionType::Bool)
            value.SetBool(i++, static_cast<uint8_t>(component));
        else
            value.SetInt(i++, component);
    }
    return value;
}

inline ExpressionValue IntVector(std::initializer_list<int32_t> components)
{
    return VectorOf(ExpressionType::Int, components);
}

inline ExpressionValue FloatVector(std::initializer_list<float> components)
{
    return VectorOf(ExpressionType::Float, components);
}

inline ExpressionValue BoolVector(std::initializer_list<int32_t> components)
{
    return VectorOf(ExpressionType::Bool, components);
}

inline bool SameValue(const ExpressionValue& a, const ExpressionValue& b)
{
    return std::memcmp(&a, &b, sizeof(ExpressionValue)) == 0 || (a.type == b.type && a.count == b.count && std::memcmp(a.data, b.data, 16) == 0);
}

inline std::string Describe(const ExpressionValue& value)
{
    static const char* const kTypes[] = {"None", "Bool", "Int", "Float"};
    const int type = static_cast<int>(value.type);
    std::string text = (type >= 0 && type <= 3) ? kTypes[type] : "?";
    text += " x" + std::to_string(value.count) + " [";
    for (size_t i = 0; i < 16; ++i)
    {
        char byte[4];
        std::snprintf(byte, sizeof(byte), "%02x", value.data[i]);
        text += byte;
    }
    return text + "]";
}

// One name table and one environment shared by the programs parsed through it.
class ExpressionRun
{
public:
    // False when the text does not parse; the messages collect in Errors().
    bool Parse(const char* text)
    {
        m_Programs.push_back(std::make_unique<ExpressionProgram>(String(text), kMemUtility));
        return m_Programs.back()->Parse(m_Names, &m_Errors);
    }
    // Sizes the environment to the table (after every parse); new slots are zero-filled.
    ExpressionEnvironment& Environment()
    {
        m_Environment.Resize(m_Names.size());
        return m_Environment;
    }
    void Bind(const char* name, const ExpressionValue& value)
    {
        const int32_t index = m_Names.Find(name);
        if (index >= 0)
            Environment().values[static_cast<size_t>(index)] = value;
    }
    void BindFunction(const char* name, ExpressionFunction* function)
    {
        const int32_t index = m_Names.Find(name);
        if (index >= 0)
            Environment().functions[static_cast<size_t>(index)] = function;
    }
    // The value of the last program parsed.
    ExpressionValue Evaluate() { return m_Programs.back()->Evaluate(Environment()); }
    ExpressionValue Value(const char* name)
    {
        const int32_t index = m_Names.Find(name);
        return index >= 0 ? Environment().values[static_cast<size_t>(index)] : ExpressionValue::Cleared(ExpressionType::None, 0);
    }

    ExpressionNameTable& Names() { return m_Names; }
    std::string Errors() const { return m_Errors.c_str(); }
    ExpressionProgram& Program() { return *m_Programs.back(); }

private:
    ExpressionNameTable m_Names;
    ExpressionEnvironment m_Environment;
    String m_Errors;
    std::vector<std::unique_ptr<ExpressionProgram>> m_Programs;
};

// Parses and evaluates one text in a fresh table and environment.
inline ExpressionValue EvaluateText(const char* text)
{
    ExpressionRun run;
    if (!run.Parse(text))
        return ExpressionValue::Cleared(ExpressionType::None, 0);
    return run.Evaluate();
}
} // namespace morix::test
