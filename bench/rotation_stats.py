"""The arithmetic of the benchmark's report, apart from any measuring.

- `paired_ratios`: one program's figure over another's, taken round by
  round of the interleaved rotation (both ran within the same minute or two,
  so a machine that got busier for a while moves both), and `spread` of such
  values: median, quartiles, min and max.
- `parse_timeline`: the start-up marks the shell writes to standard error
  with VELQUOR_START_TIMELINE set (src/base/start_timeline.hpp), as ms after
  the benchmark's exec; `median_timeline` over the runs, in order of time.
"""

import re
import statistics

TIMELINE_LINE = re.compile(r"^velquor: start-timeline (\d+) (\S.*?)\s*$")


def spread(values):
    """{n, median, q1, q3, min, max} of values, or None when there are none.

    The quartiles are those of the values themselves (the inclusive method),
    so that with two runs they lie between the two, never beyond them.
    """
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    if len(values) == 1:
        q1 = q3 = values[0]
    else:
        q1, _q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return {"n": len(values), "median": statistics.median(values), "q1": q1, "q3": q3,
            "min": values[0], "max": values[-1]}


def _pairs(runs, num_key, den_key, num_program, den_program, value):
    """(num, den) per round where both programs have their figure."""
    get = value or (lambda run, key: run.get(key))
    by_round = {}
    for run in runs:
        by_round.setdefault(run.get("round"), {}).setdefault(run["program"], run)
    for number in sorted(k for k in by_round if k is not None):
        pair = by_round[number]
        if num_program not in pair or den_program not in pair:
            continue
        num, den = get(pair[num_program], num_key), get(pair[den_program], den_key)
        if num is not None and den is not None:
            yield num, den


def paired_ratios(runs, num_key, den_key, num_program, den_program, value=None):
    """num_program's figure over den_program's, per round where both have one.

    runs: the run records, each with "program" and "round". A figure is
    run[key], or value(run, key) when given. A round whose denominator is
    zero or negative gives no ratio (a growth of nothing or a shrink cannot
    be divided by); neither does a round where either figure is missing.
    """
    return [num / den for num, den in _pairs(runs, num_key, den_key, num_program, den_program, value)
            if den > 0]


def paired_differences(runs, key, num_program, den_program, value=None):
    """num_program's figure less den_program's, per round where both have
    one: for figures near zero (a soak's growth), where a ratio says little."""
    return [num - den for num, den in _pairs(runs, key, key, num_program, den_program, value)]


def parse_timeline(text, started_s):
    """{step: ms after started_s} from a run's standard error.

    started_s: the benchmark's monotonic clock just before exec (the shell
    stamps its marks on the same clock, in microseconds). The first mark of a
    step is the start's; a later one (the dashboard loaded again) is not.
    """
    steps = {}
    for line in text.splitlines():
        match = TIMELINE_LINE.match(line)
        if match is None:
            continue
        step = match.group(2)
        if step not in steps:
            steps[step] = int(match.group(1)) / 1000.0 - started_s * 1000.0
    return steps


def median_timeline(timelines):
    """[(step, median ms, runs with the step)] over the runs, earliest first."""
    values = {}
    for timeline in timelines:
        for step, ms in timeline.items():
            values.setdefault(step, []).append(ms)
    rows = [(step, statistics.median(ms), len(ms)) for step, ms in values.items()]
    return sorted(rows, key=lambda row: row[1])
