#!/usr/bin/python3
"""Differential tests of kelvora on generated files: each case made by a seeded generator, converted
by kelvora and checked against what other readers make of the same input.

Usage: check.py KELVORA PART [--seed N] [--cases N] [--case K] [--keep DIR]

PART is one of
  times   CF time axes of every calendar, unit, origin and step, against cftime's decoding and the
          dates GrADS shows when it opens the descriptor;
  grids   native grids (rotated poles, Lambert, polar stereographic, other mappings, curvilinear
          grids with fills and across 180 degrees, Gaussian grids with strides, one row or column),
          against PROJ's placing of the points and CDO's bilinear remapping, through GrADS;
  levels  levels of every unit, sign and order, against GrADS's own sdfopen of the input.

A case that kelvora must refuse is checked for its status and its one line. A failure names its
seed and its case: `--seed N --case K` runs that case alone, and `--keep DIR` keeps its files.
The seed may also come from KELVORA_DIFFERENTIAL_SEED.

Exits 0 when every case passes, 1 when one fails, 77 when a tool is missing (under CI=true: 1).
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of this run lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

DEFAULT_SEED = 1


class Case:
    """One generated case: `name` says what was drawn; `make(folder)` writes its input files and
    returns the command line; `check(folder, run)` returns the faults found, and
    `grads_script(folder)` (or None) the GrADS lines whose output `check_grads` judges."""

    def __init__(self, number, name):
        self.number, self.name = number, name

    def make(self, folder):
        raise NotImplementedError

    def check(self, folder, run):
        raise NotImplementedError

    def grads_script(self, folder):
        return None

    def check_grads(self, folder, lines):
        return []


class Run:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err


def run_kelvora(kelvora, args, folder):
    r = subprocess.run([kelvora] + args, cwd=folder, capture_output=True, text=True,
                       stdin=subprocess.DEVNULL, timeout=120)
    return Run(r.returncode, r.stdout, r.stderr)


def run_grads(script, folder):
    """Runs a GrADS script in `folder`; its `say` lines. GrADS's own messages are left out by
    prefixing every line the script says with '@ '."""
    with open(os.path.join(folder, "probe.gs"), "w") as f:
        f.write("function main(args)\n" + script + "'quit'\n")
    r = subprocess.run(["grads", "-blc", "run probe.gs"], cwd=folder, capture_output=True,
                       text=True, timeout=600)
    return [line[2:] for line in r.stdout.splitlines() if line.startswith("@ ")]


def descriptor_line(folder, key, name="oskcoads.ctl"):
    with open(os.path.join(folder, name)) as f:
        for line in f:
            if line.startswith(key):
                return line.rstrip("\n")
    return ""


def refusal_faults(run, status, line):
    """The faults of a run that must be refused with `status` and exactly `line`."""
    faults = []
    if run.status != status:
        faults.append("status %d, not %d" % (run.status, status))
    if run.err != line + "\n":
        faults.append("printed %r, not %r" % (run.err, line + "\n"))
    return faults


def tools_missing(tools, modules):
    missing = [t for t in tools if not shutil.which(t)]
    for module in modules:
        try:
            __import__(module)
        except ImportError:
            missing.append("python3-" + module.lower())
    return missing


def unavailable(reason):
    if os.environ.get("CI") == "true":
        print("FAIL: " + reason, file=sys.stderr)
        return 1
    print("SKIP: " + reason)
    return 77


def case_random(seed, part, number):
    """The generator of one case, so that each case can be made again alone."""
    return random.Random("%s:%s:%d" % (seed, part, number))


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__.strip().splitlines()[2][7:])
    parser.add_argument("kelvora")
    parser.add_argument("part", choices=["times", "grids", "levels"])
    parser.add_argument("--seed", default=os.environ.get("KELVORA_DIFFERENTIAL_SEED",
                                                         str(DEFAULT_SEED)))
    parser.add_argument("--cases", type=int)
    parser.add_argument("--case", type=int, action="append")
    parser.add_argument("--keep")
    args = parser.parse_args(argv[1:])
    kelvora = os.path.abspath(args.kelvora)

    if args.part == "times":
        import time_axes as part
    elif args.part == "grids":
        import native_grids as part
    else:
        import level_axes as part
    missing = tools_missing(part.TOOLS, part.MODULES)
    if missing:
        return unavailable("not installed: " + ", ".join(missing))

    count = args.cases or part.CASES
    numbers = args.case or range(count)
    cases = [part.make_case(case_random(args.seed, args.part, k), k) for k in numbers]
    top = args.keep or tempfile.mkdtemp(prefix="kelvora-differential-")
    os.makedirs(top, exist_ok=True)
    folders = {c.number: os.path.join(top, "case%d" % c.number) for c in cases}
    try:
        commands = {}
        for c in cases:  # the netCDF library is not safe for threads: files made in turn
            os.makedirs(folders[c.number], exist_ok=True)
            commands[c.number] = c.make(folders[c.number])
        workers = min(8, os.cpu_count() or 1)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            runs = dict(zip((c.number for c in cases),
                            pool.map(lambda c: run_kelvora(kelvora, commands[c.number],
                                                           folders[c.number]), cases)))
        faults = {c.number: c.check(folders[c.number], runs[c.number]) for c in cases}
        part.check_with_grads([c for c in cases if not faults[c.number]], folders, faults, top)
    finally:
        if not args.keep:
            shutil.rmtree(top, ignore_errors=True)
    failed = 0
    for c in cases:
        if faults[c.number]:
            failed += 1
            print("FAIL seed %s case %d (%s): kelvora %s" %
                  (args.seed, c.number, c.name, " ".join(commands[c.number])))
            for fault in faults[c.number]:
                print("       " + fault)
            print("       again alone: %s %s %s --seed %s --case %d --keep DIR" %
                  (argv[0], args.kelvora, args.part, args.seed, c.number))
    print("%s, seed %s: %d of %d cases passed" % (args.part, args.seed, len(cases) - failed,
                                                  len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
