#!/usr/bin/env python3
"""Tests for check_includes.py, over small trees written to a temporary folder.

Run from the tools folder:  python3 -m unittest test_check_includes
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_includes  # noqa: E402


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(text)


class CheckIncludesTest(unittest.TestCase):

    CASES = [
        (
            "a page including the window that includes the page",
            {
                "gui/window.h": "#pragma once\n",
                "gui/window.cpp": '#include "gui/window.h"\n#include "gui/pages/home.h"\n',
                "gui/pages/home.h": "#pragma once\n",
                "gui/pages/home.cpp": '#include "gui/pages/home.h"\n#include "gui/window.h"\n',
            },
            ["include cycle between gui/pages/home, gui/window"],
        ),
        (
            "a cycle of three units through headers and sources",
            {
                "a.h": '#include "b.h"\n',
                "b.h": "",
                "b.cpp": '#include "c.h"\n',
                "c.h": "",
                "c.cpp": '#include "a.h"\n',
                "d.h": '#include "a.h"\n',
            },
            ["include cycle between a, b, c"],
        ),
        (
            "a header included beside its file, then from the root",
            {
                "x/one.h": '#include "two.h"\n',
                "x/two.h": '#include "x/one.h"\n',
            },
            ["include cycle between x/one, x/two"],
        ),
        (
            "a downward chain and a file with its own header",
            {
                "gui/window.cpp": '#include "gui/window.h"\n#include "gui/pages/home.h"\n',
                "gui/window.h": '#include "sim/core.h"\n',
                "gui/pages/home.cpp": '#include "gui/pages/home.h"\n',
                "gui/pages/home.h": '#include "sim/core.h"\n#include <QWidget>\n',
                "sim/core.h": '#include "utils/text.h"\n#include <vector>\n',
                "utils/text.h": "",
            },
            [],
        ),
        (
            "the core including toolkit headers or the desktop side",
            {
                "sim/a.cpp": "#include <QString>\n#include <string>\n",
                "utils/b.h": "#include <QtCore/qglobal.h>\n",
                "dataClasses/c.h": "#include <qcustomplot.h>\n",
                "sim/d.h": '#include "charts/chart.h"\n',
                "charts/chart.h": "#include <QWidget>\n",
            },
            [
                "sim/a.cpp: <QString> is a toolkit header",
                "utils/b.h: <QtCore/qglobal.h> is a toolkit header",
                "dataClasses/c.h: <qcustomplot.h> is a toolkit header",
                'sim/d.h: "charts/chart.h" is outside the core',
            ],
        ),
        (
            "the charts or the command line including the desktop program, a page a result window",
            {
                "charts/plot.cpp": '#include "gui/window.h"\n#include "sim/core.h"\n',
                "cli/main.cpp": '#include "gui/pages/home.h"\n#include "charts/plot.h"\n',
                "gui/pages/home.cpp": '#include "gui/windows/ledger.h"\n#include "gui/widgets/field.h"\n',
                "gui/pages/notes.cpp": '#include "gui/successMap/map.h"\n',
                "gui/window.cpp": '#include "gui/windows/ledger.h"\n',
                "gui/window.h": "",
                "gui/pages/home.h": "",
                "gui/windows/ledger.h": "",
                "gui/successMap/map.h": "",
                "gui/widgets/field.h": "",
                "charts/plot.h": "",
                "sim/core.h": "",
            },
            [
                'charts/plot.cpp: "gui/window.h": the charts draw without the desktop program',
                'cli/main.cpp: "gui/pages/home.h": the command line runs without the desktop program',
                'gui/pages/home.cpp: "gui/windows/ledger.h": a page includes no result window',
                'gui/pages/notes.cpp: "gui/successMap/map.h": a page includes no result window',
            ],
        ),
    ]

    def test_cases(self):
        for name, files, expected_starts in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                problems = check_includes.check(root)
                self.assertEqual(
                    sorted(problem.split(":\n")[0] for problem in problems),
                    sorted(expected_starts),
                    "\n".join(problems),
                )

    def test_a_cycle_names_the_lines_that_close_it(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, self.CASES[0][1])
            (problem,) = check_includes.check(root)
            self.assertIn("gui/pages/home.cpp includes gui/window.h", problem)
            self.assertIn("gui/window.cpp includes gui/pages/home.h", problem)

    def test_the_exit_status_tells_a_clean_tree_from_a_broken_one(self):
        for files, status in ((self.CASES[3][1], 0), (self.CASES[1][1], 1)):
            with tempfile.TemporaryDirectory() as root:
                write_tree(root, files)
                with open(os.devnull, "w", encoding="utf-8") as quiet:
                    saved, sys.stdout = sys.stdout, quiet
                    try:
                        self.assertEqual(check_includes.main(["check_includes.py", root]), status)
                    finally:
                        sys.stdout = saved


if __name__ == "__main__":
    unittest.main()
