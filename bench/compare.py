"""Times kelvora against its peers on every input layout and measures its peak memory.

Run by bench/run.sh with a fresh work folder. It makes the inputs there (the sample maker's
place-value files, and every layout with nccopy), runs each comparison with the commands in
alternation, takes medians, checks that kelvora and the peer wrote the same bytes, and prints one
table, which it also writes to --results. The first run of kelvora in each comparison is not timed
but measured: its peak memory (GNU time) and the bytes zlib inflated in it (the counting shim,
--inflate-count) against the bytes it wrote. With --large it also runs the large rows (large.py).
"""
import argparse
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import threading
import time

import numpy

# name, nccopy options (after -k), target of kelvora / ncks -b. {t}, {y} and {x} stand for the
# sample's time, latitude and longitude dimensions. The first entry is the sample itself.
LAYOUTS = [
    ("classic", None, 0.25),
    ("64-bit offset", ["-k", "64-bit-offset"], 0.5),
    ("CDF5", ["-k", "cdf5"], 0.5),
    ("netCDF-4, contiguous", ["-k", "netCDF-4"], 0.5),
    ("netCDF-4, one chunk per field", ["-k", "netCDF-4", "-c", "{t}/1,{y}/360,{x}/720"], 0.5),
    ("netCDF-4, deflate 1, default chunks", ["-k", "netCDF-4", "-d", "1"], 0.5),
    ("netCDF-4, deflate 5, shuffle", ["-k", "netCDF-4", "-d", "5", "-s"], 0.5),
    ("netCDF-4, deflate 1, chunks 1×90×180",
     ["-k", "netCDF-4", "-d", "1", "-c", "{t}/1,{y}/90,{x}/180"], 0.5),
    ("netCDF-4, deflate 1, chunks 13×90×180 (across weeks)",
     ["-k", "netCDF-4", "-d", "1", "-c", "{t}/13,{y}/90,{x}/180"], 0.5),
]
COMPRESSED = "netCDF-4, deflate 1, default chunks"  # the layout of the compressed memory case
CP_TARGET = 1.2
STARTUP_TARGET = 1.0  # a run on a 10 x 10 file, against ncdump -h of it
STARTUP_ROUNDS = 5  # times --rounds: the start-up takes milliseconds
NATIVE_TARGET = 1.2  # a Lambert field on its own grid, against ncks -b of the raw field
NCDUMP_TARGET = 0.1
QUARTER_TARGET = 0.5
CLASSIC_GROWTH_KIB = 1024
CHUNKED_GROWTH_KIB = 64 * 1024  # the bound the README states for chunked inputs
INPUTS = 50  # the most input files kelvora takes
VERBOSE_TARGET = 1.1  # -v on INPUTS compressed inputs, against the same run without it
VERBOSE_ROUNDS = 3  # each round converts INPUTS × 52 weeks twice


class LoadSamples:
    """The machine's one-minute load average every 10 s while the benchmark runs: other work on
    the machine slows the rows, those that use every core most."""

    def __init__(self):
        self.samples = []
        self.stopped = threading.Event()
        threading.Thread(target=self.sample, daemon=True).start()

    def sample(self):
        while not self.stopped.is_set():
            self.samples.append(os.getloadavg()[0])
            self.stopped.wait(10)

    def summary(self):
        self.stopped.set()
        return (f"the machine's one-minute load average was {statistics.median(self.samples):.1f} "
                f"in the median, at most {max(self.samples):.1f} ({os.cpu_count()} cores)")


def run(command, **kwargs):
    return subprocess.run(command, shell=True, check=True, **kwargs)


def wall_time(command):
    start = time.perf_counter()
    run(command, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


class Measure:
    """Runs a kelvora command once under GNU time and the inflate-counting shim, and returns its
    peak memory, the bytes inflated, the streams inflated (one per chunk) and the bytes of its
    output."""

    def __init__(self, shim):
        self.shim = os.path.abspath(shim)

    def __call__(self, command, output):
        counts, rss = os.path.abspath("inflate-counts"), os.path.abspath("max-rss")
        for path in (counts, rss):
            if os.path.exists(path):
                os.remove(path)
        # The prefix applies to the first command of a pipeline only: kelvora's.
        run(f"/usr/bin/time -f %M -o {rss} env LD_PRELOAD={self.shim} "
            f"INFLATE_COUNT_FILE={counts} {command}", stdout=subprocess.DEVNULL)
        inflated, streams = (numpy.fromfile(counts, dtype=numpy.uint64).tolist()
                             if os.path.exists(counts) else (0, 0))
        with open(rss) as f:
            peak = int(f.read().strip().splitlines()[-1])
        for path in (counts, rss):
            os.remove(path)
        return {"rss_kib": peak, "inflated": inflated, "streams": streams,
                "written": os.path.getsize(output)}


def alternate(commands, rounds, measure=None, output=None):
    """Median wall time of each command, the commands run in turn in every round. With measure,
    the first command's untimed first run is measured, and its measures returned too."""
    measured = None
    for k, command in enumerate(commands):  # warm the page cache and the binaries
        if k == 0 and measure:
            measured = measure(command, output)
        else:
            wall_time(command)
    times = [[] for _ in commands]
    loads = []
    for _ in range(rounds):
        for k, command in enumerate(commands):
            times[k].append(wall_time(command))
        loads.append(os.getloadavg()[0])
    medians = [statistics.median(t) for t in times]
    if measured is not None:
        measured["load"] = statistics.median(loads)
    return (medians, measured) if measure else medians


def peak_kib(command, rounds):
    def once():
        result = run(f"/usr/bin/time -f %M {command}", stdout=subprocess.DEVNULL,
                     stderr=subprocess.PIPE, text=True)
        return int(result.stderr.strip().splitlines()[-1])

    return statistics.median(once() for _ in range(rounds))


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def dimension_names(path):
    """The sample's dimensions in the order of "var": time, latitude, longitude."""
    header = run(f"ncdump -h {shlex.quote(path)}", stdout=subprocess.PIPE, text=True).stdout
    match = re.search(r"\bvar\(([^)]*)\)", header)
    if not match:
        sys.exit(f"no variable var in {path}")
    names = [name.strip() for name in match.group(1).split(",")]
    if len(names) != 3:
        sys.exit(f"var of {path} has dimensions {names}, not 3")
    return names


def make_layouts(sample):
    t, y, x = dimension_names(sample)
    files = []
    for n, (name, options, target) in enumerate(LAYOUTS):
        if options is None:
            files.append((name, sample, target))
            continue
        path = f"layout{n}.nc"
        arguments = [option.format(t=t, y=y, x=x) for option in options]
        subprocess.run(["nccopy", *arguments, sample, path], check=True)
        files.append((name, path, target))
    return files


def make_quarter_degree(path):
    """A weekly place-value field on a 0.25-degree grid (52 x 720 x 1440 floats, 216 MB), with
    its coordinates, so that kelvora reads it on its own grid."""
    import netCDF4
    import numpy as np

    with netCDF4.Dataset(path, "w", format="NETCDF3_64BIT_OFFSET") as d:
        d.createDimension("week", 52)
        d.createDimension("lat", 720)
        d.createDimension("lon", 1440)
        lat = d.createVariable("lat", "f4", ("lat",))
        lat.units = "degrees_north"
        lat[:] = -89.875 + 0.25 * np.arange(720)
        lon = d.createVariable("lon", "f4", ("lon",))
        lon.units = "degrees_east"
        lon[:] = 0.125 + 0.25 * np.arange(1440)
        var = d.createVariable("var", "f4", ("week", "lat", "lon"))
        field = np.arange(720 * 1440, dtype=np.float32).reshape(720, 1440)
        for w in range(52):
            var[w] = field + np.float32(w)


# A 10 x 10 field of two days, dated from an origin with a time zone: what every run reads of a
# file before its values.
TINY_CDL = """netcdf tiny {
dimensions: time = UNLIMITED ; lat = 10 ; lon = 10 ;
variables:
  double time(time) ; time:units = "days since 1900-01-01 00:00:0.0 -6:00" ;
  float lat(lat) ; lat:units = "degrees_north" ;
  float lon(lon) ; lon:units = "degrees_east" ;
  float sst(time, lat, lon) ;
data:
 time = 0, 1 ;
 lat = -45, -35, -25, -15, -5, 5, 15, 25, 35, 45 ;
 lon = 0, 36, 72, 108, 144, 180, 216, 252, 288, 324 ;
}
"""

LAMBERT_SIDE, LAMBERT_STEPS = 1000, 24


def make_lambert(path):
    """A Lambert conformal field of 1000 x 1000 points 3 km apart (standard parallels 30 and 60 N,
    central meridian 10 E, origin 50 N, WGS 84), 24 hourly steps of place values, 64-bit offset:
    written with PDEF BILIN and its points file."""
    import netCDF4
    import numpy as np

    n = LAMBERT_SIDE
    with netCDF4.Dataset(path, "w", format="NETCDF3_64BIT_OFFSET") as d:
        d.createDimension("time", LAMBERT_STEPS)
        d.createDimension("y", n)
        d.createDimension("x", n)
        t = d.createVariable("time", "f8", ("time",))
        t.units = "hours since 2021-01-01 00:00:00"
        t[:] = np.arange(LAMBERT_STEPS)
        for name in ("x", "y"):
            axis = d.createVariable(name, "f8", (name,))
            axis.units = "m"
            axis.standard_name = f"projection_{name}_coordinate"
            axis[:] = (np.arange(n) - (n - 1) / 2) * 3000.0
        m = d.createVariable("lambert", "i4")
        m.grid_mapping_name = "lambert_conformal_conic"
        m.standard_parallel = [30.0, 60.0]
        m.longitude_of_central_meridian = 10.0
        m.latitude_of_projection_origin = 50.0
        v = d.createVariable("tas", "f4", ("time", "y", "x"))
        v.grid_mapping = "lambert"
        field = np.arange(n * n, dtype=np.float32).reshape(n, n)
        for k in range(LAMBERT_STEPS):
            v[k] = field + np.float32(k)


def startup_counts(command):
    """The system calls of a command (strace -f -c) and the libraries it loads (ldd)."""
    run(f"strace -f -c -o strace.txt {command}", stdout=subprocess.DEVNULL)
    with open("strace.txt") as f:
        total = [line for line in f if line.strip().endswith("total")]
    calls = int(total[-1].split()[3]) if total else 0
    os.remove("strace.txt")
    program = shlex.split(command)[0]
    libraries = run(f"ldd {shutil.which(program) or program}", stdout=subprocess.PIPE,
                    text=True).stdout.count("=>")
    return calls, libraries


def ascii_lines_exact(text_file, binary_file):
    """Every line of the text form is what "%10.3e\\n" makes of the binary form's value."""
    values = numpy.fromfile(binary_file, dtype=numpy.float32)
    with open(text_file, "rb") as f:
        written = f.read()
    expected = "".join("%10.3e\n" % v for v in values.astype(float).tolist()).encode()
    return written == expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora", required=True)
    parser.add_argument("--sample-maker", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--memory-rounds", type=int, default=1)
    parser.add_argument("--inflate-count", required=True, help="the inflate-counting shim (.so)")
    parser.add_argument("--inflate-floor", required=True, help="the program that inflates every "
                        "chunk of a file once")
    parser.add_argument("--startup-floor", required=True, help="the program that does the "
                        "least a conversion of a small file does")
    parser.add_argument("--python-peers", required=True)
    parser.add_argument("--large", action="store_true", help="run the large rows too")
    parser.add_argument("--large-folder", help="where the large inputs are kept")
    parser.add_argument("--large-rounds", type=int, default=3)
    parser.add_argument("--large-tiny", action="store_true",
                        help="large rows on small inputs, to try the script")
    args = parser.parse_args()
    k = args.kelvora
    began = time.perf_counter()
    load = LoadSamples()
    measure = Measure(args.inflate_count)

    run(f"{args.sample_maker} -w -p weekly.nc")
    run(f"{args.sample_maker} -p monthly.nc")
    layouts = make_layouts("weekly.nc")

    faults = []
    rows = []  # comparison, kelvora median, peer median, target, kelvora's measures

    def check(ok, what):
        if not ok:
            faults.append(what)
        return ok

    run(f"{k} -w 1,52 -o reference.dat -c reference.ctl weekly.nc")
    for name, path, target in layouts:
        ours = f"{k} -w 1,52 -o kelvora.dat -c kelvora.ctl {path}"
        ncks = f"ncks -O -C -b ncks.dat -v var {path} ncks.nc"
        commands = [ours, ncks]
        if name == "classic":
            commands.append(f"cp {path} copy.nc")
        medians, measured = alternate(commands, args.rounds, measure, "kelvora.dat")
        check(same_bytes("kelvora.dat", "ncks.dat"), f"{name}: kelvora and ncks -b differ")
        check(same_bytes("kelvora.dat", "reference.dat"), f"{name}: kelvora differs from classic")
        rows.append((f"{name}: `kelvora -w 1,52` / `ncks -O -C -b`", medians[0], medians[1],
                     target, measured))
        if name == "classic":
            rows.append((f"{name}: `kelvora -w 1,52` / `cp`", medians[0], medians[2], CP_TARGET,
                         measured))

    # Start-up: what a run on a tiny file costs, against ncdump -h of it.
    with open("tiny.cdl", "w") as f:
        f.write(TINY_CDL)
    run("ncgen -b -o tiny.nc tiny.cdl")
    ours = f"{k} -o tiny.dat -c tiny.ctl tiny.nc"
    floor = f"{args.startup_floor} tiny.nc sst floor.dat floor.ctl"
    medians, measured = alternate([ours, "ncdump -h tiny.nc", floor],
                                  STARTUP_ROUNDS * args.rounds, measure, "tiny.dat")
    rows.append(("start-up, a 10 × 10 file of 2 steps: `kelvora` / `ncdump -h`", medians[0],
                 medians[1], STARTUP_TARGET, measured))
    # The floor of any conversion through the library: its loading, the file opened and read, two
    # outputs put in place (bench/startup_floor.c), against the same ncdump -h.
    rows.append(("start-up floor, the same file opened and read through the netCDF library and "
                 "two outputs renamed into place (bench/startup_floor.c) / `ncdump -h`", medians[2],
                 medians[1], None, measured))
    ours_calls, ours_libraries = startup_counts(ours)
    peer_calls, peer_libraries = startup_counts("ncdump -h tiny.nc")
    startup_note = (f"start-up: kelvora made {ours_calls} system calls (strace -f -c) and loaded "
                    f"{ours_libraries} libraries (ldd), ncdump -h {peer_calls} and {peer_libraries}")

    # A native grid: the field as stored, its PDEF BILIN points placed through PROJ.
    make_lambert("lambert.nc")
    ours = f"{k} -t 1,{LAMBERT_STEPS},1 -o kelvora.dat -c kelvora.ctl lambert.nc"
    ncks = "ncks -O -C -b ncks.dat -v tas lambert.nc ncks.nc"
    medians, measured = alternate([ours, ncks], args.rounds, measure, "kelvora.dat")
    check(same_bytes("kelvora.dat", "ncks.dat"), "Lambert: kelvora and ncks -b differ")
    points_bytes = os.path.getsize("kelvora.pdef")
    rows.append((f"Lambert {LAMBERT_SIDE} × {LAMBERT_SIDE} × {LAMBERT_STEPS}, its own grid and "
                 f"a PDEF BILIN points file of {points_bytes / 1e6:.1f} MB: `kelvora` / "
                 "`ncks -O -C -b` of the raw field", medians[0], medians[1], NATIVE_TARGET,
                 measured))
    for output in ("lambert.nc", "kelvora.dat", "kelvora.pdef", "ncks.dat", "ncks.nc"):
        os.remove(output)

    make_quarter_degree("quarter.nc")
    ours = f"{k} -w 1,52 -o kelvora.dat -c kelvora.ctl quarter.nc"
    ncks = "ncks -O -C -b ncks.dat -v var quarter.nc ncks.nc"
    medians, measured = alternate([ours, ncks], args.rounds, measure, "kelvora.dat")
    check(same_bytes("kelvora.dat", "ncks.dat"), "0.25 degrees: kelvora and ncks -b differ")
    rows.append(("0.25° weekly (52 × 720 × 1440), its own grid: `kelvora -w 1,52` / "
                 "`ncks -O -C -b`", medians[0], medians[1], QUARTER_TARGET, measured))
    for output in ("quarter.nc", "kelvora.dat", "ncks.dat", "ncks.nc"):
        os.remove(output)

    text_form = f"{k} -a -o kelvora.txt -c kelvora.ctl monthly.nc"
    ncdump = "ncdump -v var monthly.nc > ncdump.txt"
    medians, measured = alternate([text_form, ncdump], args.rounds, measure, "kelvora.txt")
    run(f"{k} -o monthly.dat -c kelvora.ctl monthly.nc")
    check(ascii_lines_exact("kelvora.txt", "monthly.dat"), "ASCII lines differ from %10.3e")
    rows.append(("monthly: `kelvora -a` / `ncdump -v var`", medians[0], medians[1], NCDUMP_TARGET,
                 measured))

    memory = []  # inputs, 1 x 1 KiB, 50 x 52 KiB
    compressed = next(path for name, path, _ in layouts if name == COMPRESSED)
    for name, path in (("classic", "weekly.nc"), (COMPRESSED, compressed)):
        small = peak_kib(f"{k} -w 1,1 -o small.dat -c small.ctl {path}", 3)
        # Copies, not links: the HDF5 library shares what it holds of a file opened twice.
        copies = [f"copy{n}.nc" for n in range(1, INPUTS + 1)]
        for copy in copies:
            shutil.copyfile(path, copy)
        files = " ".join(copies)
        large = peak_kib(f"{k} -w 1,52 -o large.dat -c large.ctl {files}", args.memory_rounds)
        if name == COMPRESSED:
            # The progress lines must not change how the inputs are read, nor what is written.
            verbose = f"{k} -v -w 1,52 -o verbose.dat -c verbose.ctl {files}"
            quiet = f"{k} -w 1,52 -o large.dat -c large.ctl {files}"
            medians, measured = alternate([verbose, quiet], VERBOSE_ROUNDS, measure,
                                          "verbose.dat")
            check(same_bytes("verbose.dat", "large.dat"), "-v wrote other bytes")
            rows.append((f"{INPUTS} × {name}: `kelvora -v -w 1,52` / `kelvora -w 1,52`",
                         medians[0], medians[1], VERBOSE_TARGET, measured))
            os.remove("verbose.dat")
        for output in ["large.dat"] + copies:
            os.remove(output)
        memory.append((name, small, large))

    notes, large_bytes, large_folder, large_peak = [], 0, None, 0
    if args.large:
        from large import large_rows  # its inputs need the netCDF4 module

        def log(line):
            print(line, file=sys.stderr, flush=True)

        more, notes, large_folder, large_bytes, large_peak = large_rows(args, measure, faults,
                                                                        log)
        rows += [(r["name"], r["ours"], r["peer"], r["target"], r["measured"]) for r in more]

    def verdict(ok):
        return "met" if ok else "**missed**"

    def seconds(t):
        return f"{t * 1000:.0f} ms" if t < 10 else f"{t:.1f} s"

    def inflated(m):
        if not m["inflated"]:
            return "0"
        return f"{m['inflated'] / m['written']:.2f} ({m['streams']} inflations)"

    lines = [
        "# Benchmark results",
        "",
        f"Machine: {os.cpu_count()} cores, {platform.machine()}, Linux {platform.release()}; "
        f"medians of {args.rounds} alternating rounds (the start-up {STARTUP_ROUNDS * args.rounds}); "
        f"written by bench/run.sh on {time.strftime('%Y-%m-%d')}. Every ratio is of two medians "
        "of the same rounds; the load is the machine's one-minute load average, the median over "
        "the row's rounds.",
        "",
        "Inputs, as bench/run.sh makes them (bench/compare.py):",
        "- weekly: `kelvora-sample -w -p weekly.nc`, the sample maker's place-value file, 52 weeks × "
        "360 × 720 floats, classic; each other layout from it with `nccopy`, its options in the "
        "row's name: "
        + "; ".join(f"{name}: `nccopy {' '.join(o.format(t='week', y='lat', x='lon') for o in options)}`"
                    for name, options, _ in LAYOUTS if options)
        + " (the chunk sizes named by the sample's dimensions week, lat and lon)",
        "- monthly: `kelvora-sample -p monthly.nc` (12 months × 360 × 720), for the text form",
        "- 0.25° weekly: 52 × 720 × 1440 floats of place values plus the week, 64-bit offset, "
        "made by `make_quarter_degree` in bench/compare.py",
        "- tiny: the CDL `TINY_CDL` of bench/compare.py through `ncgen -b` (10 × 10, 2 days "
        "since 1900-01-01 00:00:0.0 -6:00)",
        f"- Lambert: `make_lambert` of bench/compare.py: {LAMBERT_SIDE} × {LAMBERT_SIDE} points 3 "
        "km apart of a lambert_conformal_conic mapping (parallels 30 and 60°N, 10°E, 50°N, WGS 84), "
        f"{LAMBERT_STEPS} hourly steps of place values, 64-bit offset",
        "",
        "The last two columns are measured in a run of kelvora apart from the timed ones: the bytes "
        "zlib inflated (counted by bench/inflate_count.c, preloaded) over the bytes written, with "
        "the number of inflations (one per chunk read, the coordinates' included), where 1.00 means "
        "every chunk inflated once; and its peak memory (GNU time).",
        "",
        "| comparison | kelvora | peer | ratio | target | | inflated / written | kelvora max RSS "
        "| load |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for name, ours, peer, target, m in rows:
        ratio = ours / peer
        goal = f"≤ {target} | {verdict(ratio <= target)}" if target is not None else "| "
        lines.append(f"| {name} | {seconds(ours)} | {seconds(peer)} | {ratio:.2f} | {goal} "
                     f"| {inflated(m)} | {m['rss_kib'] / 1024:.0f} MiB | {m.get('load', 0):.1f} |")
    lines += [
        "",
        f"| peak memory (GNU time, max RSS) | 1 file × 1 week | {INPUTS} files × 52 weeks "
        "| growth | target | |",
        "|---|---|---|---|---|---|",
    ]
    for name, small, large in memory:
        growth = large - small
        bound = CLASSIC_GROWTH_KIB if name == "classic" else CHUNKED_GROWTH_KIB
        target = f"≤ +{bound} KiB"
        ok = growth <= bound
        lines.append(f"| {name} inputs | {small} KiB | {large} KiB | {growth:+d} KiB | {target} "
                     f"| {verdict(ok)} |")
    if args.large:
        lines += [
            "",
            f"Large rows: medians of {args.large_rounds} alternating rounds, each command writing "
            "a new output, removed after its run. kelvora's output is checked against those of "
            "ncks, the netCDF4 script and xarray byte for byte, against CDO's EXTRA file without "
            "its record headers, against the 50 outputs of ncks field by field, and to a pipe "
            "against the same to a file. Targets: the goals set for the classic month against "
            "`cp`, for the one-chunk rows against libdeflate on one thread and to a pipe against "
            "a file, for the daily inputs, the 1/12° grid and the 50 inputs; for the classic "
            "month's other peers, the ratios it had before (to keep); none yet for the others, "
            "where every chunk inflated once (1.00) is the goal. Besides their "
            f"inputs ({large_bytes / 1e9:.1f} GB, kept in "
            f"`{os.path.relpath(large_folder, os.path.dirname(os.path.dirname(args.kelvora)))}` "
            "of the checkout), they need "
            f"{large_peak / 1e9:.1f} GB for the outputs of one command and kelvora's first:",
        ]
        lines += [f"- {note}" for note in notes]
    lines += ["", startup_note + "."]
    lines += ["", f"The whole run took {(time.perf_counter() - began) / 60:.0f} min; while it ran "
              f"{load.summary()}."]
    if faults:
        lines += ["", "Wrong output:"] + [f"- {fault}" for fault in faults]
    text = "\n".join(lines) + "\n"
    with open(args.results, "w") as out:
        out.write(text)
    print(text, end="")
    if faults:
        sys.exit(1)


if __name__ == "__main__":
    main()
