#pragma once
// Runs a short Python program of the test's own (NumPy through Debian's interpreter,
// SystemPython.h) over a text input and returns what it prints: the reference values a test
// compares the engine with. The program gets the input file's path as its first argument; it
// runs as a child process with the children's time limit (ChildProgram.h). A program that fails
// or prints nothing fails the test with its error output, and the answer is empty.
// Main thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline std::string RunPythonReference(const std::string& program, const std::string& input)
{
    TempFolder folder;
    const std::string script = folder.WriteFile("reference.py", program);
    const std::string data = folder.WriteFile("input.txt", input);
    const PythonModelRun run = RunPythonModel({script, data}, {.errorFile = folder.Join("errors.txt")});
    return run.ran ? run.output : std::string();
}

// The same for a Python program file of a test's fixtures: python3 <script> <leading arguments>
// <input file> <trailing arguments>.
inline std::string RunPythonFixture(const std::string& script, const std::vector<std::string>& leading, const std::string& input,
                                    const std::vector<std::string>& trailing = {})
{
    TempFolder folder;
    const std::string data = folder.WriteFile("input.txt", input);
    std::vector<std::string> arguments = {script};
    arguments.insert(arguments.end(), leading.begin(), leading.end());
    arguments.push_back(data);
    arguments.insert(arguments.end(), trailing.begin(), trailing.end());
    const PythonModelRun run = RunPythonModel(arguments, {.errorFile = folder.Join("errors.txt")});
    return run.ran ? run.output : std::string();
}
} // namespace morix::test
