#pragma once
// Debian's Python (/usr/bin/python3 with the NumPy, Pillow and fontTools of its packages) as the
// tests run their models with it, whatever environment the tests start in. The interpreter gets
// its own path as argv[0]: named bare ("python3") it looks itself up on PATH and takes the
// prefix of the first python3 there, so that a virtual environment first on PATH would stand in
// for it without its packages. -E leaves out PYTHONPATH, PYTHONHOME and their kin, -s the
// user's own site folder; the script's folder stays on the module path, where fixtures find
// their neighbours (which -I would take away).
//
// RunPythonModel fails the test that runs it, naming the model and giving its error output,
// when the model does not end with status 0 or answers nothing; the caller reads the model's
// values only when `ran` holds. RunSystemPython only starts the interpreter, for callers that
// judge its end themselves. Main thread (failures are added to the running test).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline constexpr char kSystemPython[] = "/usr/bin/python3";

// The child's argv: the interpreter by its own path, its options, then the arguments (a script
// or "-c" and a program, and their own arguments).
inline std::vector<std::string> SystemPythonArguments(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {kSystemPython, "-E", "-s"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// ChildProgram.h's RunProgram for Debian's interpreter.
inline ChildResult RunSystemPython(const std::vector<std::string>& arguments,
                                   const std::vector<std::pair<std::string, std::string>>& environment = {},
                                   const std::string& errorFile = {}, std::chrono::milliseconds timeLimit = kChildTimeLimit)
{
    return RunProgram(kSystemPython, SystemPythonArguments(arguments), environment, errorFile, timeLimit);
}

// Every member has its own initialiser: callers name only the options they set ({.errorFile = ...})
// and gcc's -Wmissing-field-initializers counts a member without one as left out.
struct PythonModelOptions
{
    // The file the model writes its values to, which must not come out empty; with none its
    // standard output holds them and must not be empty.
    std::string outputFile{};
    // The model answers by its status alone (a self-check, a writer of fixture files).
    bool answersByStatus = false;
    // The standard error goes to this file (else it joins the output); a model that writes
    // anything there has failed.
    std::string errorFile{};
    std::vector<std::pair<std::string, std::string>> environment{};
    std::chrono::milliseconds timeLimit = kChildTimeLimit;
};

struct PythonModelRun : ChildResult
{
    bool ran = false; // ended with status 0 and answered: its values may be read
};

namespace system_python
{
// The model as a failure names it: its script (or "-c" and the program's first line) and the
// arguments after it.
inline std::string ModelName(const std::vector<std::string>& arguments)
{
    std::string name;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        std::string word = arguments[i];
        if (i > 0 && arguments[i - 1] == "-c")
            word = "'" + word.substr(0, word.find('\n')) + (word.find('\n') != std::string::npos ? " ...'" : "'");
        else if (i == 0)
            word = std::filesystem::path(word).filename().string();
        name += (name.empty() ? "" : " ") + word;
    }
    return name;
}
} // namespace system_python

inline PythonModelRun RunPythonModel(const std::vector<std::string>& arguments, const PythonModelOptions& options = {})
{
    PythonModelRun run;
    static_cast<ChildResult&>(run) = RunSystemPython(arguments, options.environment, options.errorFile, options.timeLimit);
    const std::string errors = options.errorFile.empty() ? run.output : TempFolder::ReadFile(options.errorFile);
    const std::string name = system_python::ModelName(arguments);
    if (run.timedOut)
        return run; // RunProgram has failed the test with the model's stacks
    if (run.exitCode != 0)
    {
        ADD_FAILURE() << "the Python model " << name << " failed ("
                      << (run.signal != 0 ? "signal " + std::to_string(run.signal) : "exit status " + std::to_string(run.exitCode))
                      << "); its errors:\n"
                      << errors;
        return run;
    }
    if (!options.errorFile.empty() && !errors.empty())
    {
        ADD_FAILURE() << "the Python model " << name << " wrote errors:\n" << errors;
        return run;
    }
    if (!options.answersByStatus)
    {
        std::error_code error;
        const bool empty =
            options.outputFile.empty() ? run.output.empty() : std::filesystem::file_size(options.outputFile, error) == 0 || error;
        if (empty)
        {
            ADD_FAILURE() << "the Python model " << name << " answered nothing"
                          << (options.outputFile.empty() ? " on its standard output" : " in " + options.outputFile) << "; its output:\n"
                          << run.output;
            return run;
        }
    }
    run.ran = true;
    return run;
}
} // namespace morix::test
