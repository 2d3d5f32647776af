#!/usr/bin/env python3
"""The include-graph check on small trees: it passes a clean one and names each fault."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent / "include-graph"


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, includes in files.items():
            path = pathlib.Path(root, "src", name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("".join(f'#include {inc}\n' if inc.startswith("<") else f'#include "{inc}"\n'
                                    for inc in includes) + "int x;\n")
        done = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


CLEAN = {
    "vcl/SysUtils.h": [],
    "vcl/WinCore.h": ["SysUtils.h"],
    "vcl/Menus.h": ["WinCore.h"],
    "vcl/StdCtrls.cpp": ["StdCtrls.h", "Menus.h"],
    "vcl/StdCtrls.h": [],
    "vcl/Forms.cpp": ["Forms.h", "Menus.h"],
    "vcl/Forms.h": ["WinCore.h"],
    "vcl/Application.h": ["Forms.h"],
    "notes/Unit2.h": ["Application.h"],
    "tray/TrayT1.cpp": ["Unit2.h", "Forms.h"],
    "mail/Submission.h": ["SysUtils.h"],
    "mail/tcpip.cpp": ["<windows.h>", "Submission.h"],
}


class IncludeGraph(unittest.TestCase):
    def test_the_tree_itself_passes(self):
        done = subprocess.run([sys.executable, str(SCRIPT)], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout)

    def test_a_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), (0, "include-graph: no loop, no arrow up\n"))

    def test_each_fault_fails_and_is_named(self):
        cases = [
            ("arrow up in vcl", {"vcl/Menus.cpp": ["Forms.h"]},
             ["src/vcl/Menus includes Forms, a layer above it", "loop: vcl/Forms -> vcl/Menus -> vcl/Forms"]),
            ("loop inside one layer", {"vcl/Menus.cpp": ["StdCtrls.h"]},
             ["loop: vcl/Menus -> vcl/StdCtrls -> vcl/Menus"]),
            ("unit in no layer", {"vcl/Gadgets.h": ["WinCore.h"]},
             ["src/vcl/Gadgets: in no layer (add it to VCL_LAYERS)"]),
            ("arrow up in notes", {"notes/NotesFileRules.cpp": ["WinFileSystem.h"], "notes/WinFileSystem.h": []},
             ["src/notes/NotesFileRules includes WinFileSystem, a layer above it"]),
            ("folder arrow up", {"vcl/WinCore.cpp": ["Unit2.h"]},
             ["src/vcl/WinCore includes src/notes/Unit2, a folder not below it"]),
            ("arrow up in mail", {"mail/Submission.cpp": ["tcpip.h"]},
             ["src/mail/Submission includes tcpip, a layer above it"]),
            ("platform header in a portable core", {"mail/Submission.cpp": ["<windows.h>"]},
             ["src/mail/Submission.cpp: the portable core includes a platform header"]),
            ("folder in no layer", {"extra/Thing.cpp": ["Forms.h"]},
             ["src/extra/Thing includes src/vcl/Forms: folder in no layer"]),
        ]
        for what, change, expected in cases:
            with self.subTest(what):
                files = dict(CLEAN)
                for name, includes in change.items():
                    files[name] = files.get(name, []) + includes
                code, out = run(files)
                self.assertEqual(code, 1, out)
                for line in expected:
                    self.assertIn(line + "\n", out)


if __name__ == "__main__":
    unittest.main()
