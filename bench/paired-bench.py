#!/usr/bin/env python3
"""Paired in-process timings: two builds of one Google Benchmark program run in turn.
paired-bench.py OLD NEW FILTER [--cores 0,1] [--rounds 9]  -> per benchmark: median of round medians, old/new."""
import argparse, json, statistics, subprocess, collections
p = argparse.ArgumentParser(); p.add_argument("old"); p.add_argument("new"); p.add_argument("filter")
p.add_argument("--cores"); p.add_argument("--rounds", type=int, default=9); a = p.parse_args()
res = {"old": collections.defaultdict(list), "new": collections.defaultdict(list)}
def run(tag, b):
    c = [b, f"--benchmark_filter={a.filter}", "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
    if a.cores: c = ["taskset", "-c", a.cores] + c
    out = subprocess.run(c, capture_output=True, text=True).stdout
    for bm in json.loads(out)["benchmarks"]:
        if bm.get("aggregate_name") == "median":
            res[tag][bm["run_name"]].append(bm["real_time"] * {"ns":1e-6,"us":1e-3,"ms":1,"s":1e3}[bm["time_unit"]])
for i in range(a.rounds):
    order = [("old", a.old), ("new", a.new)] if i % 2 == 0 else [("new", a.new), ("old", a.old)]
    for t, b in order: run(t, b)
for name in sorted(res["old"]):
    o, n = statistics.median(res["old"][name]), statistics.median(res["new"][name])
    print(f"{name:40} old {o:9.3f} ms  new {n:9.3f} ms  old/new {o/n:.2f}  (min {min(res['old'][name]):.3f} / {min(res['new'][name]):.3f})", flush=True)
