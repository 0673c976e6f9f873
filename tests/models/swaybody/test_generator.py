#!/usr/bin/env python3
"""Swaybody's table generator: each check of the data file on a faulty copy, the start-value
file it emits, and its command line (writing, --check, a faulty file)."""

import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

MODEL_DIR = os.path.normpath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "models",
                 "swaybody"))
GENERATOR = os.path.join(MODEL_DIR, "gen_swaybody_tables.py")
sys.path.insert(0, MODEL_DIR)
sys.dont_write_bytecode = True  # nothing written into the source tree
import gen_swaybody_tables as gen  # noqa: E402

with open(gen.DATA_FILE, encoding="utf-8") as f:
    SHIPPED = f.read()


def edited(old, new, count=1):
    assert SHIPPED.count(old) >= count, old
    return SHIPPED.replace(old, new, count)


def without_line(prefix):
    lines = SHIPPED.splitlines(keepends=True)
    kept = [line for line in lines if not line.startswith(prefix)]
    assert len(kept) == len(lines) - 1, prefix
    return "".join(kept)


class Checks(unittest.TestCase):
    def assertRefused(self, text, message):
        with self.assertRaises(gen.DataError) as caught:
            gen.generate(text)
        self.assertIn(message, str(caught.exception))

    def test_shipped_data_passes(self):
        files = gen.generate(SHIPPED)
        self.assertEqual(sorted(files), sorted(gen.OUTPUTS))

    def test_counts(self):
        last_algebraics = "- 940-947: "
        self.assertRefused(without_line(last_algebraics),
                           "algebraics: 940 entries, the model has 948")
        self.assertRefused(without_line("- 10-12: body.z_0_fixed"),
                           "boolean parameters: 10 entries, the model has 13")
        self.assertRefused(without_line("- 410-413: "), "aliases: 410 entries, the model has 414")

    def test_list_ranges(self):
        self.assertRefused(edited("- 10-19: world.y_arrowLine.extra",
                                  "- 11-19: world.y_arrowLine.extra"),
                           "range starts at 11, expected 10")
        self.assertRefused(edited("damper.phi_rel, world.x_arrowLine.extra",
                                  "world.x_arrowLine.extra"),
                           "range 0-9 holds 9 entries")

    def test_names_are_unique(self):
        self.assertRefused(edited("damper.phi_rel, world.x_arrowLine.extra",
                                  "damper.phi_rel, damper.phi_rel"),
                           "name 'damper.phi_rel' appears twice")
        self.assertRefused(edited("world.x_arrowLine.size[1] = world.lineLength",
                                  "world.lineLength = world.lineLength"),
                           "name 'world.lineLength' appears twice")

    def test_alias_targets_resolve_to_variables(self):
        self.assertRefused(edited("world.x_arrowLine.size[2] = world.lineWidth",
                                  "world.x_arrowLine.size[2] = world.x_arrowLine.size[1]"),
                           "target 'world.x_arrowLine.size[1]' is itself an alias")
        self.assertRefused(edited("world.x_arrowLine.size[2] = world.lineWidth",
                                  "world.x_arrowLine.size[2] = world.lineBreadth"),
                           "unknown target 'world.lineBreadth'")
        self.assertRefused(edited("world.axisColor_z[1] = world.axisColor_x[1]",
                                  "world.axisColor_z[1] = world.g"),
                           "target 'world.g' is a parameter")
        self.assertRefused(edited("world.x_arrowLine.size[2] = world.lineWidth",
                                  "world.x_arrowLine.size[2] = world.label1"),
                           "target 'world.label1' is a string parameter")

    def test_alias_kinds_and_signs(self):
        # One parameter target turned into an algebraic one.
        self.assertRefused(edited("world.x_arrowLine.size[2] = world.lineWidth",
                                  "world.x_arrowLine.size[2] = damper.phi_rel"),
                           "aliases: targets by kind "
                           "{'state': 13, 'algebraic': 254, 'parameter': 147}")
        self.assertRefused(edited("rev.tau = -rev.frame_b.t[3]", "rev.tau = rev.frame_b.t[3]"),
                           "aliases: 24 negated, the model has 25")

    def test_functions_and_blocks(self):
        self.assertRefused(edited("| 1 | 2546 |", "| 1 | 2547 |"),
                           "function id 2547, expected 2546")
        self.assertRefused(edited("| 26 | body.cylinder.ryvisobj[2] |", "| 26 | body.m |"),
                           "block 26 assigns 'body.m', which is not an algebraic or a derivative")
        self.assertRefused(edited("| 26 | body.cylinder.ryvisobj[2] |",
                                  "| 18 | body.cylinder.ryvisobj[2] |"),
                           "block indices overlap")

    def test_start_values(self):
        self.assertRefused(edited("world.g = 9.81", "world.gee = 9.81"),
                           "'world.gee' takes no start value")
        self.assertRefused(edited("world.g = 9.81", "world.x_arrowLine.length = 9.81"),
                           "'world.x_arrowLine.length' takes no start value")
        self.assertRefused(edited('world.label1 = "x"', "world.label1 = x"),
                           "'x' is not a value of a string parameter")
        self.assertRefused(edited("body.useQuaternions = true", "body.useQuaternions = 1"),
                           "'1' is not a value of a boolean parameter")
        self.assertRefused(edited("world.x_label.n = 2", "world.x_label.n = 2.5"),
                           "'2.5' is not a value of a integer parameter")
        self.assertRefused(edited("body.r_CM = {0.5, 0, 0}", "body.r_CM = {0.5, 0, 0, 0}"),
                           "'body.r_CM[4]' takes no start value")

    def test_declarations_name_members(self):
        self.assertRefused(edited("body.m | Mass", "body.mass | Mass"),
                           "no variable is declared as 'body.mass'")


class StartValueFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = ET.fromstring(gen.generate(SHIPPED)["Swaybody_init.xml"])
        cls.variables = cls.root.find("ModelVariables").findall("ScalarVariable")

    def by_name(self, name):
        return next(v for v in self.variables if v.get("name") == name)

    def test_identity_counts_and_experiment(self):
        md = self.root.attrib
        self.assertEqual(md["guid"], "{350d9f14-f066-4ff5-8f2f-324a7a580975}")
        expected = {"numberOfContinuousStates": "2", "numberOfRealAlgebraicVariables": "948",
                    "numberOfRealParameters": "101", "numberOfIntegerParameters": "12",
                    "numberOfIntegerAlgebraicVariables": "27", "numberOfBooleanParameters": "13",
                    "numberOfBooleanAlgebraicVariables": "0", "numberOfStringParameters": "20",
                    "numberOfStringAlgebraicVariables": "0"}
        for key, value in expected.items():
            self.assertEqual(md[key], value, key)
        self.assertEqual(self.root.find("DefaultExperiment").attrib,
                         {"startTime": "0", "stopTime": "5", "stepSize": "0.01",
                          "tolerance": "1e-6", "solver": "dassl", "outputFormat": "mat",
                          "variableFilter": ".*"})

    def test_every_variable_once_with_its_class_and_identity(self):
        counts = {}
        for v in self.variables:
            counts[v.get("classType")] = counts.get(v.get("classType"), 0) + 1
        self.assertEqual(counts, {"rSta": 2, "rDer": 2, "rAlg": 948, "rPar": 101, "iAlg": 27,
                                  "iPar": 12, "bPar": 13, "sPar": 20, "rAli": 414, "iAli": 6})
        refs = sorted(int(v.get("valueReference")) for v in self.variables)
        self.assertEqual(refs, list(range(1000, 2545)))
        alg = self.by_name("rev.frame_b.f[2]")
        self.assertEqual((alg.get("classType"), alg.get("classIndex")), ("rAlg", "77"))

    def test_start_values(self):
        def start(name):
            return self.by_name(name)[0].get("start")
        cases = {"world.g": "9.81", "world.n[2]": "-1", "body.r_CM[1]": "0.5",
                 "body.R_start.T[2,2]": "1", "body.R_start.T[2,3]": "0",
                 "body.sphereColor[2]": "128", "rev.cylinderColor[1]": "255",
                 "world.enableAnimation": "true", "body.angles_fixed": "false",
                 "body.sphere.shapeType": "sphere", "world.x_arrowHead.shapeType": "cone",
                 "damper.phi_nominal": "1e-4", "rev.stateSelect": "4",
                 "world.x_arrowLine.extra": "0.0", "world.ndim2": "1", "body.Q_start[4]": "1"}
        for name, value in cases.items():
            self.assertEqual(start(name), value, name)
        self.assertEqual(self.by_name("rev.phi")[0].get("fixed"), "true")
        self.assertEqual(self.by_name("damper.phi_rel")[0].get("fixed"), "false")

    def test_aliases_name_their_targets(self):
        negated = self.by_name("body.frame_a.f[1]")
        self.assertEqual((negated.get("alias"), negated.get("aliasVariable")),
                         ("negatedAlias", "rev.frame_b.f[1]"))
        plain = self.by_name("world.z_label.color[3]")
        self.assertEqual((plain.get("alias"), plain.get("aliasVariable"), plain.get("classType")),
                         ("alias", "world.axisColor_x[3]", "iAli"))


class CommandLine(unittest.TestCase):
    def run_generator(self, *args):
        return subprocess.run([sys.executable, GENERATOR, *args], capture_output=True, text=True,
                              timeout=120)

    def test_writes_what_is_committed(self):
        with tempfile.TemporaryDirectory() as out:
            result = self.run_generator("--out-dir", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            for name in gen.OUTPUTS:
                with open(os.path.join(out, name), encoding="utf-8") as written, \
                        open(os.path.join(MODEL_DIR, name), encoding="utf-8") as committed:
                    self.assertEqual(written.read(), committed.read(), name)

    def test_check_reports_files_the_data_file_no_longer_gives(self):
        self.assertEqual(self.run_generator("--check").returncode, 0)
        with tempfile.TemporaryDirectory() as out:
            data = os.path.join(out, "changed.txt")
            with open(data, "w", encoding="utf-8") as f:
                f.write(edited("world.g = 9.81", "world.g = 9.80"))
            result = self.run_generator("--data", data, "--check")
            self.assertEqual(result.returncode, 1)
            self.assertIn("Swaybody_init.xml differs", result.stderr)
            self.assertNotIn("Swaybody_tables.cpp differs", result.stderr)

    def test_faulty_data_file_fails_with_its_message(self):
        with tempfile.TemporaryDirectory() as out:
            data = os.path.join(out, "faulty.txt")
            with open(data, "w", encoding="utf-8") as f:
                f.write(edited("rev.tau = -rev.frame_b.t[3]", "rev.tau = rev.frame_b.t[3]"))
            result = self.run_generator("--data", data, "--out-dir", out)
            self.assertEqual(result.returncode, 1)
            self.assertIn("aliases: 24 negated, the model has 25", result.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["faulty.txt"])


if __name__ == "__main__":
    unittest.main()
