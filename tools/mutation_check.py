#!/usr/bin/env python3
"""Checks that the core tests catch the faults the year loop and the pipeline can have.

Each mutant below is one small change to the source: a file, a snippet of its text exactly as it
stands, the text that replaces it, and the fault it stands for. The script copies the tracked
files into a scratch tree, builds the core library and its test executable there once, then for
each mutant applies the change, rebuilds (only the changed unit recompiles), runs the core tests
and puts the file back. A mutant the tests fail on is KILLED; one they pass is SURVIVED. The exit
status is 1 when a mutant survives, does not build, or its snippet is no longer in the source
(the source changed under the list, so the list must follow), and 0 when every mutant is killed.
A mutant must build without warnings, as the scratch build treats them as errors like CI does.

    tools/mutation_check.py                  every mutant
    tools/mutation_check.py --rotate 3       three mutants, a different three each day
    tools/mutation_check.py --only 1,4       mutants 1 and 4 (as numbered by --list)
    tools/mutation_check.py --list           the numbered list, nothing built

The scratch tree (default build/mutation) and its build folder are kept between runs, so a
second run rebuilds only what changed; with ccache the first build reuses the objects of any
other build of the same sources.
"""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
CORE_TESTS = "pelmora_core_tests"
TEST_TIMEOUT_SECONDS = 900


@dataclass(frozen=True)
class Mutant:
    path: str
    original: str
    replacement: str
    fault: str


LOOP = "src/sim/loop/run_sim_core.cpp"
STEP = "src/sim/loop/householdYearStep.cpp"
COLLECTOR = "src/sim/loop/resultCollector.cpp"
PIPELINE = "src/sim/runs/simulation.cpp"
RULES = "src/sim/engines/withdrawalRules.cpp"

MUTANTS = [
    Mutant(STEP,
           "const double ordinary = income.total - qd + year.pre_tax_withdrawal + year.roth_401k;",
           "const double ordinary = income.total + year.pre_tax_withdrawal + year.roth_401k;",
           "qualified dividends taxed twice: left in the ordinary income"),
    Mutant(STEP,
           "pre_tax_withdrawal = withdrawal.pre_tax;",
           "pre_tax_withdrawal = 0.0;",
           "pre-tax retirement withdrawals left out of taxable income"),
    Mutant(STEP,
           "taxEngine::prepare_tax_year_cache(y, *filing.run, *filing.path)",
           "taxEngine::prepare_tax_year_cache(0, *filing.run, *filing.path)",
           "tax brackets never inflated: year 0's tables in every year"),
    Mutant(STEP,
           "const std::size_t run_path = plan_.first_path + path.s;",
           "const std::size_t run_path = plan_.first_path;",
           "every historical path inflates with the first window's inflation"),
    Mutant(STEP,
           "plan_.historical ? *path_._inflation_factors : plan_.discount",
           "plan_.discount",
           "real terms of every historical path left undivided by its window's price levels"),
    Mutant(LOOP,
           "runSimCore::_find_first_withdrawal_year(sim_config, husband, wife, n);",
           "std::optional<int>{};",
           "the downturn never anchored on the first withdrawal year"),
    Mutant(STEP,
           "if (sim_.rebalance_every_year) {",
           "if (false) {",
           "yearly rebalancing removed"),
    Mutant(STEP,
           "portfolioEngine::rebalance(*port, run_);",
           "if (port == held_[0]) { portfolioEngine::rebalance(*port, run_); }",
           "the second person's holdings never rebalanced"),
    Mutant(STEP,
           "year.ordinary + emergency, year.qd,",
           "year.ordinary, year.qd,",
           "an emergency pre-tax draw never taxed"),
    Mutant(STEP,
           "path_._ret_withdraw_base_dollars.reset();",
           "",
           "the withdrawal base not reset between paths"),
    Mutant(PIPELINE,
           "constexpr int kShortfallPaths = 1000;",
           "constexpr int kShortfallPaths = 3;",
           "the separate shortfall run cut from 1000 paths to 3"),
    Mutant(PIPELINE,
           'shortfall_config.subplot_mode = "monte_carlo";',
           'shortfall_config.subplot_mode = "fill";',
           "the separate shortfall run left a single-path run"),
    Mutant("src/sim/runs/runModes.cpp",
           "capped->num_sims = MAX_PORTFOLIO_SIMULATIONS;",
           "",
           "the 100,000-path cap not applied"),
    Mutant(PIPELINE,
           "        paths = 1;",
           "",
           "a single-path chart style simulating every requested path"),
    Mutant(STEP,
           "(year.baseline.total_tax - conversion_tax) - year.expense -",
           "(0.0 * conversion_tax) - year.expense -",
           "the year's tax never paid out of the net cash"),
    Mutant(STEP,
           "income.total += year.investment.household_total;",
           "",
           "investment income left out of the income total"),
    Mutant(STEP,
           "incomeEngine::apply_employee_401k_to_income(year.income, employee, p);",
           "",
           "the employee's 401(k) share left in taxable wages"),
    Mutant(STEP,
           "year.draws += withdrawalEngine::withdraw_rmds(ports_[p], year.rmds[p]);",
           "",
           "RMDs of an expense-mode year counted as income but never taken"),
    Mutant(COLLECTOR,
           "r.gross_income[col] = income.total + figures.ira_401k + figures.emergency_pre_tax_used;",
           "r.gross_income[col] = income.total + figures.ira_401k;",
           "gross income without the emergency pre-tax draw"),
    Mutant(LOOP,
           "plan.discount[t] = std::pow(1.0 + sim_config.inflation_rate, static_cast<double>(t));",
           "plan.discount[t] = std::pow(1.0 + sim_config.inflation_rate, static_cast<double>(t + 1));",
           "real terms divided by one year too much inflation"),
    Mutant(LOOP,
           "sim_config.use_fund_expenses ? sim_config.fund_expense : 0.0",
           "0.0",
           "fund expenses never charged"),
    Mutant(PIPELINE,
           "plot.median_without_taxes = overlay_line(false, fees_on);",
           "plot.median_without_taxes = overlay_line(true, fees_on);",
           "the overlay line without taxes computed with taxes"),
    Mutant("src/sim/engines/taxEngine.cpp",
           "if (path._inflation_factors == factors && path._tax_year_cache &&",
           "if (path._tax_year_cache &&",
           "one path's inflated tax tables kept for a path with other inflation"),
    Mutant(RULES,
           "    return in.path._ret_withdraw_base_dollars.value_or(0.0) *\n"
           "           (withdrawal_inflation_factor(in.sim_config, in.run, in.path, in.year) /\n"
           "            in.path._ret_withdraw_base_price_level);",
           "    return percentage(in);",
           "the inflation-following percentage withdrawal read as a plain percentage"),
    Mutant(RULES,
           "years_left > 15)",
           "years_left > 0)",
           "the guardrail cut made in the last 15 years of the horizon too"),
    Mutant(RULES,
           "std::max(amount, first_real * sim_config.floor_pct / 100.0)",
           "amount",
           "the floor of the floor-and-ceiling rule never binding"),
    Mutant(RULES,
           "std::max(amount, *state.last_withdrawal * sim_config.rule95_pct / 100.0)",
           "amount",
           "the 95 % rule never holding last year's spending"),
    Mutant("src/sim/loop/runPreparation.cpp",
           "run._post_tax_bond_interest_yield = std::max(0.0, sim_config.post_tax_bond_interest_yield);",
           "run._post_tax_bond_interest_yield = sim_config.post_tax_bond_interest_yield;",
           "a negative bond yield paid out instead of counting as 0"),
    Mutant(STEP,
           "constant_inflation_ready_ = !plan_.historical;",
           "constant_inflation_ready_ = true;",
           "every historical window keeps the first window's inflation factor lists"),
    Mutant(STEP,
           "year.spendable_income = income.total;",
           "year.spendable_income = income.total + year.investment.household_total;",
           "interest and dividends counted twice: spent or saved on top of the total return"),
    Mutant(STEP,
           "if (net_cash < 0.0) {",
           "if (net_cash < 0.0 && year.expense_mode) {",
           "a withdrawal year's tax beyond the money spent left unpaid"),
    Mutant(STEP,
           "if (gross > emergency) {",
           "if (false) {",
           "the extra tax of the emergency pre-tax draw left unpaid"),
    Mutant(STEP,
           "(year.baseline.total_tax - conversion_tax) - year.expense -",
           "(sim_.calculate_income_taxes ? year.baseline.total_tax - conversion_tax : 0.0) -\n"
           "                            year.expense -",
           "state tax not paid when the federal tax is off"),
    Mutant(RULES,
           "    return in.liquid * in.sim_config.retirement_withdraw_pct / 100.0;",
           "    return fixed_dollars(in);",
           "\"Percentage\" fixed in dollars at its first withdrawal year"),
    Mutant("src/sim/engines/withdrawalEngine.cpp",
           "path._ret_withdraw_base_price_level =\n"
           "            withdrawal_inflation_factor(sim_config, run, path, year);",
           "path._ret_withdraw_base_price_level = 1.0;",
           "\"Percentage + Inflation\" inflating its first year's amount from year 0"),
]


def fail(message):
    print(f"mutation check: {message}", file=sys.stderr)
    sys.exit(1)


def check_snippets(mutants):
    """Every snippet must occur exactly once, or the list no longer describes the source."""
    stale = []
    for number, m in mutants:
        text = (REPO / m.path).read_text()
        count = text.count(m.original)
        if count != 1:
            stale.append(f"  mutant {number} ({m.fault}): snippet found {count} times in {m.path}:"
                         f"\n    {m.original!r}")
    if stale:
        fail("the source no longer matches the mutant list:\n" + "\n".join(stale))


def tracked_files():
    # Files not yet added count too, so that a new test is built in the scratch tree as well.
    listing = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             cwd=REPO, check=True, capture_output=True).stdout.decode()
    return [name for name in listing.split("\0") if name]


def sync_tree(tree):
    """Copies the tracked files into the scratch tree, leaving unchanged files untouched so that
    their timestamps, and with them the build, stay as they are."""
    names = tracked_files()
    for name in names:
        source = REPO / name
        target = tree / name
        if not source.is_file():
            continue
        data = source.read_bytes()
        if target.is_file() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        shutil.copymode(source, target)
    keep = set(names)
    for folder in ("src", "tests", "cmake", "dataFiles"):
        for path in (tree / folder).rglob("*"):
            if path.is_file() and str(path.relative_to(tree)) not in keep:
                path.unlink()


def run(command, cwd, timeout=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def configure(tree, build):
    if (build / "build.ninja").is_file():
        return
    command = ["cmake", "-S", str(tree), "-B", str(build), "-G", "Ninja",
               "-DCMAKE_BUILD_TYPE=Release", "-DPELMORA_WARNINGS_AS_ERRORS=ON",
               "-DPELMORA_BUILD_GUI=OFF", "-DPELMORA_BUILD_BENCH=OFF",
               # The ci build's core objects, so that ccache hands them over.
               "-DPELMORA_LINK_TIME_OPTIMIZATION=ON"]
    if shutil.which("ccache"):
        command.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    result = run(command, tree)
    if result.returncode != 0:
        fail("configuring the scratch build failed:\n" + result.stdout + result.stderr)


def build_tests(build, jobs):
    return run(["cmake", "--build", str(build), "--target", CORE_TESTS, "-j", str(jobs)], build)


def run_tests(build):
    """True when every core test passes. Stops at the first failing test."""
    binary = build / "bin" / CORE_TESTS
    try:
        result = run([str(binary), "--gtest_fail_fast", "--gtest_brief=1"], build,
                     timeout=TEST_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return False, "timed out"
    if result.returncode == 0:
        return True, ""
    failed = [line.split("]", 1)[1].strip() for line in result.stdout.splitlines()
              if line.startswith("[  FAILED  ]") and "." in line]
    return False, failed[0] if failed else f"exit status {result.returncode}"


def choose(args):
    numbered = list(enumerate(MUTANTS, start=1))
    if args.only:
        wanted = {int(n) for n in args.only.split(",")}
        unknown = wanted - {n for n, _ in numbered}
        if unknown:
            fail(f"no mutant numbered {sorted(unknown)}")
        return [(n, m) for n, m in numbered if n in wanted]
    if args.rotate:
        k = min(args.rotate, len(numbered))
        start = (datetime.date.today().toordinal() * k) % len(numbered)
        return [numbered[(start + i) % len(numbered)] for i in range(k)]
    return numbered


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scratch", type=Path, default=REPO / "build" / "mutation",
                        help="scratch folder for the copied tree and its build")
    parser.add_argument("--only", help="comma-separated mutant numbers")
    parser.add_argument("--rotate", type=int, help="run this many mutants, chosen by the date")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    numbered = list(enumerate(MUTANTS, start=1))
    check_snippets(numbered)
    if args.list:
        for n, m in numbered:
            print(f"{n:3}  {m.path}: {m.fault}")
        return 0
    chosen = choose(args)

    started = time.monotonic()
    tree = args.scratch.resolve() / "tree"
    # The build folder sits where the presets put theirs, so that compile commands, and with
    # them ccache's entries, match those of a developer build.
    build = tree / "build" / "ci"
    sync_tree(tree)
    configure(tree, build)
    result = build_tests(build, args.jobs)
    if result.returncode != 0:
        fail("the unchanged source does not build:\n" + result.stdout[-4000:])
    passed, detail = run_tests(build)
    if not passed:
        fail(f"the core tests fail on the unchanged source ({detail})")
    print(f"unchanged source: built and passing ({time.monotonic() - started:.0f} s)")

    outcomes = []
    for n, m in chosen:
        began = time.monotonic()
        target = tree / m.path
        original = target.read_text()
        target.write_text(original.replace(m.original, m.replacement, 1))
        try:
            result = build_tests(build, args.jobs)
            if result.returncode != 0:
                outcome, detail = "NO BUILD", result.stdout.strip().splitlines()[-1:]
                detail = detail[0] if detail else ""
            else:
                passed, detail = run_tests(build)
                outcome = "SURVIVED" if passed else "KILLED"
        finally:
            target.write_text(original)
        seconds = time.monotonic() - began
        outcomes.append(outcome)
        print(f"{outcome:8}  {n:3}  {m.fault}  ({seconds:.0f} s){'  by ' + detail if detail else ''}",
              flush=True)

    # Leave the scratch build matching the source again.
    build_tests(build, args.jobs)
    killed = outcomes.count("KILLED")
    print(f"{killed} of {len(outcomes)} mutants killed in {time.monotonic() - started:.0f} s")
    return 0 if killed == len(outcomes) else 1


if __name__ == "__main__":
    sys.exit(main())
