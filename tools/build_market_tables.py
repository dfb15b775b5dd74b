#!/usr/bin/env python3
"""Build Pelmora's historical US market tables from the raw public data files.

Outputs (written to --out, default dataFiles/ of this repository):

  us_asset_returns_1876_2025.csv   year,equity,bonds,cash,real_estate
  us_inflation_1876_2025_real.csv  year,inflation
  financialMarketHistory.json      the program's built-in assumption sets

All returns are nominal calendar-year returns in percent. The method per
period and column is documented in dataFiles/README.md; in short:

  1928-2025  Damodaran, "Historical Returns on Stocks, Bonds and Bills"
             (January 2026 update): S&P 500 incl. dividends, 10-year
             T-bond, 3-month T-bill, home price change.
  1876-1927  equities: Shiller monthly data, December-to-December total
             return; bonds: par-bond return rebuilt from Shiller's long
             rate, chained monthly; cash: Goyal-Welch monthly Rfree
             compounded; real estate: Shiller's nominal home price index
             (1891-1927) or, for 1876-1890 where no series exists, that
             year's CPI inflation.
  inflation  CPI December to December; BLS CPI-U from January 1913,
             Shiller's CPI column before.

Only the Python standard library plus xlrd and openpyxl are used. The
script never fills a gap: if any year cannot be computed from the files it
stops with an error.

The raw files are read from dataFiles/sources/ of this repository unless
--sources names another folder.

Usage:  python3 tools/build_market_tables.py [--sources DIR] [--out DIR]
"""

import argparse
import csv
import json
import math
import os
import sys

FIRST_YEAR = 1876
LAST_YEAR = 2025
SPLICE_YEAR = 1928          # first year taken from the annual Damodaran table
HOME_INDEX_FIRST_YEAR = 1891  # first year-on-year change of the home index
BLS_FIRST_MONTH = (1913, 1)   # BLS CPI-U replaces Shiller's CPI from here on

RETURNS_FILE = "us_asset_returns_1876_2025.csv"
INFLATION_FILE = "us_inflation_1876_2025_real.csv"
ASSUMPTIONS_FILE = "financialMarketHistory.json"

RETURN_COLUMNS = ("equity", "bonds", "cash", "real_estate")
DECIMALS = 4

SHILLER_MONTHLY = "shiller_ie_data.csv"
DAMODARAN_CSV = "damodaran_histretSP.csv"
DAMODARAN_XLS = "damodaran_histretSP.xls"
GOYAL_WELCH_XLSX = "goyal_welch_PredictorData2016.xlsx"
BLS_CPI = "bls_cpiu_cpiai.csv"
HOME_PRICE_JSON = "shiller_fig3-1_home_price_data.json"
HOME_PRICE_XLS = "shiller_Fig3-1.xls"

# Damodaran column headers (exact text, compared after stripping blanks).
DAMODARAN_COLUMNS = {
    "equity": "S&P 500 (includes dividends)",
    "cash": "3-month T.Bill",
    "bonds": "US T. Bond (10-year)",
    "real_estate": "Real Estate",
    "inflation": "Inflation Rate",
}

# The program's built-in assumption sets (percent). The JSON file mirrors
# them exactly so the program behaves the same with or without the file.
ASSUMPTION_KEYS = ("eq_mean", "bd_mean", "cs_mean", "re_mean",
                   "eq_std", "bd_std", "cs_std", "re_std", "inflation")
ASSUMPTION_SETS = (
    ("25_year_data", (7.98, 3.93, 2.0, 2.0, 22.0, 6.0, 0.2, 0.2, 2.8)),
    ("50_year_data", (12.2, 6.7, 3.5, 3.5, 18.0, 7.0, 0.3, 0.3, 3.5)),
    ("100_year_data", (10.52, 5.5, 3.5, 3.5, 19.0, 7.0, 0.4, 0.4, 3.9)),
    ("depression", (-12.1, 4.7, 2.0, 2.0, 26.95, 5.92, 1.0, 1.0, -1.6)),
    ("irrational_exuberance",
     (16.1, 7.7, 7.46, 7.46, 13.3, 9.7, 0.5, 0.5, 3.0)),
)

# Figures quoted in the sources' provenance notes, used only to print a
# comparison in the report; they never enter the output files.
REFERENCE_CHECKS = (
    # (label, year, key of computed value, quoted value in percent)
    ("S&P 500 TR, Damodaran", 1931, "equity", -43.84),
    ("S&P 500 TR, Damodaran", 1974, "equity", -25.90),
    ("S&P 500 TR, Damodaran", 2008, "equity", -36.55),
    ("S&P 500 TR, Damodaran", 2022, "equity", -18.04),
    ("S&P 500 TR, Shiller Dec/Dec", 1931, "shiller_equity", -41.78),
    ("S&P 500 TR, Shiller Dec/Dec", 1974, "shiller_equity", -26.10),
    ("S&P 500 TR, Shiller Dec/Dec", 2008, "shiller_equity", -39.23),
    ("S&P 500 TR, Shiller Dec/Dec", 2022, "shiller_equity", -14.98),
    ("CPI Dec/Dec", 1918, "inflation", 20.44),
    ("CPI Dec/Dec", 1980, "inflation", 12.52),
    ("CPI Dec/Dec", 2022, "inflation", 6.45),
    ("CPI Dec/Dec", 2025, "inflation", 2.68),
    ("10y bond, GS10 formula", 2008, "shiller_bonds", 19.4),
    ("10y bond, GS10 formula", 2022, "shiller_bonds", -15.0),
    ("10y bond, Damodaran", 2008, "bonds", 20.10),
    ("10y bond, Damodaran", 2022, "bonds", -17.83),
    ("Home price Dec/Dec, Fig3-1", 2008, "home_dec", -12.00),
    ("Home price Dec/Dec, Fig3-1", 2022, "home_dec", 5.63),
    ("Cash, Goyal-Welch Rfree", 1876, "gw_cash", 4.18),
    ("Cash, Goyal-Welch Rfree", 1900, "gw_cash", 3.50),
    ("Cash, Goyal-Welch Rfree", 1927, "gw_cash", 3.14),
    ("Cash, Goyal-Welch Rfree", 1931, "gw_cash", 1.15),
    ("Cash, Goyal-Welch Rfree", 1974, "gw_cash", 8.12),
    ("Cash, Goyal-Welch Rfree", 2008, "gw_cash", 1.37),
)


class DataError(Exception):
    """A source file does not contain what the build needs."""


# ---------------------------------------------------------------- parsing

def parse_number(text):
    """Parse a spreadsheet-exported number.

    Handles padding blanks and thousands separators (" 4,027,241.27 ").
    Returns None for an empty cell or 'NA'.
    """
    if text is None:
        return None
    cleaned = text.strip().replace(",", "")
    if cleaned in ("", "NA", "NaN"):
        return None
    try:
        value = float(cleaned)
    except ValueError:
        raise DataError("not a number: %r" % text) from None
    if not math.isfinite(value):
        raise DataError("not a finite number: %r" % text)
    return value


def parse_percent(text):
    """Parse '43.81%' into 43.81 (percent). Empty cells give None."""
    cleaned = text.strip()
    if cleaned == "":
        return None
    if not cleaned.endswith("%"):
        raise DataError("expected a percentage, got %r" % text)
    value = parse_number(cleaned[:-1])
    if value is None:
        raise DataError("expected a percentage, got %r" % text)
    return value


def parse_shiller_date(text):
    """Return (year, month) for Shiller's YYYY.MM dates.

    The dates were stored as numbers, so trailing zeros are lost:
    '1871.1' is October, '1871.01' January, '1871.12' December.
    """
    cleaned = text.strip()
    year_part, dot, month_part = cleaned.partition(".")
    if not dot or not year_part.isdigit() or not month_part.isdigit() \
            or len(month_part) > 2:
        raise DataError("bad Shiller date %r" % text)
    month = int(month_part.ljust(2, "0"))
    if not 1 <= month <= 12:
        raise DataError("bad month in Shiller date %r" % text)
    return int(year_part), month


def next_month(year, month):
    return (year + 1, 1) if month == 12 else (year, month + 1)


def require_consecutive(keys, what):
    """Fail unless the (year, month) keys form one unbroken run."""
    ordered = sorted(keys)
    for previous, current in zip(ordered, ordered[1:]):
        if current != next_month(*previous):
            raise DataError("%s: month %04d-%02d follows %04d-%02d"
                            % (what, current[0], current[1],
                               previous[0], previous[1]))


# ---------------------------------------------------------------- readers

def read_shiller_monthly(path):
    """Read Shiller's monthly stock market sheet.

    Returns {(year, month): {"P", "D", "CPI", "GS10", "RTRP"}} with None
    where a cell is empty. RTRP is the real total return price index.
    """
    with open(path, encoding="utf-8-sig", newline="") as handle:
        rows = list(csv.reader(handle))

    header_index = None
    for index, row in enumerate(rows):
        if row and row[0].strip() == "Date":
            header_index = index
            break
    if header_index is None or header_index < 4:
        raise DataError("%s: no 'Date' header row" % path)
    names = [cell.strip() for cell in rows[header_index]]
    # Long names: the stacked header cells above the short header.
    stacked = []
    for column in range(len(names)):
        parts = []
        for row in rows[header_index - 4:header_index + 1]:
            if column < len(row) and row[column].strip():
                parts.append(row[column].strip())
        stacked.append(" ".join(parts))

    def unique(predicate, label):
        found = [i for i in range(len(names)) if predicate(i)]
        if len(found) != 1:
            raise DataError("%s: expected one %s column, found %d"
                            % (path, label, len(found)))
        return found[0]

    columns = {
        "P": unique(lambda i: names[i] == "P", "P"),
        "D": unique(lambda i: names[i] == "D", "D"),
        "CPI": unique(lambda i: names[i] == "CPI", "CPI"),
        "GS10": unique(lambda i: names[i] == "Rate GS10", "Rate GS10"),
        "RTRP": unique(lambda i: stacked[i] == "Real Total Return Price",
                       "Real Total Return Price"),
    }

    data = {}
    in_notes = False
    for row in rows[header_index + 1:]:
        if not any(cell.strip() for cell in row):
            continue
        if not row[0].strip():
            # Footnotes below the data ("Feb price is Feb 4th close", ...).
            in_notes = True
            continue
        if in_notes:
            raise DataError("%s: dated row after the footnotes: %r"
                            % (path, row[:3]))
        key = parse_shiller_date(row[0])
        if key in data:
            raise DataError("%s: month %04d-%02d twice" % ((path,) + key))
        data[key] = {name: parse_number(row[col]) if col < len(row) else None
                     for name, col in columns.items()}
    if not data:
        raise DataError("%s: no data rows" % path)
    require_consecutive(data, path)
    return data


def _damodaran_columns(header, path):
    names = [cell.strip() for cell in header]
    if not names or names[0] != "Year":
        raise DataError("%s: first column is not 'Year'" % path)
    columns = {}
    for key, title in DAMODARAN_COLUMNS.items():
        found = [i for i, name in enumerate(names) if name == title]
        if len(found) != 1:
            raise DataError("%s: expected one %r column, found %d"
                            % (path, title, len(found)))
        columns[key] = found[0]
    return columns


def read_damodaran_csv(path):
    """Return {year: {column: percent}} from the 'Returns by year' CSV."""
    with open(path, encoding="utf-8-sig", newline="") as handle:
        rows = list(csv.reader(handle))
    if not rows:
        raise DataError("%s: empty file" % path)
    columns = _damodaran_columns(rows[0], path)
    table = {}
    for row in rows[1:]:
        if not row or not row[0].strip():
            continue
        if not row[0].strip().isdigit():
            raise DataError("%s: unexpected row %r" % (path, row[:3]))
        year = int(row[0])
        if year in table:
            raise DataError("%s: year %d twice" % (path, year))
        table[year] = {key: parse_percent(row[col])
                       for key, col in columns.items()}
    return table


def read_damodaran_xls(path):
    """Same table as read_damodaran_csv, read from the original workbook."""
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_name("Returns by year")
    header_row = None
    for r in range(sheet.nrows):
        if str(sheet.cell_value(r, 0)).strip() == "Year":
            header_row = r
            break
    if header_row is None:
        raise DataError("%s: no 'Year' header" % path)
    columns = _damodaran_columns(sheet.row_values(header_row), path)
    table = {}
    for r in range(header_row + 1, sheet.nrows):
        cell = sheet.cell(r, 0)
        if cell.ctype != xlrd.XL_CELL_NUMBER:
            break
        year = int(cell.value)
        table[year] = {}
        for key, col in columns.items():
            value = sheet.cell(r, col)
            if value.ctype != xlrd.XL_CELL_NUMBER:
                raise DataError("%s: %d %s is not a number" % (path, year, key))
            table[year][key] = 100.0 * value.value
    return table


def read_goyal_welch_rfree(path):
    """Return {(year, month): Rfree} from sheet Monthly (one-month return)."""
    import openpyxl
    import warnings
    with warnings.catch_warnings():
        # The workbook has a page header openpyxl cannot parse; irrelevant.
        warnings.simplefilter("ignore", UserWarning)
        book = openpyxl.load_workbook(path, read_only=True, data_only=True)
        try:
            return _read_rfree_rows(book, path)
        finally:
            book.close()


def _read_rfree_rows(book, path):
    """Rows of sheet Monthly: A = yyyymm, K = Rfree (fraction)."""
    rows = book["Monthly"].iter_rows(values_only=True)
    header = next(rows)
    if header[0] != "yyyymm" or header[10] != "Rfree":
        raise DataError("%s: sheet Monthly is not laid out as expected "
                        "(A=yyyymm, K=Rfree)" % path)
    data = {}
    for row in rows:
        if row[0] is None:
            continue
        stamp = int(row[0])
        key = (stamp // 100, stamp % 100)
        value = row[10]
        if not isinstance(value, (int, float)) or not math.isfinite(value):
            raise DataError("%s: Rfree %r for %d" % (path, value, stamp))
        if key in data or not 1 <= key[1] <= 12:
            raise DataError("%s: bad or repeated month %d" % (path, stamp))
        data[key] = float(value)
    require_consecutive(data, path)
    return data


def read_bls_cpi(path):
    """Return {(year, month): CPI-U index} from the Datahub CSV.

    Months BLS never published (October 2025) are simply absent.
    """
    data = {}
    with open(path, encoding="utf-8-sig", newline="") as handle:
        for row in csv.DictReader(handle):
            date = row["Date"].strip()
            year, month = int(date[0:4]), int(date[5:7])
            value = parse_number(row["Index"])
            if value is None:
                continue
            if (year, month) in data:
                raise DataError("%s: %s twice" % (path, date))
            data[(year, month)] = value
    if not data:
        raise DataError("%s: no data" % path)
    return data


def read_home_price_json(path):
    """Read the nominal home price index (key 'Home', date 'Unnamed: 7').

    Returns (annual, monthly): annual {year: index} for the yearly part
    (before 1953), monthly {(year, month): index} for the rest.
    """
    with open(path, encoding="utf-8") as handle:
        records = json.load(handle)["data"]
    annual, monthly = {}, {}
    for record in records:
        date, value = record.get("Unnamed: 7"), record.get("Home")
        if not isinstance(date, (int, float)) or isinstance(date, bool):
            continue  # header records and trailing blanks
        if not isinstance(value, (int, float)):
            raise DataError("%s: no home price for date %r" % (path, date))
        if float(date).is_integer():
            annual[int(date)] = float(value)
        else:
            year = int(math.floor(date))
            month = int(round((date - year) * 12 + 0.5))
            if not 1 <= month <= 12 or (year, month) in monthly:
                raise DataError("%s: odd monthly date %r" % (path, date))
            monthly[(year, month)] = float(value)
    return annual, monthly


def read_home_price_xls(path):
    """Annual nominal home price index from the original Fig3-1 workbook."""
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_name("Data")
    header = None
    for r in range(sheet.nrows):
        if str(sheet.cell_value(r, 0)).strip() == "Date":
            header = r
            break
    if header is None or str(sheet.cell_value(header - 1, 8)).strip() != "Index":
        raise DataError("%s: home price index column not found" % path)
    annual = {}
    for r in range(header + 1, sheet.nrows):
        date, value = sheet.cell_value(r, 7), sheet.cell_value(r, 8)
        if isinstance(date, float) and date.is_integer() \
                and isinstance(value, float):
            annual[int(date)] = value
    return annual


# ---------------------------------------------------------------- methods

def _value(series, key, what):
    value = series.get(key)
    if value is None:
        raise DataError("%s: no value for %04d-%02d" % ((what,) + key))
    return value


def dec_to_dec_change(series, year, what="series"):
    """December(year) / December(year - 1) - 1, as a fraction."""
    end = _value(series, (year, 12), what)
    start = _value(series, (year - 1, 12), what)
    return end / start - 1.0


def equity_total_return(prices, dividends, year, what="equities"):
    """December-to-December total return from monthly price and dividend.

    Chains (P_m + D_m / 12) / P_{m-1} over the twelve months of the year,
    with P_0 the previous December; D is an annualised dividend rate.
    """
    growth = 1.0
    previous = _value(prices, (year - 1, 12), what + " price")
    for month in range(1, 13):
        price = _value(prices, (year, month), what + " price")
        dividend = _value(dividends, (year, month), what + " dividend")
        growth *= (price + dividend / 12.0) / previous
        previous = price
    return growth - 1.0


def par_bond_monthly_gross(y0, y1, months_left=119):
    """Gross one-month return of a par bond bought at yield y0.

    The bond pays a monthly coupon of y0/12 and has months_left months to
    run when it is valued one month later at yield y1 (yields are annual
    fractions, compounded monthly).
    """
    if y0 <= 0 or y1 <= 0:
        raise DataError("non-positive bond yield %r -> %r" % (y0, y1))
    return (y0 / y1 + y0 / 12.0
            + (1.0 + y1 / 12.0) ** (-months_left) * (1.0 - y0 / y1))


def bond_total_return(yields_percent, year, what="long rate"):
    """Chain the twelve monthly par-bond returns from December to December."""
    growth = 1.0
    previous = _value(yields_percent, (year - 1, 12), what) / 100.0
    for month in range(1, 13):
        current = _value(yields_percent, (year, month), what) / 100.0
        growth *= par_bond_monthly_gross(previous, current)
        previous = current
    return growth - 1.0


def compound_monthly(returns, year, what="monthly returns"):
    """Compound twelve one-month returns (fractions) of a calendar year."""
    growth = 1.0
    for month in range(1, 13):
        growth *= 1.0 + _value(returns, (year, month), what)
    return growth - 1.0


def splice_cpi(shiller, bls):
    """Monthly CPI: Shiller's column before January 1913, BLS from then on.

    Shiller's CPI is CPI-U from 1913 on, so the two must agree there; the
    check makes sure the earlier months sit on the same scale.
    """
    for month in range(1, 13):
        key = (BLS_FIRST_MONTH[0], month)
        ours = _value(shiller, key, "Shiller CPI")
        theirs = _value(bls, key, "BLS CPI")
        if abs(ours - theirs) > 0.006:
            raise DataError("Shiller and BLS CPI disagree in %04d-%02d: "
                            "%.3f vs %.3f" % (key + (ours, theirs)))
    spliced = {key: value for key, value in shiller.items()
               if key < BLS_FIRST_MONTH and value is not None}
    spliced.update(bls)
    return spliced


# ---------------------------------------------------------------- building

def load_sources(sources):
    def path(name):
        full = os.path.join(sources, name)
        if not os.path.isfile(full):
            raise DataError("missing source file %s" % full)
        return full

    shiller = read_shiller_monthly(path(SHILLER_MONTHLY))
    damodaran = read_damodaran_csv(path(DAMODARAN_CSV))
    damodaran_xls = read_damodaran_xls(path(DAMODARAN_XLS))
    home_annual, home_monthly = read_home_price_json(path(HOME_PRICE_JSON))
    home_xls = read_home_price_xls(path(HOME_PRICE_XLS))
    return {
        "shiller": shiller,
        "damodaran": damodaran,
        "damodaran_xls": damodaran_xls,
        "rfree": read_goyal_welch_rfree(path(GOYAL_WELCH_XLSX)),
        "bls": read_bls_cpi(path(BLS_CPI)),
        "home_annual": home_annual,
        "home_monthly": home_monthly,
        "home_xls": home_xls,
    }


def cross_check_twins(src):
    """The CSV/JSON files must agree with their original workbooks."""
    csv_table, xls_table = src["damodaran"], src["damodaran_xls"]
    for year in range(SPLICE_YEAR, LAST_YEAR + 1):
        if year not in csv_table or year not in xls_table:
            raise DataError("Damodaran year %d missing in CSV or XLS" % year)
        for key in DAMODARAN_COLUMNS:
            a, b = csv_table[year][key], xls_table[year][key]
            if a is None or abs(a - b) > 0.0051:
                raise DataError("Damodaran %d %s: CSV %r vs XLS %.6f"
                                % (year, key, a, b))
    for year in range(HOME_INDEX_FIRST_YEAR - 1, SPLICE_YEAR):
        a, b = src["home_annual"].get(year), src["home_xls"].get(year)
        if a is None or b is None or abs(a - b) > 1e-9 * abs(b):
            raise DataError("home price %d: JSON %r vs XLS %r" % (year, a, b))


def _series(shiller, field):
    return {key: row[field] for key, row in shiller.items()}


def build(src):
    """Compute both tables. Returns (returns_rows, inflation_rows, notes).

    returns_rows: [(year, {column: percent})]; inflation_rows:
    [(year, percent)]; notes: extra values used only by the report.
    """
    cross_check_twins(src)
    shiller = src["shiller"]
    prices, dividends = _series(shiller, "P"), _series(shiller, "D")
    gs10 = _series(shiller, "GS10")
    cpi = splice_cpi(_series(shiller, "CPI"), src["bls"])

    inflation = {}
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        inflation[year] = 100.0 * dec_to_dec_change(cpi, year, "CPI")

    returns = {}
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        if year >= SPLICE_YEAR:
            row = src["damodaran"].get(year)
            if row is None:
                raise DataError("Damodaran table has no year %d" % year)
            values = {column: row[column] for column in RETURN_COLUMNS}
            for column, value in values.items():
                if value is None:
                    raise DataError("Damodaran %d %s is empty" % (year, column))
        else:
            values = {
                "equity": 100.0 * equity_total_return(prices, dividends, year),
                "bonds": 100.0 * bond_total_return(gs10, year),
                "cash": 100.0 * compound_monthly(src["rfree"], year,
                                                 "Goyal-Welch Rfree"),
            }
            if year >= HOME_INDEX_FIRST_YEAR:
                home = src["home_annual"]
                if year not in home or year - 1 not in home:
                    raise DataError("home price index lacks %d or %d"
                                    % (year - 1, year))
                values["real_estate"] = 100.0 * (home[year] / home[year - 1]
                                                 - 1.0)
            else:
                # No house price series reaches back this far: real change
                # zero, i.e. the year's CPI inflation (flagged in README).
                values["real_estate"] = inflation[year]
        returns[year] = values

    notes = _report_values(src, prices, dividends, gs10, cpi)
    return (sorted(returns.items()), sorted(inflation.items()), notes)


def _report_values(src, prices, dividends, gs10, cpi):
    """Values that are printed for comparison only."""
    shiller = src["shiller"]
    notes = {"shiller_equity": {}, "shiller_bonds": {}, "gw_cash": {},
             "home_dec": {}, "home_annual": {}, "rtrp_gap": 0.0}
    def collect(target, years, compute):
        # Report-only values: a year the files cannot supply is shown as n/a.
        for year in years:
            try:
                target[year] = 100.0 * compute(year)
            except DataError:
                pass

    last_year = max(y for (y, m) in shiller)
    collect(notes["shiller_equity"], range(FIRST_YEAR, last_year + 1),
            lambda y: equity_total_return(prices, dividends, y))
    collect(notes["shiller_bonds"], range(FIRST_YEAR, last_year + 1),
            lambda y: bond_total_return(gs10, y))
    collect(notes["gw_cash"], range(FIRST_YEAR, LAST_YEAR + 1),
            lambda y: compound_monthly(src["rfree"], y))
    collect(notes["home_dec"], range(1954, LAST_YEAR + 1),
            lambda y: dec_to_dec_change(src["home_monthly"], y, "home price"))
    home = src["home_annual"]
    for year in sorted(home):
        if year - 1 in home:
            notes["home_annual"][year] = 100.0 * (home[year] / home[year - 1]
                                                  - 1.0)
    # Second route to the same equity return: real TR index times CPI.
    nominal_tr = {key: row["RTRP"] * row["CPI"] for key, row in shiller.items()
                  if row["RTRP"] is not None and row["CPI"] is not None}
    for year in range(FIRST_YEAR, SPLICE_YEAR):
        alternative = 100.0 * dec_to_dec_change(nominal_tr, year, "RTRP")
        notes["rtrp_gap"] = max(notes["rtrp_gap"], abs(
            alternative - notes["shiller_equity"][year]))
    notes["damodaran_inflation"] = {
        year: row["inflation"] for year, row in src["damodaran"].items()}
    return notes


# ---------------------------------------------------------------- output

def format_percent(value):
    text = "%.*f" % (DECIMALS, value)
    if float(text) == 0.0:
        text = "%.*f" % (DECIMALS, 0.0)  # never write "-0.0000"
    return text


def render_returns(rows):
    lines = ["year," + ",".join(RETURN_COLUMNS)]
    for year, values in rows:
        lines.append(",".join([str(year)] + [format_percent(values[c])
                                             for c in RETURN_COLUMNS]))
    return "\n".join(lines) + "\n"


def render_inflation(rows):
    lines = ["year,inflation"]
    lines += ["%d,%s" % (year, format_percent(value)) for year, value in rows]
    return "\n".join(lines) + "\n"


def render_assumptions():
    document = {}
    for name, values in ASSUMPTION_SETS:
        if len(values) != len(ASSUMPTION_KEYS):
            raise DataError("assumption set %s is incomplete" % name)
        document[name] = dict(zip(ASSUMPTION_KEYS, values))
    return json.dumps(document, indent=4) + "\n"


def render_all(src):
    """Return ({file name: text}, report lines)."""
    returns, inflation, notes = build(src)
    expected = list(range(FIRST_YEAR, LAST_YEAR + 1))
    if [y for y, _ in returns] != expected or [y for y, _ in inflation] != expected:
        raise DataError("tables do not cover %d-%d exactly"
                        % (FIRST_YEAR, LAST_YEAR))
    files = {
        RETURNS_FILE: render_returns(returns),
        INFLATION_FILE: render_inflation(inflation),
        ASSUMPTIONS_FILE: render_assumptions(),
    }
    return files, make_report(dict(returns), dict(inflation), notes)


def make_report(returns, inflation, notes):
    out = []
    out.append("Rows written: %d return rows and %d inflation rows (%d-%d)."
               % (len(returns), len(inflation), FIRST_YEAR, LAST_YEAR))
    out.append("")
    out.append("Splice %d/%d (percent):" % (SPLICE_YEAR - 1, SPLICE_YEAR))
    out.append("  %-12s %12s %12s %22s" % ("column", str(SPLICE_YEAR - 1),
                                           str(SPLICE_YEAR),
                                           "%d by pre-%d method" %
                                           (SPLICE_YEAR, SPLICE_YEAR)))
    pre_method = {
        "equity": notes["shiller_equity"].get(SPLICE_YEAR),
        "bonds": notes["shiller_bonds"].get(SPLICE_YEAR),
        "cash": notes["gw_cash"].get(SPLICE_YEAR),
        "real_estate": notes["home_annual"].get(SPLICE_YEAR),
    }
    for column in RETURN_COLUMNS:
        out.append("  %-12s %12.4f %12.4f %22.4f"
                   % (column, returns[SPLICE_YEAR - 1][column],
                      returns[SPLICE_YEAR][column], pre_method[column]))
    out.append("  %-12s %12.4f %12.4f" % ("inflation",
                                         inflation[SPLICE_YEAR - 1],
                                         inflation[SPLICE_YEAR]))
    out.append("  Shiller equities 1876-1927: chained P,D vs real TR index x "
               "CPI differ by at most %.4f points." % notes["rtrp_gap"])
    out.append("")
    out.append("Comparison with the figures quoted in PROVENANCE.md (percent):")
    out.append("  %-30s %5s %10s %10s %8s" % ("series", "year", "computed",
                                             "quoted", "diff"))
    for label, year, key, quoted in REFERENCE_CHECKS:
        if key in RETURN_COLUMNS:
            computed = returns[year][key]
        elif key == "inflation":
            computed = inflation[year]
        else:
            computed = notes[key].get(year)
        if computed is None:
            out.append("  %-30s %5d %10s %10.2f" % (label, year, "n/a", quoted))
            continue
        # Quoted figures are rounded; allow half a unit of their last digit
        # plus 0.01 point for the rounding of the inputs.
        digits = len(repr(quoted).split(".")[1]) if "." in repr(quoted) else 0
        tolerance = 0.5 * 10.0 ** -digits + 0.01
        flag = "" if abs(computed - quoted) <= tolerance else "  <-- differs"
        out.append("  %-30s %5d %10.4f %10.2f %8.4f%s"
                   % (label, year, computed, quoted, computed - quoted, flag))
    gaps = [(year, inflation[year] - notes["damodaran_inflation"][year])
            for year in range(SPLICE_YEAR, LAST_YEAR + 1)]
    worst = max(gaps, key=lambda item: abs(item[1]))
    out.append("  CPI Dec/Dec vs Damodaran's inflation column %d-%d: largest "
               "gap %.4f points (%d)." % (SPLICE_YEAR, LAST_YEAR, worst[1],
                                          worst[0]))
    return out


def write_files(files, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name in sorted(files):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8",
                  newline="\n") as handle:
            handle.write(files[name])


def repository_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def default_sources():
    return os.path.join(repository_root(), "dataFiles", "sources")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sources", default=default_sources(),
                        help="folder with the raw data files "
                             "(default: %(default)s)")
    parser.add_argument("--out", default=os.path.join(repository_root(),
                                                      "dataFiles"),
                        help="output folder (default: %(default)s)")
    args = parser.parse_args(argv)
    try:
        files, report = render_all(load_sources(args.sources))
    except DataError as error:
        print("build_market_tables: error: %s" % error, file=sys.stderr)
        return 1
    write_files(files, args.out)
    for line in report:
        print(line)
    print("")
    print("Wrote %s" % ", ".join(os.path.join(args.out, name)
                                 for name in sorted(files)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
