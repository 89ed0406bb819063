"""The up-call record check over small trees of two libraries, a lower one that declares the
records and an upper one."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import up_call_records  # noqa: E402

RECORD_HEADER = """\
#pragma once
// A record of the lower library.
namespace morix
{
struct FooHooks
{
    void (*call)() = nullptr;
};
void SetFooHooks(const FooHooks* hooks);
const FooHooks* GetFooHooks();

using BarFunction = void (*)(int value);
void SetBar(BarFunction bar);

class Camera
{
public:
    void SetTarget(const FooHooks* notARecordSetter);
};
} // namespace morix
"""

RECORD_SOURCE = """\
#include "Low/Hooks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
namespace morix
{
namespace
{
constinit UpCallSlot<const FooHooks*> s_Hooks;
BarFunction s_Bar = nullptr;
} // namespace
void SetFooHooks(const FooHooks* hooks) { s_Hooks.Set(hooks); }
const FooHooks* GetFooHooks() { return s_Hooks.Get(); }
void SetBar(BarFunction bar) { s_Bar = bar; }
} // namespace morix
"""

UPPER_INSTALL = """\
#include "Low/Hooks.h"
namespace morix
{
const FooHooks s_Mine = {};
void Install()
{
    SetFooHooks(&s_Mine);
    SetBar([](int) {});
}
void Remove()
{
    if (GetFooHooks() == &s_Mine)
        SetFooHooks(nullptr);
}
} // namespace morix
"""

INTERFACE_HEADER = """\
#pragma once
namespace morix
{
struct PhysicsInterface
{
    void (*step)() = nullptr;
};
#define MORIX_MODULE_INTERFACE(slot, record) \\
    void Set##slot##Interface(const record* moduleInterface); \\
    const record* Get##slot##Interface();
#include "Low/Interfaces.inc"
#undef MORIX_MODULE_INTERFACE
} // namespace morix
"""

INTERFACE_SOURCE = """\
#include "Low/Interfaces.h"
namespace morix
{
namespace
{
#define MORIX_MODULE_INTERFACE(slot, record) constinit UpCallSlot<const record*> s_##slot;
#include "Low/Interfaces.inc"
#undef MORIX_MODULE_INTERFACE
} // namespace
#define MORIX_MODULE_INTERFACE(slot, record) \\
    void Set##slot##Interface(const record* moduleInterface) { s_##slot.Set(moduleInterface); } \\
    const record* Get##slot##Interface() { return s_##slot.Get(); }
#include "Low/Interfaces.inc"
#undef MORIX_MODULE_INTERFACE
} // namespace morix
"""


class Tree:
    def __init__(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name
        self.folders = {"Runtime/Low": "morix_low", "Runtime/Up": "morix_up"}
        self.write("Runtime/Low/Hooks.h", RECORD_HEADER)
        self.write("Runtime/Low/Hooks.cpp", RECORD_SOURCE)
        self.write("Runtime/Up/Install.cpp", UPPER_INSTALL)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text.replace('"Low/', '"Runtime/Low/'))

    def check(self, exceptions=(), floors=None):
        return up_call_records.check(self.root, self.folders, set(exceptions), floors)


class UpCallRecordsTest(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()

    def tearDown(self):
        self.tree.directory.cleanup()

    def test_records_installed_from_above_pass(self):
        errors, breaks = self.tree.check()
        self.assertEqual(errors, [])
        self.assertEqual(breaks, [])

    def test_a_record_its_own_library_installs_fails(self):
        self.tree.write("Runtime/Low/Own.cpp", "void Start() { SetFooHooks(&s_Own); }\n")
        errors, _ = self.tree.check()
        self.assertEqual(len(errors), 1, errors)
        self.assertTrue(errors[0].startswith("self-installed: FooHooks (morix_low"), errors)
        self.assertIn("Runtime/Low/Own.cpp:1", errors[0])

    def test_a_single_function_its_own_library_installs_fails(self):
        self.tree.write("Runtime/Low/Own.cpp", "void Start() { SetBar(&Count); }\n")
        errors, _ = self.tree.check()
        self.assertEqual([error.split(" (")[0] for error in errors], ["self-installed: BarFunction"])

    def test_removals_tests_comments_and_member_setters_are_no_installs(self):
        self.tree.write("Runtime/Low/Own.cpp", textwrap.dedent("""\
            void Stop() { SetFooHooks(nullptr); }
            // SetFooHooks(&s_Own) once stood here.
            const char* kText = "SetFooHooks(&s_Own)";
            void Aim(Camera& camera) { camera.SetTarget(&s_Own); }
            """))
        self.tree.write("Runtime/Low/Tests/HooksTests.cpp", "void StandIn() { SetFooHooks(&s_StandIn); }\n")
        errors, _ = self.tree.check()
        self.assertEqual(errors, [])

    def test_a_record_kept_in_a_plain_pointer_fails(self):
        self.tree.write("Runtime/Low/Hooks.cpp", RECORD_SOURCE.replace("constinit UpCallSlot<const FooHooks*> s_Hooks;",
                                                                      "const FooHooks* s_Hooks = nullptr;").replace(
            "s_Hooks.Set(hooks);", "s_Hooks = hooks;").replace("return s_Hooks.Get();", "return s_Hooks;"))
        errors, _ = self.tree.check()
        self.assertEqual(errors, ["plain-slot: FooHooks is kept outside an UpCallSlot in Runtime/Low/Hooks.cpp"])

    def test_records_of_a_list_macro_are_checked_too(self):
        self.tree.write("Runtime/Low/Interfaces.h", INTERFACE_HEADER)
        self.tree.write("Runtime/Low/Interfaces.inc", "MORIX_MODULE_INTERFACE(Physics, PhysicsInterface)\n")
        self.tree.write("Runtime/Low/Interfaces.cpp", INTERFACE_SOURCE)
        self.tree.write("Runtime/Up/Physics.cpp", "void Start() { SetPhysicsInterface(&s_Physics); }\n")
        self.assertEqual(self.tree.check()[0], [])
        self.tree.write("Runtime/Low/Physics.cpp", "void Start() { SetPhysicsInterface(&s_Physics); }\n")
        errors, _ = self.tree.check()
        self.assertEqual(len(errors), 1, errors)
        self.assertTrue(errors[0].startswith("self-installed: PhysicsInterface (morix_low"), errors)

    def test_listed_breaks_pass_and_listed_ones_that_no_longer_break_fail(self):
        self.tree.write("Runtime/Low/Own.cpp", "void Start() { SetFooHooks(&s_Own); }\n")
        errors, breaks = self.tree.check({("self-installed", "FooHooks")})
        self.assertEqual(errors, [])
        self.assertEqual(breaks, [("self-installed", "FooHooks")])
        errors, _ = self.tree.check({("self-installed", "FooHooks"), ("plain-slot", "FooHooks")})
        self.assertEqual(len(errors), 1, errors)
        self.assertTrue(errors[0].startswith("plain-slot FooHooks is listed as a known exception but no longer breaks"), errors)

    def test_in_a_library_of_floors_only_a_higher_floor_installs_its_records(self):
        # The lower library split into floors: the record's header on the middle one.
        self.tree.write("Runtime/Low/Middle/Hooks.h", RECORD_HEADER)
        self.tree.write("Runtime/Low/Middle/Hooks.cpp", RECORD_SOURCE.replace('"Low/Hooks.h"', '"Low/Middle/Hooks.h"'))
        os.remove(os.path.join(self.tree.root, "Runtime/Low/Hooks.h"))
        os.remove(os.path.join(self.tree.root, "Runtime/Low/Hooks.cpp"))
        floors = {"Runtime_Low": [["Base"], ["Middle", "Side"], ["Top"], ["."]]}
        install = "void Start() { SetFooHooks(&s_Own); }\n"
        for path, installs in (("Runtime/Low/Top/Start.cpp", True), ("Runtime/Low/Start.cpp", True), ("Runtime/Low/Middle/Start.cpp", False),
                               ("Runtime/Low/Side/Start.cpp", False), ("Runtime/Low/Base/Start.cpp", False)):
            self.tree.write(path, install)
            errors, _ = self.tree.check(floors=floors)
            self.assertEqual([error.split(" (")[0] for error in errors], [] if installs else ["self-installed: FooHooks"], path)
            self.assertEqual(self.tree.check()[0] != [], True, "without floors %s is the library's own" % path)
            os.remove(os.path.join(self.tree.root, path))

    def test_a_tree_without_records_is_an_error(self):
        errors, _ = up_call_records.check(self.tree.root, {"Runtime/Elsewhere": "morix_elsewhere"}, set())
        self.assertEqual(len(errors), 1)
        self.assertIn("no up-call record found", errors[0])


if __name__ == "__main__":
    unittest.main()
