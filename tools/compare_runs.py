#!/usr/bin/python3
"""Runs two kelvora programs over the same inputs and option sets and compares everything they
leave: the exit status, both streams and every file written. Used to show that a change of the
code's structure changes no output.

    tools/compare_runs.py OLD_KELVORA NEW_KELVORA SAMPLE_PROGRAM [REALDATA_PRODUCTS_FOLDER]

SAMPLE_PROGRAM is a kelvora-sample that makes the synthetic inputs; the folder holds the real-data
products that tests/realdata/fixtures.py makes (build-test/realdata/products). Small inputs of
several files and of model grids (series, periods, levels, native grids: compare_families.py) are
made with ncgen. Prints one line per difference and a count of runs; exits 1 when any run differs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_families  # noqa: E402

# Options that every half-degree input takes, and the inputs' own extra ones.
HALF_DEGREE_OPTIONS = [
    [], ["-s"], ["-a"], ["-v"], ["-g", "-s", "-a"], ["-i", "5,700,7", "-j", "2,359,5"],
    ["-s", "-i", "300,420,1", "-j", "2,359,5"], ["-X", "-10,10,1", "-Y", "-30,30,0.5"],
    ["-X", "170,190,1"], ["-X", "30,60,1", "-s"], ["-Y", "10,20,0.5"], ["-o", "out/x.dat"],
    ["-o", "x.dat", "-c", "y.ctl"], ["-o", "/dev/stdout"], ["-v", "-o", "/dev/stdout"],
    ["-a", "-o", "/dev/stdout"], ["--raw"], ["--names", "abc"], ["-i", "1,720,720"],
    ["-m", "0,5"], ["-X", "400,500,1"], ["-z", "1,1,1"], ["-i", "1,721,1"], [],
]
MONTHLY_OPTIONS = [["-m", "3,5"], ["-m", "12,12", "-s"], ["-w", "1,52"], ["-t", "2,11,3"],
                   ["--time", "month", "-m", "2,2"], ["--var", "var,var"], ["--var", "nosuch"]]
WEEKLY_OPTIONS = [["-w", "10,20"], ["-w", "52,52", "-v"], ["-w", "1,52", "-s", "-a"], ["-m", "1,1"],
                  ["-t", "1,52,13", "--time", "week"], ["-w", "1,1", "--time", "nosuch"]]


def samples(program, folder):
    """({name: path}, arguments) of the synthetic inputs."""
    made = []
    for name, flags, options in [
            ("place.nc", ["-p"], MONTHLY_OPTIONS),
            ("place64.nc", ["-p", "-f", "64bit"], MONTHLY_OPTIONS[:2]),
            ("place4.nc", ["-p", "-f", "netcdf4"], MONTHLY_OPTIONS[:3]),
            ("placez.nc", ["-p", "-f", "deflate"], MONTHLY_OPTIONS),
            ("sst.nc", [], MONTHLY_OPTIONS[:2]),
            ("week.nc", ["-w", "-p"], WEEKLY_OPTIONS),
            ("weekz.nc", ["-w", "-p", "-f", "deflate"], WEEKLY_OPTIONS[:3])]:
        path = os.path.join(folder, name)
        subprocess.run([program] + flags + [path], check=True)
        for extra in HALF_DEGREE_OPTIONS:
            made.append(({name: path}, extra + [name]))
        for extra in options:
            made.append(({name: path}, ["-v"] + extra + [name]))
            made.append(({name: path}, extra + [name]))
    return made


# The real products: the variable, the time dimension, and how to read their times.
REAL = {
    "airt_double.nc": ("AIRT", "TIME", ["-m", "1,12"]),
    "coads_sst.nc": ("SST", "TIME", ["-m", "1,12"]),
    "navy_winds.nc": ("UWND,VWND", "TIME", ["-t", "1,12,1"]),
    "ocean_atlas.nc": ("TEMP", "TIME", ["-m", "1,1"]),
    "slp_missing.nc": ("SLP", "TIME", ["-m", "1,12"]),
    "sst.nc": ("SST", "TIME", ["-m", "1,12"]),
    "sst_180.nc": ("SST", "TIME", ["-m", "1,12"]),
    "sst_2deg.nc": ("SST", "TIME", ["-m", "1,1"]),
    "sst_gaussian.nc": ("SST", "TIME", ["-m", "1,2"]),
    "sst_hourly.nc": ("SST", "TIME", ["-t", "1,3,1"]),
    "sst_lon0.nc": ("SST", "TIME", ["-m", "1,12"]),
    "sst_noleap.nc": ("SST", "TIME", ["-t", "1,3,1"]),
    "sst_ns.nc": ("SST", "TIME", ["-m", "1,3"]),
    "sst_packed.nc": ("SST", "TIME", ["-m", "1,3"]),
    "sst_poles.nc": ("SST", "TIME", ["-m", "1,1"]),
    "sst_regional.nc": ("SST", "TIME", ["-m", "1,1"]),
    "sst_series.nc": ("SST", "TIME", ["-t", "1,10,1"]),
    "temp_1deg.nc": ("TEMP", "time", ["-m", "1,1"]),
    "temp_depths.nc": ("TEMP", "time", ["-m", "1,1"]),
    "temp_fill.nc": ("TEMP", "time", ["-m", "1,1"]),
}
REAL_OPTIONS = [[], ["-v"], ["-s"], ["-a"], ["-X", "-30,30,2", "-Y", "-40,40,2"],
                ["-i", "3,10,2", "-j", "2,8,3"], ["-o", "/dev/stdout"], ["-z", "1,5,2"],
                ["-X", "170,190,1"], ["--raw"]]


def real_runs(folder):
    runs = []
    for name, (var, time, times) in sorted(REAL.items()):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        base = ["--var", var, "--time", time] + times
        for extra in REAL_OPTIONS:
            runs.append(({name: path}, base + extra + [name]))
        runs.append(({name: path}, ["--var", var, name]))  # without the time dimension: refused
        runs.append(({name: path}, [name]))
    return runs


def family_runs(folder):
    runs = []
    for _, files, argument_lists in compare_families.families(folder):
        for arguments in argument_lists:
            runs.append((files, arguments))
    return runs


def run(program, files, arguments, folder, grid_file):
    """What one run leaves: status, streams (the grid file's path made neutral) and files."""
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    for name, path in files.items():
        os.symlink(path, os.path.join(folder, name))
    done = subprocess.run([program] + arguments, cwd=folder, capture_output=True, timeout=600)
    streams = [s.replace(grid_file.encode(), b"GRID") for s in (done.stdout, done.stderr)]
    files = {}
    for root, _, names in os.walk(folder):
        for n in names:
            full = os.path.join(root, n)
            if not os.path.islink(full):
                with open(full, "rb") as f:
                    text = f.read()
                # A stamp names the process that made it, which differs from run to run.
                if n.endswith(".kelvora"):
                    text = re.sub(rb"made by [^\n]*", b"made by MAKER", text)
                files[os.path.relpath(full, folder)] = text
    return done.returncode, streams, files


def main():
    old, new, sample = sys.argv[1:4]
    real = sys.argv[4] if len(sys.argv) > 4 else None
    grids = [os.path.join(os.path.dirname(os.path.abspath(p)), "kelvora-grid.txt")
             for p in (old, new)]
    work = tempfile.mkdtemp(prefix="kelvora-compare-")
    try:
        inputs = os.path.join(work, "inputs")
        os.makedirs(inputs)
        runs = (samples(sample, inputs) + family_runs(os.path.join(work, "families")) +
                (real_runs(real) if real else []))
        differ = complete = 0
        for k, (files, arguments) in enumerate(runs):
            results = []  # old, new
            for program, grid, side in ((old, grids[0], "old"), (new, grids[1], "new")):
                folder = os.path.join(work, "%d-%s" % (k, side))
                os.makedirs(folder)
                results.append(run(program, files, arguments, folder, grid))
                shutil.rmtree(folder)
            complete += results[0][0] == 0
            if results[0] != results[1]:
                differ += 1
                a, b = results
                what = [w for w, x, y in (("status", a[0], b[0]), ("streams", a[1], b[1]),
                                          ("files", a[2], b[2])) if x != y]
                print("differs (%s): %s" % (", ".join(what), " ".join(arguments)))
                if "streams" in what:
                    print("  old:", a[1], "\n  new:", b[1])
        print("%d runs (%d complete conversions), %d differ" % (len(runs), complete, differ))
        return 1 if differ else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
