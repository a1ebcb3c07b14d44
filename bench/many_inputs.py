"""Times kelvora over thousands of daily inputs under a limit of open files, and the cost of the
identity each stamp holds of its inputs against reading every byte of them.

Called by bench/many_inputs.sh, which builds kelvora; prints a Markdown table.
"""

import argparse
import os
import shlex
import statistics
import subprocess
import time

import netCDF4
import numpy as np

# A 2.5-degree grid: small fields, so that what is timed is the work a run does for each input.
LATS = np.linspace(-88.75, 88.75, 72)
LONS = np.arange(144) * 2.5


def write_days(folder, count):
    """A classic file a day, "t" on the 2.5-degree grid, from 2000-01-01; made once and kept."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for day in range(count):
        path = os.path.join(folder, f"t_{day:05d}.nc")
        paths.append(path)
        if os.path.exists(path):
            continue
        with netCDF4.Dataset(path + ".part", "w", format="NETCDF3_CLASSIC") as d:
            d.createDimension("time", None)
            d.createDimension("lat", len(LATS))
            d.createDimension("lon", len(LONS))
            t = d.createVariable("time", "f8", ("time",))
            t.units = "days since 2000-01-01"
            t[:] = [day]
            lat = d.createVariable("lat", "f4", ("lat",))
            lat.units = "degrees_north"
            lat[:] = LATS
            lon = d.createVariable("lon", "f4", ("lon",))
            lon.units = "degrees_east"
            lon[:] = LONS
            v = d.createVariable("t", "f4", ("time", "lat", "lon"))
            v[0] = np.full((len(LATS), len(LONS)), day, dtype="f4")
        os.rename(path + ".part", path)
    return paths


def write_large(folder, count):
    """`count` files of a month of daily steps each, from January 2000, on a 0.25-degree grid:
    large inputs (about 120 MB each)."""
    os.makedirs(folder, exist_ok=True)
    lats, lons = np.linspace(-89.875, 89.875, 720), np.arange(1440) * 0.25
    paths = []
    first = 0
    for month in range(count):
        days = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month % 12]
        path = os.path.join(folder, f"big_{month:02d}.nc")
        paths.append(path)
        if not os.path.exists(path):
            with netCDF4.Dataset(path + ".part", "w", format="NETCDF3_64BIT_OFFSET") as d:
                d.createDimension("time", days)
                d.createDimension("lat", len(lats))
                d.createDimension("lon", len(lons))
                t = d.createVariable("time", "f8", ("time",))
                t.units = "days since 2000-01-01"
                t[:] = first + np.arange(days)
                d.createVariable("lat", "f4", ("lat",)).units = "degrees_north"
                d["lat"][:] = lats
                d.createVariable("lon", "f4", ("lon",)).units = "degrees_east"
                d["lon"][:] = lons
                v = d.createVariable("t", "f4", ("time", "lat", "lon"))
                for s in range(days):
                    v[s] = np.full((len(lats), len(lons)), first + s, dtype="f4")
            os.rename(path + ".part", path)
        first += days
    return paths


def timed(command, open_files, rounds, folder):
    """Median seconds and the largest peak memory (KiB) of `command` under `ulimit -n`, run in
    `folder` (the inputs are named from there: one argument of the shell holds 128 KiB)."""
    seconds, peaks = [], []
    for _ in range(rounds):
        shell = f"ulimit -n {open_files} && /usr/bin/time -f %M -o /dev/fd/3 {command} 3>&2"
        start = time.monotonic()
        done = subprocess.run(["bash", "-c", shell], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, cwd=folder)
        seconds.append(time.monotonic() - start)
        if done.returncode != 0:
            raise SystemExit(f"failed ({done.returncode}): {command}\n{done.stderr}")
        peaks.append(int(done.stderr.strip().splitlines()[-1]))
    return statistics.median(seconds), max(peaks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--inputs", type=int, default=5000)
    parser.add_argument("--open-files", type=int, default=256)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    k = shlex.quote(args.kelvora)
    days = write_days(os.path.join(args.work, "days"), args.inputs)
    tenth = days[: args.inputs // 10]
    rows = []

    def listed(inputs):
        return " ".join(shlex.quote(os.path.basename(p)) for p in inputs)

    def fresh(name):
        out = os.path.join(args.work, name)
        subprocess.run(["rm", "-rf", out], check=True)
        os.makedirs(out)
        return shlex.quote(out)

    def row(name, inputs, command):
        out = fresh("out")
        result = timed(command.format(k=k, out=out, inputs=listed(inputs)), args.open_files,
                       args.rounds, os.path.dirname(inputs[0]))
        rows.append((name, len(inputs), *result))

    for label, command in [
        ("one data file", "{k} -o {out}/x.dat {inputs}"),
        ("--template, a data file a day", "{k} --template -o {out}/x.dat {inputs}"),
        ("into a pipe", "bash -c '{k} -o /dev/stdout -c {out}/x.ctl {inputs} | cat >/dev/null'"),
    ]:
        for inputs in (tenth, days):
            row(label, inputs, command)

    def kept_again(inputs, name):
        """A run over the inputs again, every period kept: each input's identity taken anew."""
        out, folder = fresh(name), os.path.dirname(inputs[0])
        command = f"{k} --template -o {out}/x.dat {listed(inputs)}"
        subprocess.run(["bash", "-c", command], check=True, stdout=subprocess.DEVNULL,
                       cwd=folder)
        return timed(command, args.open_files, args.rounds, folder)

    rows.append(("--template again, every period kept", len(days), *kept_again(days, "kept")))
    # The identity of large inputs reads their first and last 64 KiB; a hash of every byte would
    # read them all.
    large = write_large(os.path.join(args.work, "large"), 12)
    large_kept = kept_again(large, "large-out")
    every_byte = timed(f"cat {listed(large)} >/dev/null", args.open_files, args.rounds,
                       os.path.dirname(large[0]))
    megabytes = sum(os.path.getsize(p) for p in large) / 1e6

    print(f"Inputs: {args.inputs} daily classic files of 72 x 144 floats; every run under "
          f"`ulimit -n {args.open_files}`; medians of {args.rounds} rounds; load "
          f"{open('/proc/loadavg').read().split()[0]}.\n")
    print("| run | inputs | time | max RSS | time per input |")
    print("|---|---|---|---|---|")
    for name, count, seconds, peak in rows:
        print(f"| {name} | {count} | {seconds * 1000:.0f} ms | {peak} KiB | "
              f"{seconds / count * 1e6:.0f} µs |")
    for name, count, seconds, peak in [r for r in rows if r[1] == len(days)]:
        small = next((r for r in rows if r[0] == name and r[1] == len(tenth)), None)
        if not small:
            continue
        whole = (name, count, seconds, peak)
        print(f"| {name}: {count} inputs / {len(tenth)} | | {whole[2] / small[2]:.1f} × | "
              f"{whole[3] - small[3]:+d} KiB | (linear: {count / len(tenth):.0f} ×) |")
    print(f"| --template again over 12 inputs of {megabytes / 12:.0f} MB, every period kept "
          f"| 12 | {large_kept[0] * 1000:.0f} ms | {large_kept[1]} KiB | |")
    print(f"| `cat` of those inputs (what a hash of every byte would read) | 12 | "
          f"{every_byte[0] * 1000:.0f} ms | | |")


if __name__ == "__main__":
    main()
