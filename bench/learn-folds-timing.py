#!/usr/bin/env python3
"""Whole-process timings of okb learn --folds K against okb batch on the same cases.

learn-folds-timing.py OKB [--cores 0,1] [--runs 21] [--folds 5] [--counts 400,4000]
For each count, makes the houseplant cases with scripts/make-houseplant-cases (400 is the
bundled file), then times, in turn: okb batch over all the cases once, and okb learn --folds K
(which learns K bases and runs every case once, held out). Prints the medians and their ratio;
the goal is a ratio under 2: the folds cost less than two batches over the same cases.
"""
import argparse, os, statistics, subprocess, sys, tempfile, time

p = argparse.ArgumentParser()
p.add_argument("okb")
p.add_argument("--cores", default="0,1")
p.add_argument("--runs", type=int, default=21)
p.add_argument("--folds", type=int, default=5)
p.add_argument("--counts", default="400,4000")
a = p.parse_args()
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
base = os.path.join(root, "examples", "houseplant.okb")
tmp = tempfile.mkdtemp(prefix="learn-folds-")

def timed(c):
    c = (["taskset", "-c", a.cores] if a.cores else []) + c
    t = time.perf_counter()
    r = subprocess.run(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode != 0:
        sys.exit("failed (%d): %s" % (r.returncode, " ".join(c)))
    return time.perf_counter() - t

for n in [int(x) for x in a.counts.split(",")]:
    cases = os.path.join(tmp, "cases-%d.csv" % n)
    with open(cases, "w", encoding="utf-8", newline="") as f:
        subprocess.run([os.path.join(root, "scripts", "make-houseplant-cases"), str(n)], stdout=f, check=True)
    batch, folds = [], []
    for _ in range(a.runs):
        batch.append(timed([a.okb, "batch", base, cases]))
        folds.append(timed([a.okb, "learn", cases, "--base", base, "--folds", str(a.folds)]))
    b, f = statistics.median(batch), statistics.median(folds)
    print("%6d cases: batch %.1f ms, learn --folds %d %.1f ms, ratio %.2f (fastest %.1f / %.1f ms)"
          % (n, b * 1e3, a.folds, f * 1e3, f / b, min(batch) * 1e3, min(folds) * 1e3))
