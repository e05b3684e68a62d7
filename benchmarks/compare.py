#!/usr/bin/env python3
"""Side-by-side figures from the benchmark program's JSON output.

Runs build/bench/benchmarks/rdmutils_benchmarks (or reads a JSON file it
wrote) and prints, for each table and size, a markdown table: our time per
operation, its ratio to each peer from the same run (ours / peer, below 1
means ours is faster) and the heap bytes per entry after a fill. With
matplotlib installed it also draws those ratios by size into a PNG.

  benchmarks/compare.py                        # run the full benchmark once
  benchmarks/compare.py --json a.json --json b.json   # read earlier runs
  benchmarks/compare.py --rounds 5 -- --benchmark_filter=/1000/
  benchmarks/compare.py --keys paths           # the same on the file-path keys
  benchmarks/compare.py --keys short           # identifier-like keys (or: scripts)
"""

import argparse
import json
import math
import os
import re
import statistics
import subprocess
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BINARY = os.path.join(ROOT, "build", "bench", "benchmarks", "rdmutils_benchmarks")
# The key sets (the program's RDMUTILS_BENCH_KEYS): each has its plot and its
# section of the README.
KEY_SETS = {
    "generated": (os.path.join(ROOT, "benchmarks", "ratios.png"), "benchmark-table"),
    "paths": (os.path.join(ROOT, "benchmarks", "ratios-paths.png"), "benchmark-table-paths"),
    "short": (os.path.join(ROOT, "benchmarks", "ratios-short.png"), "benchmark-table-short"),
    "scripts": (os.path.join(ROOT, "benchmarks", "ratios-scripts.png"),
                "benchmark-table-scripts"),
}
DEFAULT_RUN_ARGS = ["--benchmark_min_time=0.1"]

OURS = "ours"
PEER_ORDER = ["std::unordered_map", "absl::flat_hash_map", "absl::node_hash_map", "QHash",
              "GHashTable", "std::unordered_set"]
# Our own typed calls (FindString, FindRef, FindBorrowed, Contains), owned
# blocks read with FindOwned, counted objects put as borrowed and read with
# FindBorrowed, a held GetIUnknown, and the typed calls by a UTF-16 or a
# UTF-8 view, beside our untyped calls: shown in the tables (ours ÷ variant
# above 1: the variant is faster), left out of the plot of ours against the
# peers.
OUR_VARIANTS = ["ours-typed", "ours-owned", "ours-borrowed", "ours-held", "ours-view", "ours-utf8"]
# Tables that only our variants are timed on; not plotted.
VARIANT_TABLES = {"internal_table_objects", "pointer_table_objects"}
TABLES = {
    "string_table": ("QELRDMUnicodeStringHashtable, string values", "GetString"),
    "string_table_objects": ("QELRDMUnicodeStringHashtable, counted objects", "GetIUnknown"),
    "internal_table": ("QELRDMInternalUnicodeStringHashtable, borrowed pointers", "GetPointer"),
    "pointer_table": ("QELRDMPointerHashtable, address keys", "GetPointer"),
    "internal_table_objects": ("QELRDMInternalUnicodeStringHashtable, counted objects",
                               "GetIUnknown"),
    "pointer_table_objects": ("QELRDMPointerHashtable, counted objects", "GetIUnknown"),
    "string_table_find": ("QELRDMUnicodeStringHashtable, string values, finds without a copy",
                          "FindString"),
    "string_table_utf8": ("QELRDMUnicodeStringHashtable, string values, finds by UTF-8 keys",
                          "FindString"),
    "base_table": ("QELSysSimpleHashTable (the index alone)", "Locate"),
}
WORKLOADS = ["fill", "hit", "miss", "contains", "remove", "chase", "churn"]
BYTES = "bytes"
TIME_UNITS_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def workload_label(table, workload):
    lookup = TABLES[table][1]
    return {
        "fill": "fill (one put)",
        "hit": f"hit ({lookup})",
        "miss": f"miss ({lookup})",
        "contains": "Contains, hit" if lookup == "FindString" else "ContainsKey, hit",
        "remove": "RemoveKey, random order",
        "chase": "dependent hit (latency)",
        "churn": "remove + insert",
    }[workload]


def run_benchmark(binary, json_path, extra, keys):
    if not os.path.exists(binary):
        sys.exit(f"{binary} not found: build it with `cmake --workflow --preset bench`")
    command = [binary, f"--benchmark_out={json_path}", "--benchmark_out_format=json"]
    command += extra if extra else DEFAULT_RUN_ARGS
    print("running:", " ".join(command), file=sys.stderr)
    environment = dict(os.environ, RDMUTILS_BENCH_KEYS=keys)
    subprocess.run(command, check=True, stdout=sys.stderr, env=environment)


def read_round(json_path):
    """One run: {(table, size, workload, contender): ns per operation} (the
    median of its repetitions) and the same for heap bytes per entry."""
    with open(json_path, encoding="utf-8") as file:
        data = json.load(file)
    samples, bytes_samples = defaultdict(list), defaultdict(list)
    medians, bytes_medians = {}, {}
    for bench in data["benchmarks"]:
        name = bench.get("run_name", bench["name"])
        match = re.fullmatch(r"([a-z0-9_]+)/([a-z]+)/(\d+)/(.+)", name)
        if not match:
            continue
        key = (match[1], int(match[3]), match[2], match[4])
        ns = bench["cpu_time"] * TIME_UNITS_NS[bench.get("time_unit", "ns")]
        if bench.get("run_type") == "aggregate":
            if bench.get("aggregate_name") == "median":
                medians[key] = ns
                if "bytes_per_entry" in bench:
                    bytes_medians[key] = bench["bytes_per_entry"]
            continue
        samples[key].append(ns)
        if "bytes_per_entry" in bench:
            bytes_samples[key].append(bench["bytes_per_entry"])
    times = {key: statistics.median(values) for key, values in samples.items()}
    times.update(medians)
    heap = {key: statistics.median(values) for key, values in bytes_samples.items()}
    heap.update(bytes_medians)
    return times, heap, data.get("context", {})


class Results:
    """Every round's figures. Our time is the median over the rounds, a
    ratio the median of the rounds' own ratios (ours and the peer timed in
    the same run)."""

    def __init__(self, paths):
        self.rounds = [read_round(path) for path in paths]
        self.context = self.rounds[0][2] if self.rounds else {}
        self.cases = sorted({(key[0], key[1]) for times, _, _ in self.rounds for key in times},
                            key=lambda case: (list(TABLES).index(case[0]) if case[0] in TABLES
                                              else len(TABLES), case[1]))

    def contenders(self, table, size):
        present = {key[3] for times, _, _ in self.rounds for key in times
                   if key[:2] == (table, size)}
        return [peer for peer in PEER_ORDER + OUR_VARIANTS if peer in present]

    def has(self, table, size, workload):
        return any((table, size, workload, OURS) in times for times, _, _ in self.rounds)

    def ours(self, table, size, workload):
        return self._median([times.get((table, size, workload, OURS))
                             for times, _, _ in self.rounds])

    def ratio(self, table, size, workload, peer):
        return self._median([
            times[(table, size, workload, OURS)] / times[(table, size, workload, peer)]
            for times, _, _ in self.rounds
            if (table, size, workload, OURS) in times and times.get((table, size, workload, peer))])

    def heap(self, table, size, contender):
        return self._median([heap.get((table, size, "fill", contender))
                             for _, heap, _ in self.rounds])

    @staticmethod
    def _median(values):
        values = [value for value in values if value is not None]
        return statistics.median(values) if values else None


def markdown(results):
    lines = []
    skipped = results.context.get("peers_skipped")
    if skipped:
        lines += [f"Skipped peers: {skipped}", ""]
    for table, size in results.cases:
        if table not in TABLES:
            continue
        peers = results.contenders(table, size)
        lines.append(f"**{TABLES[table][0]}, {size:,} entries** "
                     "(ours in ns per operation; ours ÷ peer, below 1 = ours faster)")
        lines.append("")
        lines.append("| workload | ours | " + " | ".join(f"÷ {peer}" for peer in peers) + " |")
        lines.append("|---|---:|" + "---:|" * len(peers))
        for workload in WORKLOADS:
            if not results.has(table, size, workload):
                continue
            cells = []
            for peer in peers:
                ratio = results.ratio(table, size, workload, peer)
                cells.append("–" if ratio is None else f"{ratio:.2f}")
            lines.append(f"| {workload_label(table, workload)} | "
                         f"{results.ours(table, size, workload):.1f} | " + " | ".join(cells) + " |")
        ours_heap = results.heap(table, size, OURS)
        if ours_heap is not None:
            cells = []
            for peer in peers:
                heap = results.heap(table, size, peer)
                cells.append("–" if heap is None else f"{heap:.0f} B")
            lines.append(f"| heap bytes per entry (ours; each peer's) | {ours_heap:.0f} B | "
                         + " | ".join(cells) + " |")
        lines.append("")
    return "\n".join(lines)


def plot(results, path):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as pyplot
        from matplotlib.ticker import FixedLocator, NullFormatter, NullLocator
    except ImportError:
        print("matplotlib not found (Debian: python3-matplotlib): no plot drawn", file=sys.stderr)
        return
    tables = [table for table in TABLES if table != "base_table" and table not in VARIANT_TABLES
              and any(case[0] == table for case in results.cases)]
    columns = [workload for workload in WORKLOADS if workload != "churn"] + [BYTES]
    figure, axes = pyplot.subplots(len(tables), len(columns), squeeze=False, sharex=True,
                                   figsize=(3.0 * len(columns), 2.6 * len(tables)))
    handles = {}
    for row_index, table in enumerate(tables):
        sizes = sorted(size for (name, size) in results.cases if name == table)
        labelled = False
        for column_index, workload in enumerate(columns):
            axis = axes[row_index][column_index]
            axis.axhline(1.0, color="black", linewidth=0.8)
            axis.set_xscale("log")
            axis.set_yscale("log")
            for peer in PEER_ORDER:
                points = []
                for size in sizes:
                    if workload == BYTES:
                        ours, theirs = results.heap(table, size, OURS), results.heap(table, size, peer)
                        ratio = ours / theirs if ours is not None and theirs else None
                    else:
                        ratio = results.ratio(table, size, workload, peer)
                    if ratio is not None:
                        points.append((size, ratio))
                if points:
                    xs, ys = zip(*points)
                    (line,) = axis.plot(xs, ys, marker="o", label=peer,
                                        color=f"C{PEER_ORDER.index(peer)}")
                    handles[peer] = line
            if not axis.lines[1:]:
                axis.set_visible(False)
                continue
            low, high = axis.get_ylim()
            ticks = [tick for tick in (0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8, 16, 32)
                     if low <= tick <= high]
            axis.yaxis.set_major_locator(FixedLocator(ticks or [1.0]))
            axis.yaxis.set_major_formatter(lambda value, _: f"{value:g}")
            axis.yaxis.set_minor_locator(NullLocator())
            axis.yaxis.set_minor_formatter(NullFormatter())
            axis.set_xticks(sizes, [f"{size:.0e}".replace("+0", "") for size in sizes])
            axis.xaxis.set_minor_locator(NullLocator())
            if row_index == 0 or not axes[0][column_index].get_visible():
                axis.set_title("heap bytes per entry" if workload == BYTES
                               else workload_label(table, workload).split(" (")[0])
            if not labelled:
                labelled = True
                axis.set_ylabel(table.replace("_", " ") + "\nours ÷ peer")
            if row_index == len(tables) - 1:
                axis.set_xlabel("entries")
    figure.suptitle("Ours ÷ peer by table size (below 1: ours faster or smaller)")
    figure.legend(list(handles.values()), list(handles), loc="upper center",
                  bbox_to_anchor=(0.5, 0.965), ncol=len(handles), frameon=False)
    figure.tight_layout(rect=(0, 0, 1, 0.93))
    figure.savefig(path, dpi=90)
    print(f"plot written to {path}", file=sys.stderr)


def update_readme(path, text, marker):
    with open(path, encoding="utf-8") as file:
        readme = file.read()
    readme_begin, readme_end = f"<!-- {marker}:begin -->", f"<!-- {marker}:end -->"
    begin, end = readme.find(readme_begin), readme.find(readme_end)
    if begin < 0 or end < begin:
        sys.exit(f"{path} has no {readme_begin} ... {readme_end} section")
    readme = readme[:begin + len(readme_begin)] + "\n" + text + "\n" + readme[end:]
    with open(path, "w", encoding="utf-8") as file:
        file.write(readme)
    print(f"table written into {path}", file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--json", action="append",
                        help="read this benchmark JSON instead of running; given several "
                        "times, each file is one round")
    parser.add_argument("--rounds", type=int, default=1,
                        help="run the benchmark this many times and take medians over the "
                        "rounds (default 1)")
    parser.add_argument("--out", default=None,
                        help="where a run writes its JSON: OUT-1.json, OUT-2.json, ... "
                        "(by default build/bench/results, or results-KEYS for another key set)")
    parser.add_argument("--binary", default=DEFAULT_BINARY, help="the benchmark program")
    parser.add_argument("--keys", choices=list(KEY_SETS), default="generated",
                        help="the string keys: generated (the default) or file paths")
    parser.add_argument("--plot", help="the PNG to draw ('' for none; by default "
                        "benchmarks/ratios.png, or ratios-paths.png for the paths)")
    parser.add_argument("--update-readme", metavar="README",
                        help="also put the tables between <!-- benchmark-table:begin --> and "
                        "<!-- benchmark-table:end --> (benchmark-table-paths for the paths)")
    parser.add_argument("benchmark_args", nargs="*",
                        help="after --: arguments for the benchmark program "
                        f"(default: {' '.join(DEFAULT_RUN_ARGS)})")
    args = parser.parse_args()

    paths = args.json or []
    out = args.out or os.path.join(ROOT, "build", "bench",
                                   "results" if args.keys == "generated"
                                   else f"results-{args.keys}")
    if not paths:
        for number in range(1, args.rounds + 1):
            path = f"{out}-{number}.json"
            run_benchmark(args.binary, path, args.benchmark_args, args.keys)
            paths.append(path)
    results = Results(paths)
    if not results.cases:
        sys.exit(f"no side-by-side results in {' '.join(paths)}")
    ran_on = results.context.get("key_set", "generated")
    if ran_on != args.keys:
        sys.exit(f"the results are of the {ran_on} keys, not the {args.keys} keys: "
                 f"pass --keys {ran_on}")
    default_plot, marker = KEY_SETS[args.keys]
    text = markdown(results)
    print(text)
    if args.update_readme:
        update_readme(args.update_readme, text, marker)
    plot_path = default_plot if args.plot is None else args.plot
    if plot_path:
        plot(results, plot_path)


if __name__ == "__main__":
    main()
