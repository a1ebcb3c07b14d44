"""The large rows of the benchmark (bench/run.sh --large): fields of the sizes reanalyses come in.

Their inputs are made once and kept in their own folder (build-bench/bench-large by default), as
they take minutes and gigabytes to make; each is written under a temporary name and renamed once
complete, and all of them are made anew when FIXTURES changes. Every comparison runs its commands
in alternation, each writing a new output that is removed after its run, so that no command
replaces an earlier output and the disk holds one output at a time beside kelvora's first.
"""
import os
import shlex
import shutil
import statistics
import subprocess
import time

import numpy

# Made anew when this changes.
FIXTURES = "2"
SAMPLE_WEEKS = 52
WEEKLY_INPUTS = 50
DAILY_INPUTS = 365  # a year of daily half-degree files, one step each

# Pressure levels, stored from the bottom up (the order GrADS counts them), so that the data file
# holds them in their stored order, as the peers write them.
LEVELS_37 = [1000, 975, 950, 925, 900, 875, 850, 825, 800, 775, 750, 700, 650, 600, 550, 500, 450,
             400, 350, 300, 250, 225, 200, 175, 150, 125, 100, 70, 50, 30, 20, 10, 7, 5, 3, 2, 1]
LEVELS_13 = [1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100, 50]


class Fixture:
    """One input: its file name, its variable's shape and storage, and how to make it."""

    def __init__(self, name, steps, lats, lons, levels=None, chunks=None, deflate=False,
                 time_units="hours since 2021-01-01 00:00:00", whole=False, shuffle=False):
        self.name, self.steps, self.lats, self.lons = name, steps, lats, lons
        self.levels, self.chunks, self.deflate, self.shuffle = levels, chunks, deflate, shuffle
        self.time_units, self.whole = time_units, whole

    def field_bytes(self):
        return self.lats * self.lons * 4 * (len(self.levels) if self.levels else 1)

    def values_bytes(self):
        return self.steps * self.field_bytes()


def fixtures(tiny):
    """The inputs; tiny makes each grid a tenth as wide and long, to try the script quickly."""
    q_lats, q_lons = (73, 144) if tiny else (721, 1440)  # 0.25 degrees (2.5 tiny)
    t_lats, t_lons = (216, 432) if tiny else (2160, 4320)  # 1/12 degree
    month = 744
    return {
        "month classic": Fixture("month-classic.nc", month, q_lats, q_lons),
        "month deflated": Fixture("month-deflated.nc", month, q_lats, q_lons,
                                  chunks=(1, q_lats, q_lons), deflate=True),
        "twelfth": Fixture("twelfth-default-chunks.nc", 12, t_lats, t_lons, deflate=True,
                           time_units="days since 2021-01-01 00:00:00"),
        "one chunk": Fixture("one-chunk.nc", 120, q_lats, q_lons, chunks=(120, q_lats, q_lons),
                             deflate=True, whole=True),
        "one chunk shuffled": Fixture("one-chunk-shuffled.nc", 120, q_lats, q_lons,
                                      chunks=(120, q_lats, q_lons), deflate=True, whole=True,
                                      shuffle=True),
        "levels 37": Fixture("levels37.nc", 2, q_lats, q_lons, levels=LEVELS_37,
                             chunks=(1, len(LEVELS_37), q_lats, q_lons), deflate=True),
        "levels 13": Fixture("levels13.nc", 48, 25 if tiny else 241, 48 if tiny else 480,
                             levels=LEVELS_13, chunks=(1, len(LEVELS_13), 25 if tiny else 241,
                                                       48 if tiny else 480), deflate=True),
    }


class Values:
    """A smooth temperature-like field that moves with the hours, on multiples of 1/64 K with a
    few steps of noise: about a third of its size deflated at level 1, and no missing values."""

    def __init__(self, lats, lons):
        lat = numpy.deg2rad(numpy.linspace(-90, 90, lats))
        lon = numpy.deg2rad(numpy.arange(lons) * 360.0 / lons)
        self.base = ((250 + 40 * numpy.cos(lat))[:, None]
                     + 5 * numpy.cos(3 * lon)[None, :] * numpy.cos(lat)[:, None])
        self.amplitude = (8 * numpy.cos(lat) ** 2)[:, None]
        self.sin2, self.cos2 = numpy.sin(2 * lon)[None, :], numpy.cos(2 * lon)[None, :]
        self.lons = lons
        rng = numpy.random.default_rng(28)
        self.noise = rng.integers(-16, 17, size=(lats, lons + 997)).astype(numpy.float64) / 64

    def field(self, t, level=0):
        w = 2 * numpy.pi * t / 24
        f = (self.base - 0.06 * level + self.amplitude * (self.sin2 * numpy.cos(w)
                                                          + self.cos2 * numpy.sin(w)) + 0.01 * t)
        k = (t * 389 + level * 131) % 997
        return (numpy.round(f * 64) / 64 + self.noise[:, k:k + self.lons]).astype(numpy.float32)


def write_fixture(fixture, path):
    import netCDF4

    classic = not fixture.deflate and fixture.chunks is None
    form = "NETCDF3_64BIT_OFFSET" if classic else "NETCDF4"
    with netCDF4.Dataset(path, "w", format=form) as d:
        d.createDimension("time", fixture.steps)
        dims = ["time"]
        if fixture.levels:
            d.createDimension("level", len(fixture.levels))
            level = d.createVariable("level", "f8", ("level",))
            level.units = "hPa"
            level.positive = "down"
            level[:] = fixture.levels
            dims.append("level")
        d.createDimension("lat", fixture.lats)
        d.createDimension("lon", fixture.lons)
        dims += ["lat", "lon"]
        time_var = d.createVariable("time", "f8", ("time",))
        time_var.units = fixture.time_units
        time_var.calendar = "standard"
        time_var[:] = numpy.arange(fixture.steps)
        lat = d.createVariable("lat", "f8", ("lat",))
        lat.units = "degrees_north"
        lon = d.createVariable("lon", "f8", ("lon",))
        lon.units = "degrees_east"
        if fixture.lats % 2:  # from pole to pole
            lat[:] = numpy.linspace(-90, 90, fixture.lats)
        else:  # cell centres
            lat[:] = -90 + 180.0 / fixture.lats * (numpy.arange(fixture.lats) + 0.5)
        step = 360.0 / fixture.lons
        lon[:] = (numpy.arange(fixture.lons) + (0 if fixture.lats % 2 else 0.5)) * step
        options = {}
        if fixture.deflate:
            options.update(zlib=True, complevel=1, shuffle=fixture.shuffle)
        if fixture.chunks:
            options.update(chunksizes=fixture.chunks)
        var = d.createVariable("var", "f4", tuple(dims), **options)
        var.set_auto_maskandscale(False)
        values = Values(fixture.lats, fixture.lons)
        levels = range(len(fixture.levels)) if fixture.levels else None

        def step_values(t):
            if levels is None:
                return values.field(t)
            return numpy.stack([values.field(t, z) for z in levels])

        if fixture.whole:  # one chunk: written in one call, or it would be rewritten each step
            var[:] = numpy.stack([step_values(t) for t in range(fixture.steps)])
        else:
            for t in range(fixture.steps):
                var[t] = step_values(t)


def make_fixtures(folder, sample_maker, tiny, log):
    """Makes whatever inputs are missing in folder and returns the fixtures and the weekly inputs."""
    os.makedirs(folder, exist_ok=True)
    stamp = os.path.join(folder, "FIXTURES")
    version = FIXTURES + (" tiny" if tiny else "")
    if not os.path.exists(stamp) or open(stamp).read().strip() != version:
        for name in os.listdir(folder):
            if name != "work":
                target = os.path.join(folder, name)
                shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
        with open(stamp, "w") as f:
            f.write(version + "\n")
    made = fixtures(tiny)
    for key, fixture in made.items():
        path = os.path.join(folder, fixture.name)
        if os.path.exists(path):
            continue
        log(f"making {fixture.name} ({fixture.values_bytes() / 1e6:.0f} MB of values)")
        start = time.perf_counter()
        write_fixture(fixture, path + ".part")
        os.rename(path + ".part", path)
        log(f"  {os.path.getsize(path) / 1e6:.0f} MB in {time.perf_counter() - start:.0f} s")
    weekly = os.path.join(folder, "weekly")
    inputs = [os.path.join(weekly, f"week{n}.nc") for n in range(1, WEEKLY_INPUTS + 1)]
    if not all(os.path.exists(p) for p in inputs):
        log(f"making {WEEKLY_INPUTS} deflated weekly half-degree inputs")
        part = weekly + ".part"
        shutil.rmtree(part, ignore_errors=True)
        os.makedirs(part)
        subprocess.run([sample_maker, "-w", "-p", os.path.join(part, "sample.nc")], check=True)
        first = os.path.join(part, "week1.nc")
        subprocess.run(["nccopy", "-k", "netCDF-4", "-d", "1", os.path.join(part, "sample.nc"),
                        first], check=True)
        os.remove(os.path.join(part, "sample.nc"))
        # Copies, not links: the HDF5 library shares what it holds of a file opened twice.
        for n in range(2, WEEKLY_INPUTS + 1):
            shutil.copyfile(first, os.path.join(part, f"week{n}.nc"))
        shutil.rmtree(weekly, ignore_errors=True)
        os.rename(part, weekly)
    daily = os.path.join(folder, "daily")
    if not os.path.isdir(daily):
        log(f"making {DAILY_INPUTS} daily half-degree inputs")
        make_daily(daily + ".part")
        os.rename(daily + ".part", daily)
    return made, inputs


def make_daily(folder):
    """A year of daily files, day_YYYYMMDD.nc: each one step of 360 x 720 place values (plus the
    day), classic, with its time "days since 2021-01-01 00:00:00" and the half-degree coordinates."""
    import datetime
    import netCDF4

    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    field = numpy.arange(360 * 720, dtype=numpy.float32).reshape(360, 720)
    for n in range(DAILY_INPUTS):
        day = datetime.date(2021, 1, 1) + datetime.timedelta(days=n)
        with netCDF4.Dataset(os.path.join(folder, f"day_{day:%Y%m%d}.nc"), "w",
                             format="NETCDF3_CLASSIC") as d:
            d.createDimension("time", None)
            d.createDimension("lat", 360)
            d.createDimension("lon", 720)
            t = d.createVariable("time", "f8", ("time",))
            t.units = "days since 2021-01-01 00:00:00"
            t[:] = [n]
            lat = d.createVariable("lat", "f4", ("lat",))
            lat.units = "degrees_north"
            lat[:] = -89.75 + 0.5 * numpy.arange(360)
            lon = d.createVariable("lon", "f4", ("lon",))
            lon.units = "degrees_east"
            lon[:] = 0.25 + 0.5 * numpy.arange(720)
            d.createVariable("sst", "f4", ("time", "lat", "lon"))[0] = field + numpy.float32(n)


def folder_bytes(folder):
    total = 0
    for top, _, names in os.walk(folder):
        total += sum(os.path.getsize(os.path.join(top, n)) for n in names)
    return total


# Checks of a peer's output against kelvora's first output.
def same_bytes(reference, output):
    return subprocess.run(["cmp", "-s", reference, output]).returncode == 0


def same_values_of_ext(reference, output, field_values):
    """CDO's EXTRA file holds each field as a record of its own: a header record (4 words) and a
    data record, each between 4-byte length words. Without them it holds the same bytes."""
    words = numpy.fromfile(output, dtype=numpy.int32)
    record = field_values + 8
    if words.size % record:
        return False
    data = words.reshape(-1, record)[:, 7:7 + field_values]
    with open(reference, "rb") as f:
        return data.tobytes() == f.read()


def same_values_interleaved(reference, outputs, field_values):
    """The data set holds the inputs' fields time by time, input by input; each peer's output
    one input's fields in time order."""
    ours = numpy.fromfile(reference, dtype=numpy.float32).reshape(-1, len(outputs), field_values)
    for k, output in enumerate(outputs):
        theirs = numpy.fromfile(output, dtype=numpy.float32).reshape(-1, field_values)
        if theirs.shape != ours[:, k].shape or theirs.tobytes() != ours[:, k].tobytes():
            return False
    return True


class Command:
    """A command of a comparison: its shell text, the files it writes (removed after each run) and
    the check of what it wrote against kelvora's first output."""

    def __init__(self, label, text, outputs, check=None):
        self.label, self.text, self.outputs, self.check = label, text, outputs, check


def remove(paths):
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)


def output_bytes(paths):
    return sum(os.path.getsize(p) for p in paths if os.path.isfile(p))


def compare(ours, peers, rounds, measure, faults, case, disk):
    """Runs kelvora (ours) and the peers in alternation. The first run of each is not timed:
    kelvora's is measured (memory and inflated bytes) and its output kept as the reference,
    each peer's output is checked against it. Returns the medians, kelvora's first, and the
    measures."""
    reference = ours.outputs[0] + ".reference"
    remove(ours.outputs + [reference])
    measured = measure(ours.text, ours.outputs[0])
    disk["peak"] = max(disk["peak"], output_bytes(ours.outputs))
    os.rename(ours.outputs[0], reference)
    remove(ours.outputs)
    commands = [ours] + peers
    for peer in peers:
        remove(peer.outputs)
        subprocess.run(peer.text, shell=True, check=True, stdout=subprocess.DEVNULL)
        disk["peak"] = max(disk["peak"], output_bytes(peer.outputs + [reference]))
        if peer.check and not peer.check(reference):
            faults.append(f"{case}: kelvora and {peer.label} differ")
        remove(peer.outputs)
    times = [[] for _ in commands]
    loads = []
    for _ in range(rounds):
        for k, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command.text, shell=True, check=True, stdout=subprocess.DEVNULL)
            times[k].append(time.perf_counter() - start)
            remove(command.outputs)
        loads.append(os.getloadavg()[0])
    remove([reference])
    measured["load"] = statistics.median(loads)

    return [statistics.median(t) for t in times], measured


def large_rows(args, measure, faults, log):
    """Makes the inputs if need be, runs every large comparison in the folder's work/ and returns
    the table rows and notes on the inputs."""
    k = args.kelvora
    folder = args.large_folder + ("-tiny" if args.large_tiny else "")
    made, weekly = make_fixtures(folder, args.sample_maker, args.large_tiny, log)
    work = os.path.join(folder, "work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    floor = args.inflate_floor
    python = f"/usr/bin/python3 {shlex.quote(args.python_peers)}"
    rows, notes = [], []
    disk = {"peak": 0}  # the most the outputs of one command and the reference took

    def path_of(key):
        return os.path.join(folder, made[key].name)

    def note_chunks(key):
        fixture = made[key]
        path = path_of(key)
        chunks = subprocess.run([floor, path, "var"], check=True, stdout=subprocess.PIPE,
                                text=True).stdout.split(",")[0]
        shape = " × ".join(map(str, [fixture.steps] + ([len(fixture.levels)] if fixture.levels
                                                         else []) + [fixture.lats, fixture.lons]))
        notes.append(f"{key}: `{made[key].name}`, made by `write_fixture` of bench/large.py, "
                     f"{shape} floats, deflate 1{', shuffle' if fixture.shuffle else ''}, "
                     f"{chunks}, {os.path.getsize(path) / 1e6:.0f} MB")

    def kelvora(selection, inputs, output="kelvora.dat", pipe=False):
        names = " ".join(shlex.quote(p) for p in inputs)
        if pipe:
            text = f"{k} {selection} -o /dev/stdout -c kelvora.ctl {names} | cat > {output}"
        else:
            text = f"{k} {selection} -o {output} -c kelvora.ctl {names}"
        return Command("kelvora", text, [output, "kelvora.ctl"])

    def standard_peers(path, field_values, python_peers=True, cdo=True, deflated=True):
        quoted = shlex.quote(path)
        # -3: ncks's own copy of the variable is written classic, not deflated again.
        three = "-3 " if deflated else ""
        peers = [Command("`ncks -O -C -b`" if not deflated else "`ncks -O -3 -C -b`",
                         f"ncks -O {three}-C -b ncks.dat -v var {quoted} ncks.nc",
                         ["ncks.dat", "ncks.nc"], lambda r: same_bytes(r, "ncks.dat"))]
        if python_peers:
            peers.append(Command("a netCDF4 script", f"{python} netcdf4 {quoted} var netcdf4.dat",
                                 ["netcdf4.dat"], lambda r: same_bytes(r, "netcdf4.dat")))
            peers.append(Command("xarray", f"{python} xarray {quoted} var xarray.dat",
                                 ["xarray.dat"], lambda r: same_bytes(r, "xarray.dat")))
        if cdo:
            peers.append(Command("`cdo -b F32 -f ext copy`",
                                 f"cdo -s -b F32 -f ext copy {quoted} cdo.ext", ["cdo.ext"],
                                 lambda r: same_values_of_ext(r, "cdo.ext", field_values)))
        if deflated:
            peers.append(Command("zlib inflating every chunk once", f"{floor} {quoted} var",
                                 []))
        # The kernel's floor for the output alone: a file of its size read from the page cache and
        # written anew.
        peers.append(Command("`cat` of the output's size", "cat kelvora.dat.reference > cat.dat",
                             ["cat.dat"]))
        return peers

    def add_rows(case, medians, measured, peers, targets):
        ours_time = medians[0]
        for peer, peer_time in zip(peers, medians[1:]):
            rows.append({"name": f"{case}: kelvora / {peer.label}", "ours": ours_time,
                         "peer": peer_time, "target": targets.get(peer.label),
                         "measured": measured})

    def run_case(case, ours, peers, targets=None):
        log(f"{case}")
        start = time.perf_counter()
        medians, measured = compare(ours, peers, args.large_rounds, measure, faults, case, disk)
        add_rows(case, medians, measured, peers, targets or {})
        log(f"  {time.perf_counter() - start:.0f} s")

    # A 0.25-degree hourly month, classic: the standard kept from before is each peer's ratio.
    f = made["month classic"]
    path = path_of("month classic")
    shape = f"{f.lons} × {f.lats} × {f.steps}"
    peers = standard_peers(path, f.lats * f.lons, deflated=False)
    peers.append(Command("`cp` of the input", f"cp {shlex.quote(path)} copy.nc", ["copy.nc"]))
    run_case(f"0.25° hourly month ({shape}), classic `-t 1,{f.steps},1`",
             kelvora(f"-t 1,{f.steps},1", [path]), peers,
             {"`ncks -O -C -b`": 0.25, "a netCDF4 script": 0.29, "xarray": 0.60,
              "`cdo -b F32 -f ext copy`": 0.80, "`cp` of the input": 1.0,
              "`cat` of the output's size": 1.19})
    notes.append(f"month classic: `{f.name}`, made by `write_fixture` of bench/large.py, "
                 f"{f.steps} × {f.lats} × {f.lons} floats, 64-bit offset, "
                 f"{os.path.getsize(path) / 1e6:.0f} MB")

    f = made["month deflated"]
    path = path_of("month deflated")
    note_chunks("month deflated")
    run_case(f"0.25° hourly month ({shape}), deflate 1, chunks of one field",
             kelvora(f"-t 1,{f.steps},1", [path]), standard_peers(path, f.lats * f.lons))

    f = made["twelfth"]
    path = path_of("twelfth")
    note_chunks("twelfth")
    run_case(f"1/12° ({f.lons} × {f.lats} × {f.steps}), deflate 1, the library's default chunks",
             kelvora(f"-t 1,{f.steps},1", [path]), standard_peers(path, f.lats * f.lons),
             {"zlib inflating every chunk once": 1.1, "`cdo -b F32 -f ext copy`": 1.0})

    fast_floor = "libdeflate inflating every chunk once, on one thread"
    written_floor = "libdeflate inflating it on one thread and writing its values to a new file"
    for key, filters in (("one chunk", "deflated"), ("one chunk shuffled", "shuffled and deflated")):
        f = made[key]
        path = path_of(key)
        note_chunks(key)
        chunk_mb = f.values_bytes() / 1e6
        peers = standard_peers(path, f.lats * f.lons, python_peers=False, cdo=False)
        peers.insert(1, Command("`nccopy -k classic`", f"nccopy -k classic {shlex.quote(path)} "
                                "nccopy.nc", ["nccopy.nc"]))
        peers.insert(3, Command(fast_floor, f"{floor} --libdeflate {shlex.quote(path)} var", []))
        # What a conversion cannot do without: the chunk inflated as fast, and its values written.
        peers.insert(4, Command(written_floor, f"{floor} --libdeflate --write floor.dat "
                                f"{shlex.quote(path)} var", ["floor.dat"],
                                lambda r: same_bytes(r, "floor.dat")))
        case = f"one {filters} chunk of {chunk_mb:.0f} MB ({f.steps} × {f.lats} × {f.lons})"
        run_case(f"{case}, to a file", kelvora(f"-t 1,{f.steps},1", [path]), peers,
                 {fast_floor: 1.1})
        # The peak memory a chunk's reading may take: the chunk, its stored bytes and 64 MiB.
        peak = rows[-1]["measured"]["rss_kib"] * 1024
        bound = f.values_bytes() + os.path.getsize(path) + (64 << 20)
        notes.append(f"{case}: kelvora's peak memory {peak / 2**20:.0f} MiB, against the chunk, "
                     f"its stored bytes and 64 MiB: {bound / 2**20:.0f} MiB, "
                     f"{'met' if peak <= bound else 'missed'}")
        peers = [Command("the same to a file", f"{k} -t 1,{f.steps},1 -o file.dat -c file.ctl "
                         f"{shlex.quote(path)}", ["file.dat", "file.ctl"],
                         lambda r: same_bytes(r, "file.dat")),
                 Command(fast_floor, f"{floor} --libdeflate {shlex.quote(path)} var", []),
                 Command("`cat` of the output's size into a pipe",
                         "cat kelvora.dat.reference | cat > cat.dat", ["cat.dat"])]
        run_case(f"{case}, to a pipe (`-o /dev/stdout | cat`)",
                 kelvora(f"-t 1,{f.steps},1", [path], pipe=True), peers,
                 {"the same to a file": 1.2})

    # 50 deflated weekly inputs into one data set, against ncks on each of them.
    names = " ".join(shlex.quote(p) for p in weekly)
    outputs = [f"ncks{n}.dat" for n in range(1, len(weekly) + 1)]
    field_values = 360 * 720

    def interleaved(reference):
        return same_values_interleaved(reference, outputs, field_values)

    loop = ("for n in $(seq 1 {n}); do ncks -O -3 -C -b ncks$n.dat -v var {folder}/week$n.nc "
            "ncks$n.nc || exit 1; done").format(n=len(weekly), folder=shlex.quote(
                os.path.dirname(weekly[0])))
    parallel = ("seq 1 {n} | xargs -P{cores} -I@ ncks -O -3 -C -b ncks@.dat -v var "
                "{folder}/week@.nc ncks@.nc").format(n=len(weekly), cores=os.cpu_count(),
                                                     folder=shlex.quote(os.path.dirname(
                                                         weekly[0])))
    netcdf_outputs = [f"ncks{n}.nc" for n in range(1, len(weekly) + 1)]
    ours = Command("kelvora", f"{k} -w 1,{SAMPLE_WEEKS} -o kelvora.dat -c kelvora.ctl {names}",
                   ["kelvora.dat", "kelvora.ctl"])
    peers = [Command("a loop of `ncks -O -3 -C -b`", f"sh -c {shlex.quote(loop)}",
                     outputs + netcdf_outputs, interleaved),
             Command(f"`xargs -P{os.cpu_count()} ncks -O -3 -C -b`",
                     f"sh -c {shlex.quote(parallel)}", outputs + netcdf_outputs, interleaved)]
    run_case(f"{len(weekly)} deflated weekly half-degree inputs (52 × 360 × 720, deflate 1, "
             "default chunks) into one data set", ours, peers,
             {"a loop of `ncks -O -3 -C -b`": 0.15,
              f"`xargs -P{os.cpu_count()} ncks -O -3 -C -b`": 1.0})

    # A year of daily files into one data set, against cat of the data set.
    daily = sorted(os.path.join(folder, "daily", name)
                   for name in os.listdir(os.path.join(folder, "daily")))
    names = " ".join(shlex.quote(p) for p in daily)
    ours = Command("kelvora", f"{k} -o kelvora.dat -c kelvora.ctl {names}",
                   ["kelvora.dat", "kelvora.ctl"])
    peers = [Command("`cat` of the output's size", "cat kelvora.dat.reference > cat.dat",
                     ["cat.dat"])]
    run_case(f"{len(daily)} daily half-degree inputs (1 × 360 × 720, classic) into one data set",
             ours, peers, {"`cat` of the output's size": 1.2})

    for key in ("levels 37", "levels 13"):
        f = made[key]
        path = path_of(key)
        note_chunks(key)
        chunks = " × ".join(map(str, f.chunks))
        run_case(f"4-D ({f.steps} × {len(f.levels)} × {f.lats} × {f.lons}), deflate 1, chunks "
                 f"{chunks} (across the levels)", kelvora(f"-t 1,{f.steps},1", [path]),
                 standard_peers(path, f.lats * f.lons, python_peers=False))

    notes.append(f"weekly: {len(weekly)} copies of the sample maker's weekly file "
                 f"(`kelvora-sample -w -p`), nccopy `-k netCDF-4 -d 1`, "
                 f"{os.path.getsize(weekly[0]) / 1e6:.0f} MB each")
    notes.append(f"daily: {len(daily)} files made by `make_daily` of bench/large.py, "
                 f"{os.path.getsize(daily[0]) / 1e6:.1f} MB each")
    os.chdir(folder)
    shutil.rmtree(work, ignore_errors=True)
    return rows, notes, folder, folder_bytes(folder), disk["peak"]
