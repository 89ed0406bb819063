"""scripts/bench-independence over a stand-in benchmark program: a script that answers the program's
options with the JSON output Google Benchmark writes, the rows' times set by the test (per row, for a
run of that row alone and for a run of several rows), so that each case shows one way a row can
depend on the rows before it.

Usage: bench_independence_tests.py"""

import json
import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPOSITORY, "scripts", "bench-independence")
RUN_SECONDS = 120

# The stand-in program: reads its plan (what each row gives alone and in company), writes the rows
# the filter selects, and exits 1 when the plan says a row left the process changed.
PROGRAM = textwrap.dedent("""\
    #!/usr/bin/python3
    import json, os, re, sys
    plan = json.load(open(os.environ["PLAN"]))
    names = [f"{family}/{side}" for family in plan["rows"] for side in plan["rows"][family].get("sides", ("Morix", "Peer"))]
    if "--benchmark_list_tests" in sys.argv:
        print("\\n".join(names))
        sys.exit(0)
    out = next(a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out="))
    filtered = any(a.startswith("--benchmark_filter=") for a in sys.argv)
    pattern = next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_filter=")), ".")
    repetitions = int(next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_repetitions=")), "1"))
    chosen = [name for name in names if re.search(pattern, name)]
    together = len({name.split("/")[0] for name in chosen}) > 1
    calls_file = os.environ["CALLS"]
    calls = json.load(open(calls_file)) if os.path.exists(calls_file) else []
    calls.append(sorted({name.split("/")[0] for name in chosen}) if filtered else "whole")
    json.dump(calls, open(calls_file, "w"))
    entries = []
    fresh = {}
    # A kind of run given as a list gives its n-th figures to the n-th run of that kind of a row
    # (its last to the runs after): a figure that moves from run to run.
    counts_file = calls_file + ".counts"
    counts = json.load(open(counts_file)) if os.path.exists(counts_file) else {}
    def figures(family, kind):
        # The probe rows' figures when the self-check asks them to leave state behind.
        leaking = os.environ.get("MORIX_BENCH_PROBE_LEAK") == "1" and "leaking_" + kind in plan["rows"][family]
        given = plan["rows"][family]["leaking_" + kind if leaking else kind]
        if not isinstance(given, list):
            return given
        return given[min(counts.get(family + ":" + kind, 0), len(given) - 1)]
    kinds = {}
    for name in chosen:
        family, side = name.split("/")
        given = plan["rows"][family]
        # A whole run (no filter) gives a row's "whole" figures where the plan has them.
        # A run of the first rows only (more than one family) gives "prefix" figures where given.
        prefix = filtered and together and names[:len(chosen)] == chosen and len(chosen) < len(names) and "prefix" in given
        kinds[family] = "whole" if not filtered and "whole" in given else ("prefix" if prefix else "together" if together else "alone")
        row = figures(family, kinds[family])
        if given.get("fresh_process"):
            # Skips in the run and is measured in a process of its own, whose output lies beside.
            entries.append({"name": name, "run_name": name, "run_type": "iteration", "error_occurred": True,
                            "error_message": "runs in a fresh process of its own"})
            fresh.setdefault(family, []).append({"name": name, "run_name": name, "run_type": "iteration", "real_time": row[side],
                                                 "time_unit": "us"})
            continue
        if row.get("skip"):
            entries.append({"name": name, "run_name": name, "run_type": "iteration", "error_occurred": True,
                            "error_message": row["skip"]})
            continue
        for _ in range(repetitions):
            entries.append({"name": name, "run_name": name, "run_type": "iteration", "real_time": row[side], "time_unit": "us"})
        if repetitions > 1:
            entries.append({"name": name + "_median", "run_name": name, "run_type": "aggregate", "aggregate_name": "median",
                            "real_time": row[side], "time_unit": "us"})
    for family, kind in kinds.items():
        counts[family + ":" + kind] = counts.get(family + ":" + kind, 0) + 1
    json.dump(counts, open(counts_file, "w"))
    json.dump({"benchmarks": entries}, open(out, "w"))
    for family, measured in fresh.items():
        json.dump({"benchmarks": measured}, open(out + ".fresh-process." + family, "w"))
    if together and plan.get("leaves_changed"):
        print("Rows that left the process changed (each must put back what it changed):")
        print("  " + plan["leaves_changed"])
        sys.exit(1)
    """)


def steady(morix, peer):
    return {"alone": {"Morix": morix, "Peer": peer}, "together": {"Morix": morix, "Peer": peer}}


class BenchIndependence(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="morix-bench-independence-test-")
        self.program = os.path.join(self.folder.name, "program")
        with open(self.program, "w") as file:
            file.write(PROGRAM)
        os.chmod(self.program, os.stat(self.program).st_mode | stat.S_IXUSR)
        self.plan = os.path.join(self.folder.name, "plan.json")
        self.calls = os.path.join(self.folder.name, "calls.json")

    def tearDown(self):
        self.folder.cleanup()

    def run_check(self, plan):
        with open(self.plan, "w") as file:
            json.dump(plan, file)
        environment = dict(os.environ, PLAN=self.plan, CALLS=self.calls)
        result = subprocess.run([SCRIPT, "--quick", "--program", self.program, "--rows", ",".join(plan["rows"])], env=environment,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_SECONDS)
        return result.returncode, result.stdout.decode()

    def run_areas(self, plan, whole=None):
        """The check of every row (one area here: the stand-in's rows are named in no source of
        Benchmarks/), the whole run the program's own or, with whole, the given JSON output."""
        with open(self.plan, "w") as file:
            json.dump(plan, file)
        environment = dict(os.environ, PLAN=self.plan, CALLS=self.calls)
        arguments = [SCRIPT, "--areas", "--program", self.program] + (["--whole", whole] if whole else [])
        result = subprocess.run(arguments, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=RUN_SECONDS)
        return result.returncode, result.stdout.decode()

    def run_plain(self, plan, *options):
        """The check as run without a form named (or with the options given)."""
        with open(self.plan, "w") as file:
            json.dump(plan, file)
        environment = dict(os.environ, PLAN=self.plan, CALLS=self.calls)
        result = subprocess.run([SCRIPT, "--program", self.program] + list(options), env=environment, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=RUN_SECONDS)
        return result.returncode, result.stdout.decode()

    def calls_made(self):
        with open(self.calls) as file:
            return json.load(file)

    def test_rows_that_agree_pass(self):
        # Ratios within 1.5x of each other (1.2x against 1.0x) and a row that skips in both runs.
        status, output = self.run_check({"rows": {
            "Steady": steady(10.0, 10.0),
            "Drifting": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 12.0, "Peer": 10.0}},
            "AlwaysSkips": {"alone": {"skip": "needs an X server"}, "together": {"skip": "needs an X server"}},
        }})
        self.assertEqual(status, 0, output)
        self.assertIn("the 3 sampled rows give the same ratios", output)
        # Each row alone, once, after the run of all three together.
        self.assertEqual(self.calls_made(), [["AlwaysSkips", "Drifting", "Steady"], ["Steady"], ["Drifting"], ["AlwaysSkips"]])

    def test_a_ratio_that_differs_every_time_fails(self):
        # 23x alone against 252x after the others: measured three times, it differs each time.
        status, output = self.run_check({"rows": {
            "Steady": steady(10.0, 10.0),
            "RenderCameras": {"alone": {"Morix": 230.0, "Peer": 10.0}, "together": {"Morix": 2520.0, "Peer": 10.0}},
        }})
        self.assertEqual(status, 1, output)
        self.assertIn("RenderCameras: 252.00x in the whole run, 23.00x alone", output)
        self.assertNotIn("Steady:", output)
        self.assertEqual(self.calls_made().count(["RenderCameras"]), 3)

    def test_a_ratio_just_past_the_tolerance_fails(self):
        status, output = self.run_check({"rows": {
            "Steady": steady(10.0, 10.0),
            "Edge": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 6.6}},
        }})
        self.assertEqual(status, 1, output)
        self.assertIn("Edge: 1.52x in the whole run, 1.00x alone", output)

    def test_a_row_that_skips_only_in_company_fails_at_once(self):
        status, output = self.run_check({"rows": {
            "Steady": steady(10.0, 10.0),
            "Spatial": {"alone": {"Morix": 358.0, "Peer": 217.0}, "together": {"skip": "the sound system or the scene could not be made"}},
        }})
        self.assertEqual(status, 1, output)
        self.assertIn("Spatial: skips in the whole run (the sound system or the scene could not be made) and runs alone", output)
        # Not measured again: a skip does not depend on how busy the machine is.
        self.assertEqual(self.calls_made().count(["Spatial"]), 1)

    def test_a_row_that_skips_only_alone_fails(self):
        status, output = self.run_check({"rows": {
            "Steady": steady(10.0, 10.0),
            "NeedsOthers": {"alone": {"skip": "no director manager"}, "together": {"Morix": 1.0, "Peer": 1.0}},
        }})
        self.assertEqual(status, 1, output)
        self.assertIn("NeedsOthers: runs in the whole run and skips alone (no director manager)", output)

    def test_a_run_that_leaves_the_process_changed_fails(self):
        status, output = self.run_check({"rows": {"Steady": steady(10.0, 10.0), "Other": steady(5.0, 5.0)},
                                         "leaves_changed": "Steady/Morix: the main job queue: none before, 8 workers after"})
        self.assertEqual(status, 1, output)
        self.assertIn("the sampled rows run failed", output)
        self.assertIn("Steady/Morix: the main job queue: none before, 8 workers after", output)

    def test_every_row_against_its_area_passes_where_the_ratios_agree(self):
        # A family of engine rows whose peer is named otherwise has a ratio in neither run: it
        # is not a difference. 1.15x against 1.0x is inside the area check's 1.2x.
        status, output = self.run_areas({"rows": {
            "Steady": steady(10.0, 10.0),
            "Drifting": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                         "whole": {"Morix": 11.5, "Peer": 10.0}},
            "EngineOnly": {"sides": ["Morix"], "alone": {"Morix": 5.0}, "together": {"Morix": 5.0}},
        }})
        self.assertEqual(status, 0, output)
        self.assertIn("the 3 rows give the same ratios (within 1.2x)", output)
        self.assertEqual(self.calls_made(), ["whole", ["Drifting", "EngineOnly", "Steady"]])

    def test_a_row_whose_whole_run_ratio_differs_from_its_areas_fails(self):
        # 1.3x in the whole run against 1.0x in its area and alone, each time it is measured.
        status, output = self.run_areas({"rows": {
            "Steady": steady(10.0, 10.0),
            "Leaking": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                        "whole": {"Morix": 13.0, "Peer": 10.0}},
        }})
        self.assertEqual(status, 1, output)
        self.assertIn("Leaking: 1.30x in the whole run, 1.00x alone", output)
        self.assertNotIn("Steady:", output)
        self.assertEqual(self.calls_made().count(["Leaking"]), 2)

    def test_a_family_run_in_a_fresh_process_is_held_by_its_own_figures(self):
        # The allocator row skips in every run and is measured in a process of its own: its
        # figures there are compared, 2x in the whole run against 1x in its area and alone.
        plan = {"rows": {
            "Steady": steady(10.0, 10.0),
            "HeapHistory": {"fresh_process": True, "alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                            "whole": {"Morix": 20.0, "Peer": 10.0}},
        }}
        status, output = self.run_areas(plan)
        self.assertEqual(status, 1, output)
        self.assertIn("HeapHistory: 2.00x in the whole run, 1.00x alone", output)
        self.assertNotIn("skips", output)
        # Where its own figures agree (1.1x against 1.0x), it passes like any row.
        plan["rows"]["HeapHistory"]["whole"] = {"Morix": 11.0, "Peer": 10.0}
        status, output = self.run_areas(plan)
        self.assertEqual(status, 0, output)
        self.assertIn("the 2 rows give the same ratios (within 1.2x)", output)

    def test_the_whole_run_can_come_from_an_earlier_runs_output(self):
        # The given output's figures (the leaking row's 3x) are the whole run's first measure; the
        # program makes no first whole run of its own, only the two that measure the row again.
        whole = os.path.join(self.folder.name, "whole.json")
        with open(whole, "w") as file:
            json.dump({"benchmarks": [
                {"name": name, "run_name": name, "run_type": "iteration", "real_time": time, "time_unit": "us"}
                for name, time in (("Steady/Morix", 10.0), ("Steady/Peer", 10.0), ("Leaking/Morix", 30.0), ("Leaking/Peer", 10.0))]},
                file)
        leaking = dict(steady(10.0, 10.0), whole={"Morix": 30.0, "Peer": 10.0})
        status, output = self.run_areas({"rows": {"Steady": steady(10.0, 10.0), "Leaking": leaking}}, whole)
        self.assertEqual(status, 1, output)
        self.assertIn("Leaking: 3.00x in the whole run, 1.00x alone", output)
        self.assertEqual(self.calls_made(), [["Leaking", "Steady"], "whole", ["Leaking"], "whole", ["Leaking"]])
        # Where the program's own whole runs do not repeat the given 3x, the row passes.
        os.remove(self.calls)
        os.remove(self.calls + ".counts")
        status, output = self.run_areas({"rows": {"Steady": steady(10.0, 10.0), "Leaking": steady(10.0, 10.0)}}, whole)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.calls_made()[0], ["Leaking", "Steady"])

    def test_a_difference_counts_only_beyond_the_rows_own_spread(self):
        # Each case: the row's ratio in each whole run and alone (its area's run first), whether
        # the check fails, and the runs it makes after the first whole run and the area's run.
        # A figure of the whole run that the next whole run does not repeat is the machine's; so
        # is one that the row's own figures alone reach within 1.2x. A difference that repeats
        # beyond them fails, whichever way it goes.
        cases = [
            ("once", [1.5, 1.0, 1.0], [1.0, 1.0, 1.0], 0, ["whole", ["Row"]], "1.00x to 1.50x in the whole run, 1.00x alone"),
            ("alone spreads", [1.3, 1.3, 1.3], [1.0, 1.25, 1.25], 0, ["whole", ["Row"]], "1.30x in the whole run, 1.00x to 1.25x alone"),
            ("spreads late", [1.5, 1.45, 1.5], [1.0, 1.1, 1.3], 0, ["whole", ["Row"], "whole", ["Row"]],
             "1.45x to 1.50x in the whole run, 1.00x to 1.30x alone"),
            ("repeats", [1.5, 1.45, 1.55], [1.0, 1.1, 1.05], 1, ["whole", ["Row"], "whole", ["Row"]],
             "1.45x to 1.55x in the whole run, 1.00x to 1.10x alone"),
            ("faster after", [0.5, 0.55, 0.5], [1.0, 0.9, 1.0], 1, ["whole", ["Row"], "whole", ["Row"]],
             "0.50x to 0.55x in the whole run, 0.90x to 1.00x alone"),
        ]
        for name, whole_ratios, alone_ratios, failing, calls, figures in cases:
            with self.subTest(name):
                for path in (self.calls, self.calls + ".counts"):
                    if os.path.exists(path):
                        os.remove(path)
                # The area's run is the rows together; the row alone is each later figure.
                row = {"whole": [{"Morix": 10.0 * ratio, "Peer": 10.0} for ratio in whole_ratios],
                       "together": {"Morix": 10.0 * alone_ratios[0], "Peer": 10.0},
                       "alone": [{"Morix": 10.0 * ratio, "Peer": 10.0} for ratio in alone_ratios[1:]]}
                status, output = self.run_areas({"rows": {"Steady": steady(10.0, 10.0), "Row": row}})
                self.assertEqual(status, failing, output)
                self.assertIn(f"Row: {figures}", output)
                self.assertIn("1 of 2 rows beyond 1.2x at first measure", output)
                self.assertEqual(self.calls_made(), ["whole", ["Row", "Steady"]] + calls)

    def test_a_row_is_measured_again_after_the_rows_before_it_and_no_others(self):
        # The row that differs is not the last: the whole run made again ends with it. Its figure
        # after the rows before it (1.5x) repeats there, not in its area's run of all three rows.
        plan = {"rows": {
            "Steady": steady(10.0, 10.0),
            "Leaking": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                        "whole": {"Morix": 15.0, "Peer": 10.0}, "prefix": {"Morix": 15.0, "Peer": 10.0}},
            "After": steady(10.0, 10.0),
        }}
        status, output = self.run_areas(plan)
        self.assertEqual(status, 1, output)
        self.assertIn("Leaking: 1.50x in the whole run, 1.00x alone", output)
        self.assertEqual(self.calls_made(), ["whole", ["After", "Leaking", "Steady"], ["Leaking", "Steady"], ["Leaking"], ["Leaking", "Steady"],
                                             ["Leaking"]])

    def test_a_check_made_from_kept_runs_measures_only_the_rows_that_differ(self):
        # The kept runs stand for the runs of the same names: with all of them kept the check makes
        # no run and fails as it did; with the first whole run and the area's run alone kept, only
        # the differing row is measured again.
        plan = {"rows": {
            "Steady": steady(10.0, 10.0),
            "Leaking": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                        "whole": {"Morix": 15.0, "Peer": 10.0}},
        }}
        kept = os.path.join(self.folder.name, "kept")
        status, output = self.run_plain(plan, "--keep", kept)
        self.assertEqual(status, 1, output)
        self.assertEqual(sorted(name for name in os.listdir(kept) if name.endswith(".json")),
                         ["Leaking.alone1.json", "Leaking.alone2.json", "Support.area.json", "whole.again1.json", "whole.again2.json",
                          "whole.json"])
        os.remove(self.calls)
        status, output = self.run_plain(plan, "--reuse", kept)
        self.assertEqual(status, 1, output)
        self.assertIn("Leaking: 1.50x in the whole run, 1.00x alone", output)
        self.assertFalse(os.path.exists(self.calls))
        for name in os.listdir(kept):
            if not name.startswith(("whole.json", "Support.area.json")):
                os.remove(os.path.join(kept, name))
        status, output = self.run_plain(plan, "--reuse", kept)
        self.assertEqual(status, 1, output)
        self.assertIn("Leaking: 1.50x in the whole run, 1.00x alone", output)
        self.assertEqual(self.calls_made(), ["whole", ["Leaking"], "whole", ["Leaking"]])

    def test_the_self_check_passes_only_when_the_check_finds_the_probe(self):
        # Each case: the victim's figures in company when asked to leak (its whole run is the two
        # probe rows together, its own run the victim alone) and without the leak, and the
        # self-check's status. A check blind to the leak, or one failing the probe
        # rows with nothing left behind, fails the self-check.
        cases = [
            ("found", {"Morix": 90.0, "Peer": 10.0}, steady(10.0, 10.0)["together"], 0,
             "the check finds the row left depending on the row before it"),
            ("not found", {"Morix": 11.0, "Peer": 10.0}, steady(10.0, 10.0)["together"], 1,
             "the check did not find IndependenceProbeVictim depending on IndependenceProbeLeaver"),
            ("fails clean", {"Morix": 90.0, "Peer": 10.0}, {"Morix": 20.0, "Peer": 10.0}, 1,
             "the check failed the probe rows with nothing left behind"),
        ]
        for name, victim, clean, failing, message in cases:
            with self.subTest(name):
                for path in (self.calls, self.calls + ".counts"):
                    if os.path.exists(path):
                        os.remove(path)
                plan = {"rows": {
                    "IndependenceProbeLeaver": steady(10.0, 10.0),
                    "IndependenceProbeVictim": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": clean, "leaking_together": victim},
                    "Unrelated": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 50.0, "Peer": 10.0}},
                }}
                status, output = self.run_plain(plan, "--self-check")
                self.assertEqual(status, failing, output)
                self.assertIn(message, output)
                # Only the probe rows run: together, then each alone, with the leak and without.
                self.assertNotIn("Unrelated", json.dumps(self.calls_made()))
                self.assertEqual(self.calls_made()[:3], [["IndependenceProbeLeaver", "IndependenceProbeVictim"],
                                                         ["IndependenceProbeLeaver"], ["IndependenceProbeVictim"]])

    def test_without_a_form_named_every_row_is_held_to_its_area(self):
        # No row here is in a sample: the default check still finds the one that leaks, at the
        # area check's 1.2x (1.25x would pass the sample's 1.5x).
        plan = {"rows": {
            "Steady": steady(10.0, 10.0),
            "Leaking": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                        "whole": {"Morix": 12.5, "Peer": 10.0}},
        }}
        status, output = self.run_plain(plan)
        self.assertEqual(status, 1, output)
        self.assertIn("Leaking: 1.25x in the whole run, 1.00x alone", output)
        self.assertIn("1 of 2 rows differ between the whole run and their area's run", output)
        self.assertEqual(self.calls_made()[:2], ["whole", ["Leaking", "Steady"]])

    def test_a_sample_is_run_only_when_asked_for(self):
        # --rows samples the named rows against a whole run at the sample's 1.5x: the other row's
        # 3x is not looked at, the named one's 1.25x passes.
        plan = {"rows": {
            "Sampled": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                        "whole": {"Morix": 12.5, "Peer": 10.0}},
            "Unsampled": {"alone": {"Morix": 10.0, "Peer": 10.0}, "together": {"Morix": 10.0, "Peer": 10.0},
                          "whole": {"Morix": 30.0, "Peer": 10.0}},
        }}
        status, output = self.run_plain(plan, "--rows", "Sampled")
        self.assertEqual(status, 0, output)
        self.assertIn("the 1 sampled rows give the same ratios (within 1.5x)", output)
        self.assertEqual(self.calls_made(), ["whole", ["Sampled"]])
        status, output = self.run_plain(plan, "--areas", "--rows", "Sampled")
        self.assertEqual(status, 2, output)
        self.assertIn("--areas checks every row", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
