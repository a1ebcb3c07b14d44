"""Levels drawn over every unit, sign and order, against GrADS's own sdfopen of the input.

Each case is a small file var([time,] lev, lat, lon) whose level coordinate the generator draws:
pressure in any of its units (Pa among them), depths and heights of either sign (levels of plus
and minus ten), model levels and sigma, told as vertical by their units, `positive`, `axis` or
`standard_name`, stored bottom up or top down, or a level dimension without a coordinate; perhaps
with -z. The rules of kelvora's README make of it the ZDEF it must write (bottom up: pressure and
depths that say so from the largest, the others from the smallest; Pa in hPa) and the stored
level each written one comes from, which the data file must hold. GrADS, opening the descriptor,
must show at every level the level and the values that its sdfopen shows of the input there.
"""

import os

import check

TOOLS = ["grads"]
MODULES = ["netCDF4", "numpy"]
CASES = 120

NY, NX = 2, 3
PRESSURE = ["hPa", "hpa", "mb", "mbar", "millibar", "millibars", "hectopascal", "hectopascals",
            "dbar"]
PASCALS = ["Pa", "pa", "pascal", "pascals"]
# Units that sdfopen takes for Pa, where kelvora keeps their hPa: GrADS shows such levels a
# hundredth of what they are, so it is no reference there.
SDFOPEN_MISREADS = ["hectopascal", "hectopascals", "dbar"]
STANDARD_LEVELS = [1000, 925, 850, 700, 600, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20,
                   10, 7, 5, 3, 2, 1, 0.5, 0.1]


class LevelCase(check.Case):
    def __init__(self, number):
        super().__init__(number, "")
        self.dim = "lev"
        self.values = []  # as stored; none for a dimension without a coordinate
        self.count = 0
        self.attributes = {}
        self.timed = True
        self.options = []
        self.zdef_values = []
        self.stored = []  # the stored index (from 0) of each level written, bottom up

    def make(self, folder):
        import netCDF4
        import numpy

        times = 2 if self.timed else 1
        with netCDF4.Dataset(os.path.join(folder, "in.nc"), "w", format="NETCDF3_CLASSIC") as f:
            shape = []
            if self.timed:
                f.createDimension("time", times)
                time = f.createVariable("time", "f8", ("time",))
                time.units = "days since 2000-01-01"
                time[:] = [0, 1]
                shape.append("time")
            f.createDimension(self.dim, self.count)
            shape.append(self.dim)
            if self.values:
                lev = f.createVariable(self.dim, "f8", (self.dim,))
                for name, value in self.attributes.items():
                    setattr(lev, name, value)
                lev[:] = self.values
            f.createDimension("lat", NY)
            f.createDimension("lon", NX)
            lat = f.createVariable("lat", "f8", ("lat",))
            lat.units = "degrees_north"
            lat[:] = [0, 10]
            lon = f.createVariable("lon", "f8", ("lon",))
            lon.units = "degrees_east"
            lon[:] = [0, 10, 20]
            var = f.createVariable("var", "f4", tuple(shape + ["lat", "lon"]))
            # Each value names its time, its stored level and its place.
            var[:] = numpy.arange(times * self.count * NY * NX, dtype="f4").reshape(var.shape)
        return ["-v"] + self.options + ["in.nc"]

    def zdef(self):
        text = "ZDEF    %d LEVELS" % len(self.zdef_values)
        for n, v in enumerate(self.zdef_values):
            if n > 0 and n % 8 == 0:
                text += "\n       "
            text += " %.8g" % v
        return text

    def check(self, folder, run):
        import numpy

        if run.status != 0:
            return ["status %d: %s" % (run.status, run.err.strip())]
        faults = []
        with open(os.path.join(folder, "oskcoads.ctl")) as f:
            descriptor = f.read()
        start = descriptor.index("ZDEF")
        zdef = descriptor[start:descriptor.index("\nTDEF", start)]
        if zdef != self.zdef():
            faults.append("%r, not %r" % (zdef, self.zdef()))
        window = "      Range of levels: %d %d %d\n" % self.window
        if window not in run.out:
            faults.append("the report has no line %r" % window)
        vars_line = descriptor.split("VARS")[1].splitlines()[1]
        if vars_line.split()[1] != str(len(self.zdef_values)):
            faults.append("the variable is declared with %s levels" % vars_line.split()[1])
        data = numpy.fromfile(os.path.join(folder, "oskcoads.dat"), dtype="f4")
        times = 2 if self.timed else 1
        field = NY * NX
        expected = numpy.concatenate([
            numpy.arange((t * self.count + z) * field, (t * self.count + z + 1) * field,
                         dtype="f4") for t in range(times) for z in self.stored])
        if not numpy.array_equal(data, expected):
            got = sorted({int(v) // field % self.count for v in data[::field]})
            faults.append("the data file holds the stored levels %s, not %s" %
                          (got, self.stored))
        return faults

    def probe(self, folder):
        """For each level of the data set: the level and the first field that GrADS shows of
        ours, and of the input by sdfopen at the same level."""
        script = "'open %s'\n'sdfopen %s'\nsay '@ %d 0 2 opened 'rc\n" % (
            os.path.join(folder, "oskcoads.ctl"), os.path.join(folder, "in.nc"), self.number)
        script += "'set gxout print'\n'set prnopts %.9g 6 1'\n"
        for z in range(1, len(self.zdef_values) + 1):
            sdf_z = self.sdfopen_z[z - 1]
            for dfile, level, var in ((1, z, "in"), (2, sdf_z, "var")):
                script += ("'set dfile %d'\n'set x 1 %d'\n'set y 1 %d'\n'set t 1'\n'set z %d'\n"
                           "'q dims'\nline = sublin(result,4)\n"
                           "say '@ %d %d %d level 'subwrd(line,6)\n'd %s'\n"
                           "say '@ %d %d %d values 'sublin(result,2)\n" %
                           (dfile, NX, NY, level, self.number, z, dfile, var, self.number, z,
                            dfile))
        return script + "'reinit'\n"


def check_with_grads(cases, folders, faults, top):
    script = "".join(c.probe(folders[c.number]) for c in cases)
    if not cases:
        return
    shown = {}
    for line in check.run_grads(script, top):
        number, z, dfile, what, value = (line.split(" ", 4) + [""])[:5]
        shown[(int(number), int(z), int(dfile), what)] = value.strip()
    compared = 0
    for c in cases:
        # Where sdfopen cannot open the input (levels without a coordinate, or that it does not
        # take as levels), the rules alone are the reference.
        if shown.get((c.number, 0, 2, "opened")) != "0":
            continue
        units = c.attributes.get("units")
        if units in SDFOPEN_MISREADS or (units in PASCALS and c.count <= 3):
            continue  # nor up to three levels in Pa, which sdfopen places off its grid
        compared += 1
        for z in range(1, len(c.zdef_values) + 1):
            ours = (shown.get((c.number, z, 1, "level")), shown.get((c.number, z, 1, "values")))
            theirs = (shown.get((c.number, z, 2, "level")),
                      shown.get((c.number, z, 2, "values")))
            if None in ours or None in theirs:
                faults[c.number].append("GrADS did not show level %d" % z)
            elif ours != theirs:
                faults[c.number].append(
                    "GrADS shows level %d as %s with %s; sdfopen of the input as %s with %s" %
                    ((z,) + ours + theirs))
    print("%d of %d cases that convert compared with GrADS's sdfopen of the input" %
          (compared, len(cases)))


def draw_pressure(rng, case):
    pascals = rng.random() < 0.3
    case.attributes["units"] = rng.choice(PASCALS if pascals else PRESSURE)
    levels = sorted(rng.sample(STANDARD_LEVELS, case.count), reverse=True)
    if rng.random() < 0.4:
        levels.reverse()  # stored from the top
    case.values = [v * 100 if pascals else v for v in levels]
    case.dim = rng.choice(["lev", "plev", "level", "pressure", "isobaric"])
    if rng.random() < 0.3:
        case.attributes["positive"] = "down"
    case.down, case.scale = True, 0.01 if pascals else 1
    case.name = "pressure in %s, %s" % (case.attributes["units"], levels)


def draw_vertical(rng, case):
    """Depths, heights or model levels, told vertical by `positive`, `axis` or their name."""
    kind = rng.choice(["depth", "height", "model", "sigma", "symmetric"])
    n = case.count
    if kind == "depth":
        step, top = rng.choice([1, 5, 10, 2.5]), rng.choice([0, 5])
        values = [top + k * step for k in range(n)]
        if rng.random() < 0.3:
            values = [-v if v else 0 for v in values]  # depths below the surface, negative
        case.attributes["units"] = rng.choice(["m", "meters", "km"])
        case.dim = rng.choice(["depth", "lev", "z"])
        down = rng.random() < 0.7
    elif kind == "height":
        step = rng.choice([2, 10, 100])
        values = [step * (k + 1) for k in range(n)]
        case.attributes["units"] = rng.choice(["m", "km"])
        case.dim = rng.choice(["height", "altitude", "lev", "z"])
        down = False
    elif kind == "symmetric":
        # Levels of plus and minus ten and between, such as heights about a surface.
        values = [-10 + 20 * k / max(1, n - 1) for k in range(n)] if n > 1 else [10]
        case.attributes["units"] = "m"
        case.dim = rng.choice(["lev", "z", "height"])
        down = rng.random() < 0.3
    elif kind == "model":
        values = [k + 1 for k in range(n)]
        case.attributes["units"] = rng.choice(["1", "level", ""])
        case.attributes["standard_name"] = "model_level_number"
        case.dim = rng.choice(["lev", "level", "k"])
        down = rng.random() < 0.5
    else:
        values = [round(1 - k / (n + 1.0), 6) for k in range(n)]
        case.attributes["units"] = "1"
        case.attributes["standard_name"] = "atmosphere_sigma_coordinate"
        case.dim = rng.choice(["lev", "sigma"])
        down = True
    if rng.random() < 0.5:
        values.reverse()
    if not case.attributes.get("units"):
        del case.attributes["units"]
    # How the axis says it is vertical, and which way it points.
    told = rng.choice(["positive", "positive", "axis", "both"])
    if told in ("positive", "both") or down:
        case.attributes["positive"] = "down" if down else "up"
    if told in ("axis", "both"):
        case.attributes["axis"] = rng.choice(["Z", "z"])
    case.values, case.down, case.scale = values, case.attributes.get("positive") == "down", 1
    case.name = "%s levels %s, %s" % (kind, values, case.attributes)


def make_case(rng, number):
    case = LevelCase(number)
    case.count = rng.choice([1, 2, 3, 4, 5, 8, 9, 17])
    case.timed = rng.random() < 0.85
    kind = rng.choices(["pressure", "vertical", "no coordinate"], [45, 45, 10])[0]
    if kind == "pressure":
        draw_pressure(rng, case)
    elif kind == "vertical":
        draw_vertical(rng, case)
    else:
        case.dim = rng.choice(["lev", "level", "levels", "plev", "depth", "height", "altitude",
                               "z", "pressure"])
        case.values, case.down, case.scale = [], False, 1
        case.name = "a level dimension %s without a coordinate" % case.dim
    # Bottom up: from the largest value where the axis points down, else from the smallest.
    values = case.values or [k + 1 for k in range(case.count)]
    order = list(range(case.count))
    if case.count > 1 and case.values and (values[-1] > values[0]) == case.down:
        order.reverse()
    levels = [values[k] * case.scale for k in order]
    if rng.random() < 0.4 and case.count > 1:
        z1 = rng.randint(1, case.count)
        z2 = rng.randint(z1, case.count)
        zdel = rng.randint(1, min(3, case.count))
        case.options = ["-z", "%d,%d,%d" % (z1, z2, zdel)]
        case.window = (z1, z2, zdel)
        picked = list(range(z1 - 1, z2, zdel))
    else:
        case.window = (1, case.count, 1)
        picked = list(range(case.count))
    case.zdef_values = [levels[k] for k in picked]
    case.stored = [order[k] for k in picked]
    if not case.timed:
        case.name += ", no time"
    # The level of sdfopen that is ours: its levels are the file's, in the order GrADS counts.
    case.sdfopen_z = [k + 1 for k in picked]
    return case
