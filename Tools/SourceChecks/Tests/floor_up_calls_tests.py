"""The check of calls up between a library's floors, over a small library of four floors."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import floor_up_calls  # noqa: E402
import source_files  # noqa: E402

# Lowest first; Middle and Side share a floor.
FLOORS = {"Runtime_Low": [["Base"], ["Middle", "Side"], ["Top"], ["."]]}

API_HEADER = """\
#pragma once
// Declared on the middle floor.
namespace morix
{
void Run(int times);
class Walker
{
public:
    void Step();
    int Count() const { return m_Count; }

private:
    int m_Count = 0;
};
} // namespace morix
"""


class Tree:
    def __init__(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name
        self.folders = {"Runtime/Low": "morix_low", "Runtime/Other": "morix_other"}
        self.write("Runtime/Low/Middle/Api.h", API_HEADER)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def check(self, floors=FLOORS):
        return floor_up_calls.check(self.root, self.folders, floors)


class FloorUpCallsTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()

    def tearDown(self):
        self.tree.directory.cleanup()

    def test_a_function_is_sound_only_where_it_is_defined_on_its_floor_or_below(self):
        run = "namespace morix\n{\nvoid Run(int times) { (void)times; }\n} // namespace morix\n"
        step = "namespace morix\n{\nvoid Walker::Step() {}\n} // namespace morix\n"
        # (where Run is defined, where Walker::Step is defined, what is reported)
        cases = (
            ("Middle/Api.cpp", "Middle/Walker.cpp", []),
            ("Base/Run.cpp", "Base/Walker.cpp", []),
            ("Top/Run.cpp", "Middle/Walker.cpp", ["Run"]),
            ("Side/Run.cpp", "Middle/Walker.cpp", ["Run"]),
            ("Run.cpp", "Top/Walker.cpp", ["Run", "Walker::Step"]),
            ("Middle/Api.cpp", "Side/Walker.cpp", ["Walker::Step"]),
        )
        for run_path, step_path, reported in cases:
            tree = Tree()
            tree.write("Runtime/Low/" + run_path, run)
            tree.write("Runtime/Low/" + step_path, step)
            errors = tree.check()
            names = sorted(error.split(": ")[1].split(" is declared")[0] for error in errors)
            self.assertEqual(names, reported, (run_path, step_path, errors))
            tree.directory.cleanup()

    def test_a_definition_on_the_floor_keeps_one_above_sound(self):
        self.tree.write("Runtime/Low/Middle/Api.cpp", "void Run(int times) {}\n")
        self.tree.write("Runtime/Low/Top/Run.cpp", "void Run(int times) {}\n")
        self.assertEqual(self.tree.check(), [])

    def test_the_report_names_the_declaration_and_the_definitions(self):
        self.tree.write("Runtime/Low/Top/Run.cpp", "void Run(int times) {}\n")
        self.tree.write("Runtime/Low/Walker.cpp", "void Walker::Step() {}\n")
        self.assertEqual(self.tree.check(), [
            "Runtime/Low/Middle/Api.h:5: Run is declared on the floor of Runtime/Low/Middle and defined only on floors above it or beside "
            "it, in Runtime/Low/Top/Run.cpp",
            "Runtime/Low/Middle/Api.h:9: Walker::Step is declared on the floor of Runtime/Low/Middle and defined only on floors above it "
            "or beside it, in Runtime/Low/Walker.cpp",
        ])

    def test_definitions_outside_the_library_kept_to_a_source_or_in_tests_are_not_looked_at(self):
        self.tree.write("Runtime/Other/Run.cpp", "void Run(int times) {}\n")
        self.tree.write("Runtime/Low/Tests/WalkerTests.cpp", "void Walker::Step() {}\n")
        self.tree.write("Runtime/Low/Top/Kept.cpp", textwrap.dedent("""\
            namespace morix
            {
            namespace
            {
            void Run(int times) {}
            } // namespace
            static void Walker::Step() {}
            } // namespace morix
            """))
        self.assertEqual(self.tree.check(), [])

    def test_a_library_without_floors_reads_nothing(self):
        self.tree.write("Runtime/Low/Top/Run.cpp", "void Run(int times) {}\n")
        errors = self.tree.check(floors={})
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("no library folder has floors", errors[0])

    def test_the_declarator_names_functions_and_nothing_else(self):
        cases = (
            ("void Run(int times)", "Run"),
            ("const Foo* Camera::Get() const", "Camera::Get"),
            ("static_cast<int>(x)", None),
            ("MORIX_EXPORT void Go(int value)", "Go"),
            ("[[nodiscard]] int Count()", "Count"),
            ("template<class T> T Largest(T a, T b)", "Largest"),
            ("std::vector<int> Make(int count)", "Make"),
            ("decltype(auto) Forward(int value)", "Forward"),
            ("bool operator==(const Walker& other) const", "operator=="),
            ("Walker::~Walker()", "Walker::~Walker"),
            ("int (*callback)(int value)", None),
            ("using Function = void (*)(int)", None),
            ("typedef void (*Function)(int)", None),
            ("int value = Compute(3)", None),
            ("friend void Swap(Walker& a, Walker& b)", None),
            ("public:\n    void Step()", "Step"),
        )
        for segment, name in cases:
            self.assertEqual(floor_up_calls.declarator(segment), name, segment)

    def test_declarations_and_definitions_are_told_apart(self):
        declared, defined = floor_up_calls.functions_of(textwrap.dedent("""\
            #include "Runtime/Low/Middle/Api.h"
            #define MAKE(name) void name();
            namespace morix
            {
            struct Record
            {
                void (*call)() = nullptr;
                void Kept() = delete;
                virtual void Drawn() = 0;
                Record() = default;
                void Inline() { if (true) { Helper(); } }
                void Later();
            };
            enum class Mode { A, B };
            void Record::Later() {}
            int Free(int a);
            int Free(int a) { return a; }
            } // namespace morix
            """))
        self.assertEqual(sorted(name for name, _ in declared), ["Free", "Record::Later"])
        self.assertEqual(sorted(name for name, _ in defined), ["Free", "Record::Inline", "Record::Later", "Record::Record"])



class FloorsFilesTest(unittest.TestCase):
    # The floors come from the layer file and from the morix_module_floors rows of the modules'
    # own CMakeLists.txt; commented rows and modules without a row give none.
    def test_the_layer_file_and_the_modules_own_rows_both_declare_floors(self):
        tree = Tree()
        try:
            tree.write("cmake/MorixLayers.cmake", 'set(MORIX_FLOORS_Runtime_Low\n  "Base"\n  "Middle Side")\n'
                       '# set(MORIX_FLOORS_Commented "X")\n')
            tree.write("Modules/Walk/CMakeLists.txt", 'morix_area_library(morix_walk)\n# morix_module_floors("Old")\n'
                       'morix_module_floors(\n  "Core"\n  "Kernels Curves"\n  ".")\n')
            tree.write("Modules/Plain/CMakeLists.txt", "morix_area_library(morix_plain)\n")
            floors = source_files.read_floors_file(os.path.join(tree.root, "cmake", "MorixLayers.cmake"))
            self.assertEqual(floors, {"Runtime_Low": [["Base"], ["Middle", "Side"]],
                                      "Modules_Walk": [["Core"], ["Kernels", "Curves"], ["."]]})
        finally:
            tree.directory.cleanup()

if __name__ == "__main__":
    unittest.main()
