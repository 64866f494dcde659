#!/usr/bin/env python3
"""Whole-process timings of okb learn --folds K against okb batch on the same cases.

learn-folds-timing.py OKB [--cores 0,1] [--runs 21] [--folds 5] [--counts 400,4000]
For each count, makes the houseplant cases with scripts/make-houseplant-cases (400 is the
bundled file) and a base learned from all of them (okb learn -o), then times, in turn:
okb batch over all the cases on that learned base (each fold's base is learned alike, with
a rule for every outcome and evidence, and its held-out cases are a fifth of them), okb
batch on the written base, and okb learn --folds K. Prints the medians; the goal is a ratio
folds / batch-on-learned under 2: learning and loading K bases costs less than the batches.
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
    learned = os.path.join(tmp, "learned-%d.okb" % n)
    with open(cases, "w", encoding="utf-8", newline="") as f:
        subprocess.run([os.path.join(root, "scripts", "make-houseplant-cases"), str(n)], stdout=f, check=True)
    subprocess.run([a.okb, "learn", cases, "--base", base, "-o", learned], stdout=subprocess.DEVNULL, check=True)
    on_learned, on_written, folds = [], [], []
    for _ in range(a.runs):
        on_learned.append(timed([a.okb, "batch", learned, cases]))
        on_written.append(timed([a.okb, "batch", base, cases]))
        folds.append(timed([a.okb, "learn", cases, "--base", base, "--folds", str(a.folds)]))
    l, w, f = (statistics.median(x) for x in (on_learned, on_written, folds))
    print("%6d cases: batch on learned %.1f ms, on written %.1f ms, learn --folds %d %.1f ms; "
          "folds / batch on learned %.2f (fastest %.1f / %.1f ms)"
          % (n, l * 1e3, w * 1e3, a.folds, f * 1e3, f / l, min(on_learned) * 1e3, min(folds) * 1e3))
