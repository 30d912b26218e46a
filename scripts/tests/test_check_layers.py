#!/usr/bin/env python3
"""Tests of scripts/check-layers.py on the fixture trees in layers/ and on
copies of the real areas with a planted fault."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers.py")
FIXTURES = os.path.join(HERE, "layers")


def run(*args):
    p = subprocess.run(
        [sys.executable, SCRIPT, *args], capture_output=True, text=True, check=False
    )
    return p.returncode, p.stdout.splitlines(), p.stderr


class CheckLayersTest(unittest.TestCase):
    def test_upward_includes_are_listed_with_file_and_line(self):
        rc, out, _ = run("--root", os.path.join(FIXTURES, "upward"), "ModelGen", "qblib2")
        self.assertEqual(rc, 1)
        self.assertEqual(
            out,
            [
                "ModelGen/Extra/: folder not placed in the layers table of ModelGen/README.md",
                "ModelGen/Passes/Pass.cpp:2: includes CodeGen/Driver/Main.h: "
                "area ModelGen may not use CodeGen",
                "ModelGen/Reader/Node.h:6: includes ModelGen/Blocks/Block.h: "
                "layer Reader may not use Blocks (see ModelGen/README.md)",
                "ModelGen/Reader/Node.h:8: includes ModelGen/Passes/Pass.h: "
                "layer Reader may not use Passes (see ModelGen/README.md)",
                "qblib2/Types/QBString.h:2: includes Shared/GCDDouble.h: "
                "area qblib2 may not use Shared",
                "layering: 5 fault(s) in ModelGen, qblib2",
            ],
        )

    def test_a_table_with_a_cycle_fails_at_its_row(self):
        rc, out, _ = run("--root", os.path.join(FIXTURES, "cycle"), "ModelGen")
        self.assertEqual(rc, 1)
        self.assertEqual(
            out,
            [
                "ModelGen/README.md:7: layer Reader may use Blocks, which is not listed "
                "above it (the table runs bottom-up)",
                "layering: 1 fault(s) in ModelGen",
            ],
        )

    def test_unknown_area_is_a_usage_error(self):
        rc, out, err = run("--root", FIXTURES, "Nowhere")
        self.assertEqual(rc, 2)
        self.assertIn("unknown area 'Nowhere'", err)


class RealTreeCopyTest(unittest.TestCase):
    """The real tables against a planted fault."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="check-layers-")
        keep = shutil.ignore_patterns("lit", "fuzz", "*.txt")
        for area in ("CodeGen", "ModelGen", "qblib2"):
            shutil.copytree(os.path.join(ROOT, area), os.path.join(self.tmp, area), ignore=keep)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def check(self, *areas):
        return run("--root", self.tmp, *areas)

    def test_the_copy_is_clean(self):
        rc, out, _ = self.check("CodeGen", "ModelGen", "qblib2")
        self.assertEqual(rc, 0, out)
        self.assertEqual(len(out), 1)
        self.assertRegex(
            out[0], r"^layering: CodeGen, ModelGen, qblib2 clean \(\d+ files, \d+ includes\)$"
        )

    def plant(self, rel, include):
        path = os.path.join(self.tmp, rel)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        lines.insert(1, f'#include "{include}"')
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        return 2

    def test_an_upward_include_names_file_and_line(self):
        cases = [
            ("ModelGen/Reader/MdlTreeNode.h", "ModelGen/Passes/PassOutput.h", "Reader", "Passes"),
            ("ModelGen/Reader/MdlTreeBlock.cpp", "ModelGen/Blocks/BlockFactory.h", "Reader",
             "Blocks"),
            ("qblib2/Types/QBString.h", "qblib2/Misc/OS.h", "Types", "Misc"),
            ("CodeGen/IR/MatrixAST.cpp", "CodeGen/Analysis/PassBuildCFG.h", "IR", "Analysis"),
            ("CodeGen/IR/MatrixASTExp.h", "CodeGen/Ops/Op.h", "IR", "Ops"),
            ("CodeGen/Basic/Error.cpp", "CodeGen/Report/Report.h", "Basic", "Report"),
            ("CodeGen/Report/Report.h", "CodeGen/COutput/PassCOutput.h", "Report", "COutput"),
        ]
        for rel, include, layer, other in cases:
            with self.subTest(rel=rel):
                path = os.path.join(self.tmp, rel)
                shutil.copyfile(path, path + ".orig")
                line = self.plant(rel, include)
                area = rel.split("/")[0]
                rc, out, _ = self.check(area)
                os.replace(path + ".orig", path)
                self.assertEqual(rc, 1)
                self.assertEqual(
                    out,
                    [
                        f"{rel}:{line}: includes {include}: layer {layer} may not use {other} "
                        f"(see {area}/README.md)",
                        f"layering: 1 fault(s) in {area}",
                    ],
                )

    def test_a_new_folder_must_be_placed(self):
        os.mkdir(os.path.join(self.tmp, "ModelGen", "Writer"))
        with open(os.path.join(self.tmp, "ModelGen", "Writer", "W.cpp"), "w") as f:
            f.write('#include "ModelGen/Reader/MdlError.h"\n')
        rc, out, _ = self.check("ModelGen")
        self.assertEqual(rc, 1)
        self.assertEqual(
            out[0], "ModelGen/Writer/: folder not placed in the layers table of ModelGen/README.md"
        )

    def test_a_readme_without_the_section_fails(self):
        with open(os.path.join(self.tmp, "qblib2", "README.md"), "w") as f:
            f.write("# qblib2\n\nNo table.\n")
        rc, out, _ = self.check("qblib2")
        self.assertEqual(rc, 1)
        self.assertEqual(out[0], 'qblib2/README.md: no "## Layers" section')

    def test_tests_and_area_files_may_use_every_layer(self):
        for rel in ("ModelGen/tests/test_Values.cpp", "ModelGen/main.cpp"):
            self.plant(rel, "ModelGen/Passes/PassOutput.h")
        rc, out, _ = self.check("ModelGen")
        self.assertEqual(rc, 0, out)


if __name__ == "__main__":
    unittest.main()
