#!/usr/bin/env python3
"""Build Pelmora's table of the cyclically adjusted price/earnings ratio (CAPE).

Output (written to --out, default dataFiles/ of this repository):

  us_cape_1881_2025.csv   year,cape

One row per calendar year: the CAPE of January of that year, taken as
published in the `CAPE` column of Shiller's monthly stock market data
(real S&P Composite price over the average of the ten previous years' real
earnings). January is the month a year's withdrawal is decided in, before
that year's returns. The first ten years of the data carry no CAPE, so the
table starts in 1881. The script never fills a gap: a year whose January
CAPE is missing or not positive stops it with an error.

The script also prints the figures the program's defaults are set from
(dataFiles/README.md, "Withdrawal rule defaults"):

  - the median of the table's CAPE values (the constant CAPE of paths that
    are not historical windows);
  - the annualised (geometric mean) real return of equities and of bonds
    over the whole shipped history table: the nominal returns of
    us_asset_returns_1876_2025.csv deflated year by year by
    us_inflation_1876_2025_real.csv.

Usage:  python3 tools/build_cape_table.py [--sources DIR] [--out DIR]
"""

import argparse
import csv
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import build_market_tables as bmt  # noqa: E402

FIRST_YEAR = 1881
LAST_YEAR = 2025
CAPE_FILE = "us_cape_1881_2025.csv"


def read_january_cape(path):
    """{year: CAPE of January} for every January row of Shiller's sheet.

    A January whose CAPE cell is empty or NA maps to None.
    """
    with open(path, encoding="utf-8-sig", newline="") as handle:
        rows = list(csv.reader(handle))
    header_index = next((i for i, row in enumerate(rows)
                         if row and row[0].strip() == "Date"), None)
    if header_index is None:
        raise bmt.DataError("%s: no 'Date' header row" % path)
    names = [cell.strip() for cell in rows[header_index]]
    found = [i for i, name in enumerate(names) if name == "CAPE"]
    if len(found) != 1:
        raise bmt.DataError("%s: expected one CAPE column, found %d"
                            % (path, len(found)))
    column = found[0]
    january = {}
    for row in rows[header_index + 1:]:
        if not row or not row[0].strip():
            continue
        year, month = bmt.parse_shiller_date(row[0])
        if month != 1:
            continue
        if year in january:
            raise bmt.DataError("%s: January %d twice" % (path, year))
        january[year] = bmt.parse_number(row[column]) \
            if column < len(row) else None
    return january


def cape_rows(january, first=FIRST_YEAR, last=LAST_YEAR):
    """[(year, cape)] for first..last; fails on a missing or bad value."""
    rows = []
    for year in range(first, last + 1):
        value = january.get(year)
        if value is None:
            raise bmt.DataError("no January CAPE for %d" % year)
        if value <= 0.0:
            raise bmt.DataError("January CAPE of %d is not positive: %r"
                                % (year, value))
        rows.append((year, value))
    return rows


def render_cape(rows):
    lines = ["year,cape"]
    lines += ["%d,%.2f" % (year, value) for year, value in rows]
    return "\n".join(lines) + "\n"


def read_table(path, columns):
    """{year: tuple of the named columns as floats} of a shipped table."""
    with open(path, encoding="utf-8", newline="") as handle:
        reader = csv.DictReader(handle)
        return {int(row["year"]): tuple(float(row[c]) for c in columns)
                for row in reader}


def annualised_real_returns(returns, inflation):
    """(equity, bonds) geometric mean real returns in percent per year."""
    years = sorted(returns)
    if years != sorted(inflation):
        raise bmt.DataError("return and inflation years differ")
    growth = [1.0, 1.0]
    for year in years:
        price = 1.0 + inflation[year][0] / 100.0
        for k in range(2):
            growth[k] *= (1.0 + returns[year][k] / 100.0) / price
    return tuple(100.0 * (g ** (1.0 / len(years)) - 1.0) for g in growth)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sources", default=bmt.default_sources(),
                        help="folder with the raw data files "
                             "(default: %(default)s)")
    parser.add_argument("--out", default=os.path.join(bmt.repository_root(),
                                                      "dataFiles"),
                        help="output folder (default: %(default)s)")
    args = parser.parse_args(argv)
    try:
        rows = cape_rows(read_january_cape(
            os.path.join(args.sources, bmt.SHILLER_MONTHLY)))
    except (bmt.DataError, OSError) as error:
        print("build_cape_table: error: %s" % error, file=sys.stderr)
        return 1
    bmt.write_files({CAPE_FILE: render_cape(rows)}, args.out)
    print("Wrote %s (%d rows, %d-%d)" % (os.path.join(args.out, CAPE_FILE),
                                         len(rows), rows[0][0], rows[-1][0]))
    print("Median January CAPE: %.2f"
          % statistics.median(value for _, value in rows))
    data = os.path.join(bmt.repository_root(), "dataFiles")
    returns = read_table(os.path.join(data, bmt.RETURNS_FILE),
                         ("equity", "bonds"))
    inflation = read_table(os.path.join(data, bmt.INFLATION_FILE),
                           ("inflation",))
    equity, bonds = annualised_real_returns(returns, inflation)
    print("Annualised real returns %d-%d: equities %.2f %%, bonds %.2f %%"
          % (min(returns), max(returns), equity, bonds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
