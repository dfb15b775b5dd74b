#!/usr/bin/env python3
"""Tests for build_market_tables.py.

Run from the repository root:  python3 -m unittest tools/test_build_market_tables.py
or directly:                   python3 tools/test_build_market_tables.py
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import build_market_tables as bmt  # noqa: E402


def months(year_from, values):
    """{(year, month): value} starting at December of year_from."""
    series, key = {}, (year_from, 12)
    for value in values:
        series[key] = value
        key = bmt.next_month(*key)
    return series


def bond_price_by_cash_flows(coupon, yield_, months_left):
    """Price of a bond (face 1) by discounting every payment one by one."""
    rate = yield_ / 12.0
    price = 0.0
    for month in range(1, months_left + 1):
        price += (coupon / 12.0) / (1.0 + rate) ** month
    return price + 1.0 / (1.0 + rate) ** months_left


class ParBondTest(unittest.TestCase):

    def test_unchanged_yield_earns_the_monthly_coupon(self):
        for y in (0.005, 0.0342, 0.05, 0.1532):
            with self.subTest(yield_=y):
                self.assertAlmostEqual(bmt.par_bond_monthly_gross(y, y),
                                       1.0 + y / 12.0, places=14)

    def test_matches_discounted_cash_flows(self):
        # A 10-year par bond held one month: coupon plus the value of the
        # remaining 119 months at the new yield.
        cases = [(0.05, 0.06), (0.05, 0.04), (0.0342, 0.0362),
                 (0.1532, 0.1011), (0.0062, 0.0155)]
        for y0, y1 in cases:
            with self.subTest(y0=y0, y1=y1):
                expected = (y0 / 12.0
                            + bond_price_by_cash_flows(y0, y1, 119))
                self.assertAlmostEqual(bmt.par_bond_monthly_gross(y0, y1),
                                       expected, places=12)

    def test_flat_year_compounds_the_coupon(self):
        series = months(1900, [4.0] * 13)
        self.assertAlmostEqual(bmt.bond_total_return(series, 1901),
                               (1 + 0.04 / 12) ** 12 - 1, places=12)

    def test_rising_yields_lose_money(self):
        series = months(1900, [4.0 + 0.1 * i for i in range(13)])
        self.assertLess(bmt.bond_total_return(series, 1901), 0.0)


class DecemberToDecemberTest(unittest.TestCase):

    def test_equity_chaining(self):
        # (prices Dec..Dec, annual dividend rate each month, expected)
        cases = [
            ("no dividend, price doubles",
             [10.0] * 12 + [20.0], [0.0] * 13, 1.0),
            ("flat price, dividend reinvested monthly",
             [10.0] * 13, [1.2] * 13, 1.01 ** 12 - 1),
            ("only December-to-December prices matter without dividends",
             [10.0, 30.0, 5.0, 12.0, 8.0, 9.0, 40.0, 10.0, 11.0, 10.0,
              1.0, 50.0, 15.0], [0.0] * 13, 0.5),
            ("dividend of the base December is not counted",
             [10.0] * 13, [120.0] + [0.0] * 12, 0.0),
        ]
        for label, prices, dividends, expected in cases:
            with self.subTest(label):
                result = bmt.equity_total_return(months(1900, prices),
                                                 months(1900, dividends),
                                                 1901)
                self.assertAlmostEqual(result, expected, places=12)

    def test_compounding_twelve_months(self):
        rates = months(1900, [0.5] + [0.01] * 12)  # December value ignored
        self.assertAlmostEqual(bmt.compound_monthly(rates, 1901),
                               1.01 ** 12 - 1, places=12)

    def test_dec_to_dec_change_uses_the_two_decembers(self):
        series = months(1900, [100.0] + [999.0] * 11 + [103.0])
        self.assertAlmostEqual(bmt.dec_to_dec_change(series, 1901), 0.03,
                               places=12)

    def test_missing_month_fails_instead_of_guessing(self):
        prices = months(1900, [10.0] * 13)
        del prices[(1901, 10)]
        with self.assertRaises(bmt.DataError):
            bmt.equity_total_return(prices, months(1900, [0.0] * 13), 1901)
        with self.assertRaises(bmt.DataError):
            bmt.bond_total_return(prices, 1901)
        with self.assertRaises(bmt.DataError):
            bmt.compound_monthly(prices, 1901)
        cpi = months(1900, [10.0] * 13)
        del cpi[(1900, 12)]
        with self.assertRaises(bmt.DataError):
            bmt.dec_to_dec_change(cpi, 1901)


class ParsingTest(unittest.TestCase):

    def test_shiller_dates(self):
        cases = [("1871.01", (1871, 1)), ("1871.1", (1871, 10)),
                 ("1871.11", (1871, 11)), ("1871.12", (1871, 12)),
                 ("2024.09", (2024, 9))]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(bmt.parse_shiller_date(text), expected)
        for bad in ("1871", "1871.13", "1871.00", "1871.123", "x.01"):
            with self.subTest(bad=bad):
                with self.assertRaises(bmt.DataError):
                    bmt.parse_shiller_date(bad)

    def test_numbers(self):
        cases = [(" 4,027,241.27 ", 4027241.27), ("4.44", 4.44),
                 (" 112.46 ", 112.46), ("-0.5", -0.5), ("", None),
                 ("NA", None)]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(bmt.parse_number(text), expected)
        self.assertEqual(bmt.parse_percent("-43.84%"), -43.84)
        with self.assertRaises(bmt.DataError):
            bmt.parse_percent("43.84")

    def test_gap_in_months_is_rejected(self):
        with self.assertRaises(bmt.DataError):
            bmt.require_consecutive([(1900, 11), (1900, 12), (1901, 2)], "x")
        bmt.require_consecutive([(1900, 11), (1900, 12), (1901, 1)], "x")


class CommittedFilesTest(unittest.TestCase):

    def test_committed_files_equal_a_fresh_build(self):
        # The raw files ship with the repository, so a missing one is a
        # failure, never a reason to skip.
        committed = os.path.join(bmt.repository_root(), "dataFiles")
        files, _ = bmt.render_all(bmt.load_sources(bmt.default_sources()))
        with tempfile.TemporaryDirectory() as out:
            bmt.write_files(files, out)
            for name in sorted(files):
                with self.subTest(file=name):
                    with open(os.path.join(out, name), "rb") as fresh, \
                            open(os.path.join(committed, name), "rb") as old:
                        self.assertEqual(
                            old.read(), fresh.read(),
                            "%s differs from the script's output; re-run "
                            "python3 tools/build_market_tables.py" % name)


if __name__ == "__main__":
    unittest.main()
