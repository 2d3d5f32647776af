#!/usr/bin/env python3
"""test-counts on a small ctest result: the counts, each skip with its reason, and the
verdict on skips the list does not allow."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent / "test-counts"

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="t" tests="4">
  <testcase name="vcl_tests" status="run"><system-out>[ RUN ] A.B
scrivlo-test counts: 12 ran, 0 skipped
</system-out></testcase>
  <testcase name="notes_tests" status="run"><system-out>scrivlo-test skipped Disk.Full: no small file system (root mounts one)
scrivlo-test skipped Zone.East: not run in the zone
scrivlo-test counts: 30 ran, 2 skipped
</system-out></testcase>
  <testcase name="fuzz_lines" status="run"><system-out>Done 100 runs</system-out></testcase>
  <testcase name="graph" status="run"><system-out>...
Ran 3 tests in 0.5s

OK
</system-out></testcase>
  <testcase name="mail_e2e" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/><system-out>starting
no SMTP server on port 25: the test cannot run here
</system-out></testcase>
</testsuite>
"""


def run(expected):
    with tempfile.TemporaryDirectory() as d:
        junit = pathlib.Path(d, "junit.xml")
        junit.write_text(JUNIT)
        skips = pathlib.Path(d, "expected-skips")
        skips.write_text(expected)
        done = subprocess.run([sys.executable, str(SCRIPT), str(junit), str(skips)],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


class TestCounts(unittest.TestCase):
    def test_counts_and_reasons_of_every_program(self):
        code, out = run("")
        self.assertIn("5 ctest tests; test cases: 47 ran, 3 skipped\n", out)
        self.assertIn("  skipped Disk.Full: no small file system (root mounts one) [NOT EXPECTED]\n", out)
        self.assertIn("  skipped mail_e2e: no SMTP server on port 25: the test cannot run here [NOT EXPECTED]\n", out)
        self.assertEqual(code, 1)

    def test_listed_skips_pass_only_where_their_condition_holds(self):
        listed = "# a comment\nDisk.*  not-root  root mounts it\nZone.East not-root tz\nmail_e2e not-root port 25\n"
        code, out = run(listed)
        if os.geteuid() == 0:
            self.assertEqual(code, 1, out)
            self.assertIn("test-counts: 3 skip(s) not expected here", out)
        else:
            self.assertEqual(code, 0, out)
            self.assertIn("[expected (not-root)]", out)

    def test_an_unknown_condition_is_refused(self):
        code, out = run("Disk.Full sometimes why\n")
        self.assertNotEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
