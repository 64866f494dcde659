#!/usr/bin/env python3
"""Paired whole-process timings of two okb binaries, runs taken in turn.

paired-okb.py OLD_OKB NEW_OKB [--cores 0,1] [--runs 7] [--only check-plain,...] [--sizes 1000,10000,100000]
Prints, per work and size: median old, median new (seconds), old/new ratio (>1: new faster),
and the fastest of each. Bases: /tmp/okb-bench-0/kb-v1-n{N}-r20[-protected].okb (okb_bench_engine makes them; OKB_BENCH_DIR as there).
"""
import argparse, os, subprocess, statistics, sys, tempfile, time

p = argparse.ArgumentParser()
p.add_argument("old"); p.add_argument("new")
p.add_argument("--cores", default=None)
p.add_argument("--runs", type=int, default=7)
p.add_argument("--only", default="check-plain,check-protected,consult")
p.add_argument("--sizes", default="1000,10000,100000")
p.add_argument("--wc", action="store_true", help="also time wc -l on the plain file")
a = p.parse_args()
bench = os.environ.get("OKB_BENCH_DIR", f"/tmp/okb-bench-{os.getuid()}")
tmp = tempfile.mkdtemp(prefix="pair-")
answers = os.path.join(tmp, "answers.txt")
with open(answers, "w") as f:
    for i in range(200):
        f.write(["5", "-5", "3", "-2", "0", "4"][i % 6] + "\n")

def cmd(binary, work, n):
    plain = f"{bench}/kb-v1-n{n}-r20.okb"
    prot = f"{bench}/kb-v1-n{n}-r20-protected.okb"
    if work == "check-plain": c = [binary, "check", plain]
    elif work == "check-protected": c = [binary, "check", prot]
    elif work == "consult": c = [binary, "consult", plain, "--answers", answers, "--protocol", os.path.join(tmp, "p.txt")]
    elif work == "wc": c = ["wc", "-l", plain]
    else: sys.exit("unknown work " + work)
    if a.cores: c = ["taskset", "-c", a.cores] + c
    return c

def run(c):
    t = time.perf_counter()
    r = subprocess.run(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = time.perf_counter() - t
    if r.returncode not in (0,):
        sys.exit(f"failed ({r.returncode}): {' '.join(c)}")
    return d

for work in a.only.split(","):
    for n in a.sizes.split(","):
        co, cn = cmd(a.old, work, n), cmd(a.new, work, n)
        run(co); run(cn)  # warm the page cache
        old, new, wc = [], [], []
        for i in range(a.runs):
            if i % 2 == 0: old.append(run(co)); new.append(run(cn))
            else: new.append(run(cn)); old.append(run(co))
            if a.wc: wc.append(run(cmd(a.old, "wc", n)))
        mo, mn = statistics.median(old), statistics.median(new)
        line = f"{work:16} {n:>7}  old {mo:.4f}  new {mn:.4f}  old/new {mo/mn:.2f}   fastest {min(old):.4f} / {min(new):.4f}"
        if a.wc:
            mw = statistics.median(wc)
            line += f"   wc {mw:.4f}  new/wc {mn/mw:.1f}x (fastest {min(new)/min(wc):.1f}x)"
        print(line, flush=True)
