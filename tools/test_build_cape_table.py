#!/usr/bin/env python3
"""Tests for build_cape_table.py.

Run from tools/:  python3 -m unittest test_build_cape_table
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import build_cape_table as bct  # noqa: E402
import build_market_tables as bmt  # noqa: E402

HEADER = ",P,D,E,CPI,CAPE\nDate,P,D,E,CPI,CAPE\n"


def sheet(rows):
    """A file shaped like Shiller's sheet with the given data rows."""
    handle = tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False,
                                         encoding="utf-8")
    handle.write(HEADER + "".join(row + "\n" for row in rows))
    handle.close()
    return handle.name


class JanuaryCapeTest(unittest.TestCase):

    def read(self, rows):
        path = sheet(rows)
        try:
            return bct.read_january_cape(path)
        finally:
            os.unlink(path)

    def test_takes_january_and_not_october(self):
        # '1900.1' is October and '1900.01' January: the dates lost their
        # trailing zeros when they were stored as numbers.
        january = self.read(["1900.01,1,1,1,1,20.5",
                             "1900.1,1,1,1,1,30.0",
                             "1901.01,1,1,1,1,NA"])
        self.assertEqual(january, {1900: 20.5, 1901: None})

    def test_rows_fail_on_a_gap_or_a_bad_value(self):
        cases = [
            ("missing year", {1900: 20.0}, "no January CAPE for 1901"),
            ("NA cell", {1900: 20.0, 1901: None}, "no January CAPE for 1901"),
            ("zero", {1900: 20.0, 1901: 0.0}, "not positive"),
        ]
        for name, january, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(bmt.DataError, message):
                    bct.cape_rows(january, 1900, 1901)

    def test_renders_two_decimals(self):
        self.assertEqual(bct.render_cape([(1900, 20.5), (1901, 7.126)]),
                         "year,cape\n1900,20.50\n1901,7.13\n")


class RealReturnTest(unittest.TestCase):

    def test_annualised_real_returns_by_hand(self):
        # Equities: +21 % in a year of 10 % inflation is +10 % real, a flat
        # year at 0 % inflation 0 %: (1.1 x 1.0)^(1/2) - 1. Bonds: +10 %
        # nominal against 10 % inflation is 0 real; +44 % against 0 % is
        # 44 %: 1.44^(1/2) - 1 = 20 %.
        returns = {2000: (21.0, 10.0), 2001: (0.0, 44.0)}
        inflation = {2000: (10.0,), 2001: (0.0,)}
        equity, bonds = bct.annualised_real_returns(returns, inflation)
        self.assertAlmostEqual(equity, 100.0 * (1.1 ** 0.5 - 1.0), places=10)
        self.assertAlmostEqual(bonds, 20.0, places=10)


class ShippedTableTest(unittest.TestCase):

    def test_shipped_table_is_what_the_sources_give(self):
        january = bct.read_january_cape(
            os.path.join(bmt.default_sources(), bmt.SHILLER_MONTHLY))
        built = bct.render_cape(bct.cape_rows(january))
        shipped = os.path.join(bmt.repository_root(), "dataFiles",
                               bct.CAPE_FILE)
        with open(shipped, encoding="utf-8", newline="") as handle:
            self.assertEqual(handle.read(), built)
        # Two values read off the raw file by eye: rows 1881.01 and 2000.01.
        self.assertEqual(january[1881], 18.47)
        self.assertEqual(january[2000], 43.77)


if __name__ == "__main__":
    unittest.main()
