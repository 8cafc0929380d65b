#!/usr/bin/python3
"""Where a process's resident memory went between two /proc/PID/smaps copies.

Groups the mappings by kind (the C heap, anonymous mappings by size class,
shared-memory files, stacks, each library) and prints, for every group whose
resident size changed, Rss and Anonymous before, after and the difference.
Reads copies such as bench/soak.py --smaps writes.

    bench/smaps_diff.py before.smaps after.smaps
"""

import re
import sys

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$")


def groups(path):
    out = {}
    key = None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                start, end, name = int(m.group(1), 16), int(m.group(2), 16), m.group(3).strip()
                size_mib = (end - start) / (1 << 20)
                if not name:
                    # Anonymous mappings: glibc's thread arenas are 64 MiB
                    # reservations; the engine's allocator uses other sizes.
                    name = "anon, 64 MiB reservation" if abs(size_mib - 64) < 0.01 else (
                        "anon, >= 1 MiB" if size_mib >= 1 else "anon, < 1 MiB")
                elif name.startswith("/memfd:"):
                    name = name.split(" (deleted)")[0]
                elif name.startswith("[stack"):
                    name = "[stack]"
                key = name
                out.setdefault(key, {"Rss": 0, "Anonymous": 0, "count": 0})
                out[key]["count"] += 1
                continue
            field, _, rest = line.partition(":")
            if key is not None and field in ("Rss", "Anonymous"):
                out[key][field] += int(rest.split()[0])
    return out


def main():
    before, after = groups(sys.argv[1]), groups(sys.argv[2])
    rows = []
    for key in set(before) | set(after):
        b = before.get(key, {"Rss": 0, "Anonymous": 0, "count": 0})
        a = after.get(key, {"Rss": 0, "Anonymous": 0, "count": 0})
        if a["Rss"] != b["Rss"]:
            rows.append((a["Rss"] - b["Rss"], key, b, a))
    rows.sort(key=lambda r: -abs(r[0]))
    print("| mappings | count before / after | Rss before / after (KiB) | Anonymous before / after (KiB) | Rss change (KiB) |")
    print("|---|---:|---:|---:|---:|")
    for delta, key, b, a in rows:
        print(f"| {key} | {b['count']} / {a['count']} | {b['Rss']:,} / {a['Rss']:,} | "
              f"{b['Anonymous']:,} / {a['Anonymous']:,} | {delta:+,} |")
    total = sum(r[0] for r in rows)
    print(f"| all | | | | {total:+,} |")


if __name__ == "__main__":
    main()
