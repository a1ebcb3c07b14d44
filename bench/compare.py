"""Runs the benchmark commands in alternation, takes medians, and writes the results table.

Run by bench/run.sh in the folder that holds weekly.nc, monthly.nc and the links f1.nc..f50.nc.
"""
import argparse
import os
import platform
import statistics
import subprocess
import sys
import time


def wall_time(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def alternate(commands, rounds):
    """Median wall time of each command, the commands run in turn in every round."""
    for command in commands:  # warm the page cache and the binaries
        wall_time(command)
    times = [[] for _ in commands]
    for _ in range(rounds):
        for k, command in enumerate(commands):
            times[k].append(wall_time(command))
    return [statistics.median(t) for t in times]


def peak_kib(command):
    result = subprocess.run(f"/usr/bin/time -f %M {command}", shell=True, check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


def same_bytes(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kelvora", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    k = args.kelvora

    binary = f"{k} -w 1,52 -o kelvora.dat weekly.nc"
    ncks = "ncks -O -C -b ncks.dat -v var weekly.nc ncks.nc"
    copy = "cp weekly.nc copy.nc"
    ascii_form = f"{k} -a -o kelvora.txt monthly.nc"
    ncdump = "ncdump -v var monthly.nc > ncdump.txt"

    t_binary, t_ncks, t_copy = alternate([binary, ncks, copy], args.rounds)
    if not same_bytes("kelvora.dat", "ncks.dat"):
        sys.exit("kelvora and ncks -b wrote different bytes")
    t_ascii, t_ncdump = alternate([ascii_form, ncdump], args.rounds)

    small = f"{k} -w 1,1 -o small.dat weekly.nc"
    files = " ".join(f"f{n}.nc" for n in range(1, 51))
    large = f"{k} -w 1,52 -i 1,720,8 -j 1,360,8 -o large.dat {files}"
    m_small = statistics.median(peak_kib(small) for _ in range(3))
    m_large = statistics.median(peak_kib(large) for _ in range(3))
    growth = m_large - m_small

    def verdict(ok):
        return "met" if ok else "**missed**"

    rows = [
        ("binary: `kelvora -w 1,52` / `ncks -C -b` (54 MB of floats, identical bytes)",
         f"{t_binary * 1000:.1f} ms / {t_ncks * 1000:.1f} ms", t_binary / t_ncks, 0.4),
        ("binary: `kelvora -w 1,52` / `cp` of the input",
         f"{t_binary * 1000:.1f} ms / {t_copy * 1000:.1f} ms", t_binary / t_copy, 2.0),
        ("ASCII: `kelvora -a` / `ncdump -v var` (monthly, 3.1 M values)",
         f"{t_ascii * 1000:.1f} ms / {t_ncdump * 1000:.1f} ms", t_ascii / t_ncdump, 0.2),
    ]
    lines = [
        "# Benchmark results",
        "",
        f"Machine: {os.cpu_count()} cores, {platform.machine()}, Linux {platform.release()}; "
        f"medians of {args.rounds} alternating rounds; written by bench/run.sh on "
        f"{time.strftime('%Y-%m-%d')}.",
        "",
        "| comparison | medians | ratio | target | |",
        "|---|---|---|---|---|",
    ]
    for name, medians, ratio, target in rows:
        lines.append(f"| {name} | {medians} | {ratio:.2f} | ≤ {target} | {verdict(ratio <= target)} |")
    lines.append(
        f"| peak memory: 50 files × 52 weeks against 1 file × 1 week | {m_large} KiB / {m_small} KiB "
        f"| +{growth} KiB | ≤ +4096 KiB | {verdict(growth <= 4096)} |")
    text = "\n".join(lines) + "\n"
    with open(args.results, "w") as out:
        out.write(text)
    print(text, end="")


if __name__ == "__main__":
    main()
