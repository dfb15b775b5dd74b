#!/usr/bin/env python3
"""Checks the include structure of the source tree.

    python3 tools/check_includes.py [SOURCE_ROOT]     (default: src beside this folder)

Two rules, each printed with the files that break it; the exit status is 1 when one is broken:

1. No include cycle between units. A unit is a header and its source file (same folder, same
   name): the main window's header and its source are one unit, and a page that includes the main
   window's header while the main window includes the page's header closes a cycle. A file
   including its own unit's header is not a cycle.
2. The core folders (sim, utils, dataClasses) include no toolkit or chart header, and no header
   from outside the core: the core builds and runs without the desktop toolkit.
3. The layers above the core keep their direction: the charts and the command line include nothing
   of the desktop program (gui), and the editor pages include no result window (gui/windows,
   gui/successMap): a page edits the plan, the main window opens what shows results.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
CORE_FOLDERS = ("sim", "utils", "dataClasses")

QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
# Qt's class headers (<QWidget>), its module paths (<QtCore/qstring.h>) and lower-case headers of
# the toolkit and the chart library (<qcustomplot.h>, <qglobal.h>).
# (folder whose files are checked, folder they may not include from, why).
LAYER_RULES = (
    ("charts/", "gui/", "the charts draw without the desktop program"),
    ("cli/", "gui/", "the command line runs without the desktop program"),
    ("gui/pages/", "gui/windows/", "a page includes no result window"),
    ("gui/pages/", "gui/successMap/", "a page includes no result window"),
)
TOOLKIT_HEADER = re.compile(r"^(Q[A-Za-z0-9_]*|Qt[A-Za-z]*/.*|q[a-z0-9_]*\.h)$")


def source_files(root):
    """Paths of the source files below root, relative to it, with '/' separators."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.relpath(os.path.join(folder, name), root)
                found.append(path.replace(os.sep, "/"))
    return sorted(found)


def unit_of(path):
    return os.path.splitext(path)[0]


def includes_of(root, path):
    """(quoted includes resolved to files below root, angled includes) of one file."""
    quoted, angled = [], []
    folder = os.path.dirname(path)
    with open(os.path.join(root, path), encoding="utf-8") as handle:
        for line in handle:
            match = QUOTED_INCLUDE.match(line)
            if match:
                name = match.group(1)
                # As the compiler looks: beside the including file, then from the source root.
                for candidate in (os.path.normpath(os.path.join(folder, name)), name):
                    candidate = candidate.replace(os.sep, "/")
                    if os.path.isfile(os.path.join(root, candidate)):
                        quoted.append(candidate)
                        break
                continue
            match = ANGLED_INCLUDE.match(line)
            if match:
                angled.append(match.group(1))
    return quoted, angled


def unit_graph(root, files):
    """{unit: {unit it includes: [(including file, included file)]}} without self edges."""
    graph = {}
    for path in files:
        edges = graph.setdefault(unit_of(path), {})
        for included in includes_of(root, path)[0]:
            if unit_of(included) != unit_of(path):
                edges.setdefault(unit_of(included), []).append((path, included))
    return graph


def include_cycles(graph):
    """The strongly connected groups of more than one unit, each sorted (Tarjan's algorithm)."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(start):
        # An explicit stack of (unit, iterator over its successors) instead of recursion.
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        work = [(start, iter(graph.get(start, {})))]
        while work:
            unit, successors = work[-1]
            advanced = False
            for successor in successors:
                if successor not in index:
                    index[successor] = low[successor] = len(index)
                    stack.append(successor)
                    on_stack.add(successor)
                    work.append((successor, iter(graph.get(successor, {}))))
                    advanced = True
                    break
                if successor in on_stack:
                    low[unit] = min(low[unit], index[successor])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[unit])
            if low[unit] == index[unit]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == unit:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return sorted(groups)


def core_violations(root, files):
    """Lines 'file: <header>' for every include of a core file that leaves the core."""
    problems = []
    for path in files:
        if path.split("/")[0] not in CORE_FOLDERS:
            continue
        quoted, angled = includes_of(root, path)
        for header in angled:
            if TOOLKIT_HEADER.match(header):
                problems.append(f"{path}: <{header}> is a toolkit header")
        for included in quoted:
            if included.split("/")[0] not in CORE_FOLDERS:
                problems.append(f'{path}: "{included}" is outside the core')
    return problems


def layer_violations(root, files):
    """Lines 'file: "header" reason' for every include that a layer rule forbids."""
    problems = []
    for path in files:
        rules = [(below, why) for folder, below, why in LAYER_RULES if path.startswith(folder)]
        if not rules:
            continue
        for included in includes_of(root, path)[0]:
            problems.extend(
                f'{path}: "{included}": {why}' for below, why in rules if included.startswith(below)
            )
    return problems


def check(root):
    """The problems found below root, one text per problem."""
    files = source_files(root)
    graph = unit_graph(root, files)
    problems = []
    for group in include_cycles(graph):
        members = set(group)
        lines = [
            f"    {including} includes {included}"
            for unit in group
            for target, pairs in sorted(graph[unit].items())
            if target in members
            for including, included in pairs
        ]
        problems.append("include cycle between " + ", ".join(group) + ":\n" + "\n".join(lines))
    problems.extend(core_violations(root, files))
    problems.extend(layer_violations(root, files))
    return problems


def main(argv):
    default_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "src")
    root = argv[1] if len(argv) > 1 else default_root
    if not os.path.isdir(root):
        print(f"no such folder: {root}", file=sys.stderr)
        return 2
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
