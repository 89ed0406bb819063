// Debian's interpreter runs the tests' models whatever PATH and PYTHONPATH hold, and a model that
// fails or answers nothing fails the test that ran it, by the model's name and with its errors.
#include "Tools/TestSupport/SystemPython.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
namespace MORIX_TEST_LOCAL
{
// A virtual environment's layout without its packages: a python3 on PATH beside a pyvenv.cfg
// naming Debian's interpreter as its home, and a module path whose "numpy" fails on import.
struct StandInPython
{
    TempFolder folder;
    std::string bin;
    std::string poison;

    StandInPython()
    {
        bin = folder.Join("venv/bin");
        poison = folder.Join("poison");
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(poison);
        folder.WriteFile("venv/pyvenv.cfg", "home = /usr/bin\ninclude-system-site-packages = false\nversion = 3.11.2\n");
        std::filesystem::create_symlink(kSystemPython, bin + "/python3");
        folder.WriteFile("poison/numpy.py", "raise ImportError('the stand-in numpy of PYTHONPATH')\n");
    }
};

TEST(SystemPython, AVirtualEnvironmentFirstOnPathAndAPythonPathTakeNothingFromDebiansInterpreter)
{
    StandInPython standIn;
    // The stand-in is a working virtual environment: its own interpreter takes its prefix, as a
    // bare "python3" found first on PATH would (the case the helper guards against).
    const std::string path = standIn.bin + ":" + std::getenv("PATH");
    const std::string standInPython = standIn.bin + "/python3";
    const ChildResult bare =
        RunProgram(standInPython, {standInPython, "-c", "import sys; print(sys.prefix)"}, {{"PATH", path}, {"PYTHONPATH", standIn.poison}});
    ASSERT_EQ(bare.exitCode, 0) << bare.output;
    EXPECT_EQ(bare.output, standIn.folder.Join("venv") + "\n");

    const ScopedEnvironment environment({{"PATH", path}, {"PYTHONPATH", standIn.poison}});
    const PythonModelRun run = RunPythonModel({"-c", "import sys, numpy; print(sys.prefix, numpy.float32(1.5) * 2)"});
    EXPECT_TRUE(run.ran);
    EXPECT_EQ(run.output, "/usr 3.0\n");
}

TEST(SystemPython, AScriptFindsTheModulesBesideIt)
{
    TempFolder folder;
    folder.WriteFile("neighbour.py", "VALUE = 7\n");
    const std::string script = folder.WriteFile("model.py", "import neighbour\nprint(neighbour.VALUE)\n");
    const PythonModelRun run = RunPythonModel({script});
    EXPECT_TRUE(run.ran);
    EXPECT_EQ(run.output, "7\n");
}

TEST(SystemPython, AModelThatFailsOrAnswersNothingFailsTheTestByItsName)
{
    TempFolder folder;
    const std::string failing = folder.WriteFile("failing_model.py", "import sys\nsys.exit('the model refuses row 3')\n");
    PythonModelRun run;
    EXPECT_NONFATAL_FAILURE(run = RunPythonModel({failing, "rows", "in.txt"}),
                            "the Python model failing_model.py rows in.txt failed (exit status 1); its errors:\nthe model refuses row 3");
    EXPECT_FALSE(run.ran);

    const std::string output = folder.Join("out.bin");
    const std::string silent = folder.WriteFile("silent_model.py", "import sys\nopen(sys.argv[1], 'wb').close()\n");
    EXPECT_NONFATAL_FAILURE(run = RunPythonModel({silent, output}, {.outputFile = output}),
                            "the Python model silent_model.py " + output + " answered nothing in " + output);
    EXPECT_FALSE(run.ran);
    EXPECT_NONFATAL_FAILURE(run = RunPythonModel({"-c", "x = 1\npass"}), "the Python model -c 'x = 1 ...' answered nothing");
    EXPECT_FALSE(run.ran);

    const std::string errors = folder.Join("errors.txt");
    EXPECT_NONFATAL_FAILURE(run = RunPythonModel({"-c", "import sys; print(1); print('warned', file=sys.stderr)"}, {.errorFile = errors}),
                            "wrote errors:\nwarned");
    EXPECT_FALSE(run.ran);

    // A self-check answers by its status alone.
    run = RunPythonModel({"-c", "pass"}, {.answersByStatus = true});
    EXPECT_TRUE(run.ran);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
