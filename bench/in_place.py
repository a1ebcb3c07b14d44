"""The rows of a descriptor over the inputs in place (bench/run.sh --in-place): kelvora --in-place
reads headers only, against the run that converts the same inputs and against `cdo gradsdes`.

Its inputs are the large rows' 0.25-degree hourly month (3 GB classic, and deflated), made as
large.py makes them and kept in the same folder, and a series of 50 deflated yearly files of
monthly half-degree fields, kept beside them. Every comparison runs its commands in alternation;
kelvora's first run is measured (peak memory, bytes inflated) and its descriptor checked.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import time

import netCDF4
import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402
import large  # noqa: E402

SERIES_FILES = 50
SERIES_FIRST_YEAR = 1971


def kept_fixtures(folder, tiny, log):
    """The two months of the large rows, made where missing, under the stamp large.py keeps."""
    os.makedirs(folder, exist_ok=True)
    stamp = os.path.join(folder, "FIXTURES")
    version = large.FIXTURES + (" tiny" if tiny else "")
    if not os.path.exists(stamp) or open(stamp).read().strip() != version:
        for name in os.listdir(folder):
            target = os.path.join(folder, name)
            shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
        with open(stamp, "w") as f:
            f.write(version + "\n")
    made = large.fixtures(tiny)
    paths = {}
    for key in ("month classic", "month deflated"):
        fixture = made[key]
        path = os.path.join(folder, fixture.name)
        if not os.path.exists(path):
            log(f"making {fixture.name} ({fixture.values_bytes() / 1e6:.0f} MB of values)")
            large.write_fixture(fixture, path + ".part")
            os.rename(path + ".part", path)
        paths[key] = path
    return made, paths


def write_year(path, year, values, lats, lons):
    with netCDF4.Dataset(path, "w", format="NETCDF4") as d:
        d.createDimension("time", 12)
        d.createDimension("lat", lats)
        d.createDimension("lon", lons)
        t = d.createVariable("time", "f8", ("time",))
        t.units = f"days since {year}-01-01"
        t.calendar = "noleap"
        t[:] = numpy.cumsum([0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30]) + 15
        lat = d.createVariable("lat", "f8", ("lat",))
        lat.units = "degrees_north"
        lat[:] = -90 + 180.0 / lats * (numpy.arange(lats) + 0.5)
        lon = d.createVariable("lon", "f8", ("lon",))
        lon.units = "degrees_east"
        lon[:] = (numpy.arange(lons) + 0.5) * 360.0 / lons
        var = d.createVariable("tas", "f4", ("time", "lat", "lon"), zlib=True, complevel=1,
                               shuffle=False, chunksizes=(1, lats, lons), fill_value=1e20)
        var.set_auto_maskandscale(False)
        for m in range(12):
            var[m] = values.field((year - SERIES_FIRST_YEAR) * 12 + m)


def series_inputs(folder, tiny, log):
    """50 yearly files of a variable, deflated, one file a year of a 365-day calendar."""
    lats, lons = (36, 72) if tiny else (360, 720)
    series = os.path.join(folder, "series")
    paths = [os.path.join(series, f"tas_{SERIES_FIRST_YEAR + n}.nc") for n in range(SERIES_FILES)]
    if all(os.path.exists(p) for p in paths):
        return paths
    log(f"making {SERIES_FILES} deflated yearly files of monthly half-degree fields")
    part = series + ".part"
    shutil.rmtree(part, ignore_errors=True)
    os.makedirs(part)
    values = large.Values(lats, lons)
    for n in range(SERIES_FILES):
        write_year(os.path.join(part, os.path.basename(paths[n])), SERIES_FIRST_YEAR + n, values,
                   lats, lons)
    shutil.rmtree(series, ignore_errors=True)
    os.rename(part, series)
    return paths


def reads_in_place(template):
    """That kelvora's descriptor reads the inputs in place, by their template where it names one,
    and that there is no data file."""
    with open("ip.ctl") as f:
        text = f.read()
    return ("DTYPE   netcdf" in text and (template is None or template in text)
            and not os.path.exists("oskcoads.dat"))


def cdo_gradsdes(paths):
    """`cdo gradsdes` on each input, linked into the work folder, where it writes its descriptor
    beside the link."""
    links = []
    for path in paths:
        link = os.path.basename(path)
        if not os.path.lexists(link):
            os.symlink(path, link)
        links.append(link)
    text = " && ".join(f"cdo -s gradsdes {shlex.quote(link)}" for link in links)
    outputs = [os.path.splitext(link)[0] + ".ctl" for link in links]
    label = "`cdo gradsdes`" if len(paths) == 1 else f"a loop of `cdo gradsdes` over the {len(paths)}"
    return large.Command(label, text, outputs)


def in_place_rows(k, measure, faults, rounds, made, paths, series, log):
    rows = []

    def case(name, selection, inputs, template=None):
        names = " ".join(shlex.quote(p) for p in inputs)
        ours = large.Command("kelvora --in-place", f"{k} --in-place {selection} -c ip.ctl {names}",
                             ["ip.ctl"])
        converting = large.Command("the converting run",
                                   f"{k} {selection} -o kelvora.dat -c kelvora.ctl {names}",
                                   ["kelvora.dat", "kelvora.ctl"])
        peers = [converting, cdo_gradsdes(inputs)]
        log(name)
        start = time.perf_counter()
        compare.run(ours.text, stdout=subprocess.DEVNULL)
        if not reads_in_place(template):
            faults.append(f"{name}: kelvora's descriptor does not read the inputs in place")
        large.remove(ours.outputs)
        medians, measured = large.compare(ours, peers, rounds, measure, faults, name,
                                          {"peak": 0})
        for peer, peer_time in zip(peers, medians[1:]):
            rows.append((f"{name}: `kelvora --in-place` / {peer.label}", medians[0], peer_time,
                         None, measured))
        log(f"  {time.perf_counter() - start:.0f} s")

    for key in ("month classic", "month deflated"):
        f = made[key]
        case(f"0.25° hourly month ({f.lons} × {f.lats} × {f.steps}), {key.split()[1]}",
             f"-t 1,{f.steps},1", [paths[key]])
    case(f"{SERIES_FILES} deflated yearly inputs, a series of monthly half-degree fields", "",
         series, "/tas_%y4.nc\n")
    return rows


def table(rows, rounds, load, began, notes):
    lines = ["# Benchmark results: a descriptor over the inputs in place", "",
             f"Medians of {rounds} alternating rounds; written by bench/run.sh --in-place on "
             f"{time.strftime('%Y-%m-%d')}. The bytes zlib inflated and the peak memory are "
             "measured in a run of kelvora apart from the timed ones; the load is the machine's "
             "one-minute load average over the row's rounds.", "",
             "| comparison | kelvora | peer | ratio | inflated | kelvora max RSS | load |",
             "|---|---|---|---|---|---|---|"]
    for name, ours, peer, _, m in rows:
        lines.append(f"| {name} | {ours * 1000:.0f} ms | {peer * 1000:.0f} ms | "
                     f"{ours / peer:.3f} | {m['inflated']} bytes | {m['rss_kib'] / 1024:.0f} MiB "
                     f"| {m.get('load', 0):.1f} |")
    lines += [""] + [f"- {note}" for note in notes]
    lines += ["", f"The whole run took {(time.perf_counter() - began) / 60:.0f} min; while it ran "
              f"{load.summary()}."]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--inflate-count", required=True)
    parser.add_argument("--large-folder", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tiny", action="store_true")
    args = parser.parse_args()
    began = time.perf_counter()
    load = compare.LoadSamples()
    measure = compare.Measure(args.inflate_count)

    def log(line):
        print(line, file=sys.stderr, flush=True)

    folder = args.large_folder + ("-tiny" if args.tiny else "")
    made, paths = kept_fixtures(folder, args.tiny, log)
    series = series_inputs(folder, args.tiny, log)
    work = os.path.join(folder, "work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    faults = []
    rows = in_place_rows(args.kelvora, measure, faults, args.rounds, made, paths, series, log)
    notes = [f"month classic: `{os.path.basename(paths['month classic'])}`, "
             f"{os.path.getsize(paths['month classic']) / 1e9:.1f} GB, 64-bit offset",
             f"month deflated: `{os.path.basename(paths['month deflated'])}`, "
             f"{os.path.getsize(paths['month deflated']) / 1e9:.1f} GB, deflate 1, a chunk a field",
             f"series: {SERIES_FILES} files of 12 months, deflate 1, a chunk a field, "
             f"{sum(os.path.getsize(p) for p in series) / 1e6:.0f} MB in all"]
    os.chdir(folder)
    shutil.rmtree(work, ignore_errors=True)
    text = table(rows, args.rounds, load, began, notes)
    if faults:
        text += "\nWrong output:\n" + "".join(f"- {fault}\n" for fault in faults)
    with open(args.results, "w") as out:
        out.write(text)
    print(text, end="")
    if faults:
        sys.exit(1)


if __name__ == "__main__":
    main()
