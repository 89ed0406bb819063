#pragma once
// Sets or removes environment variables while it lives and puts back what was there before.
// Main thread of a test only (the environment is process-wide).

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morix::test
{
class ScopedEnvironment
{
public:
    // Each entry: a name and its value, or nullopt to remove it.
    explicit ScopedEnvironment(const std::vector<std::pair<const char*, std::optional<std::string>>>& variables)
    {
        for (const auto& [name, value] : variables)
        {
            const char* old = getenv(name);
            m_Saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
            Set(it->first.c_str(), it->second);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};
} // namespace morix::test
