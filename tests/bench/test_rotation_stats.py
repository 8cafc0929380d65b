#!/usr/bin/python3
"""The benchmark report's arithmetic: ratios paired by round, their spread,
and the start-up marks read from a run's standard error.

A mistake here would print plausible numbers: a ratio paired across rounds,
a quartile outside the runs, a step timed from its second occurrence.
"""

import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))

from rotation_stats import (median_timeline, paired_differences, paired_ratios,  # noqa: E402
                            parse_timeline, spread)


class Spread(unittest.TestCase):
    def test_quartiles_stay_within_the_runs(self):
        cases = [
            # values, median, q1, q3
            ([5.0], 5.0, 5.0, 5.0),
            ([1.0, 3.0], 2.0, 1.5, 2.5),
            ([4.0, 1.0, 3.0, 2.0, 5.0], 3.0, 2.0, 4.0),
            ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 100.0], 5.0, 3.0, 7.0),
        ]
        for values, median, q1, q3 in cases:
            with self.subTest(values=values):
                s = spread(values)
                self.assertEqual((s["median"], s["q1"], s["q3"]), (median, q1, q3))
                self.assertEqual((s["min"], s["max"], s["n"]), (min(values), max(values), len(values)))

    def test_nothing_measured_gives_none(self):
        self.assertIsNone(spread([]))
        self.assertIsNone(spread([None, None]))


class PairedRatios(unittest.TestCase):
    def test_pairs_within_a_round_only(self):
        runs = [
            {"program": "A", "round": 0, "x": 120.0}, {"program": "B", "round": 0, "x": 100.0},
            # Round 1: B is missing (its run failed); A's figure must not be
            # divided by another round's B.
            {"program": "A", "round": 1, "x": 500.0},
            {"program": "B", "round": 2, "x": 200.0}, {"program": "A", "round": 2, "x": 300.0},
            # Round 3: a denominator of nothing (a growth of 0) gives no ratio.
            {"program": "A", "round": 3, "x": 10.0}, {"program": "B", "round": 3, "x": 0.0},
            # Round 4: a shrinking denominator gives none either.
            {"program": "A", "round": 4, "x": 10.0}, {"program": "B", "round": 4, "x": -2.0},
        ]
        self.assertEqual(paired_ratios(runs, "x", "x", "A", "B"), [1.2, 1.5])
        # Differences need no positive denominator, only both figures.
        self.assertEqual(paired_differences(runs, "x", "A", "B"), [20.0, 100.0, 10.0, 12.0])

    def test_different_figures_and_a_derived_value(self):
        runs = [{"program": "A", "round": 0, "a": 3.0, "parts": [1, 2]},
                {"program": "F", "round": 0, "b": 2.0, "parts": [1]}]
        self.assertEqual(paired_ratios(runs, "a", "b", "A", "F"), [1.5])
        self.assertEqual(paired_ratios(runs, "parts", "parts", "A", "F",
                                       value=lambda run, key: sum(run[key])), [3.0])


class Timeline(unittest.TestCase):
    def test_marks_after_exec_first_occurrence_only(self):
        started = 1000.0  # s on the monotonic clock
        text = "\n".join([
            "velquor: the web-process sandbox (bubblewrap) cannot start here; web pages run unsandboxed",
            "velquor: start-timeline 1000012500 context",
            "velquor: start-timeline 1000150000 single instance",
            "(velquor:1234): Gtk-WARNING **: something else",
            "velquor: start-timeline 1000900250 dashboard loaded",
            "velquor: start-timeline 1005000000 dashboard loaded",
            "velquor: start-timeline notanumber display",
            "velquor: start-timeline 1000200000 view aux-1  ",
        ])
        self.assertEqual(parse_timeline(text, started), {
            "context": 12.5, "single instance": 150.0, "dashboard loaded": 900.25,
            "view aux-1": 200.0})

    def test_median_timeline_orders_by_time_and_counts_runs(self):
        runs = [{"context": 10.0, "display": 50.0, "tray": 400.0},
                {"context": 30.0, "display": 40.0},
                {"context": 20.0, "display": 60.0, "tray": 300.0}]
        self.assertEqual(median_timeline(runs),
                         [("context", 20.0, 3), ("display", 50.0, 3), ("tray", 350.0, 2)])


if __name__ == "__main__":
    unittest.main()
