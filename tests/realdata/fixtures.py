#!/usr/bin/python3
"""Builds the real-data inputs: public climatologies on kelvora's grid, in the shapes people have.

Usage: fixtures.py CACHE [NAME...]

Fetches Debian's ferret-datasets package (the COADS and Levitus climatologies) into CACHE, puts
the fields on the half-degree grid with CDO (docs/kelvora-grid.txt) and derives from them the
files named (default: every case), reusing whatever CACHE already holds. Prints their paths.

Each case is one netCDF file; CASES says which variable and time dimension it holds and what it
is. The cases differ from the file as CDO writes it in one way each (latitude order, longitude
range, packing, type, missing-value marker, grid), so that a fault shows in one of them.
"""

import contextlib
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GRID = os.path.join(ROOT, "docs", "kelvora-grid.txt")

# Three months of each field keep the suite fast and still leave a range of months to pick from.
MONTHS = "1/3"


class Case:
    def __init__(self, var, time, what):
        self.var, self.time, self.what = var, time, what


CASES = {
    "sst": Case("SST", "TIME", "COADS SST as CDO writes it: S->N, 0.25..359.75, -1e34"),
    "sst_ns": Case("SST", "TIME", "the same, rows north to south"),
    "sst_180": Case("SST", "TIME", "the same, longitudes -179.75..179.75"),
    "sst_packed": Case("SST", "TIME", "the same packed to short (scale, offset, _FillValue)"),
    "airt_double": Case("AIRT", "TIME", "COADS air temperature in double, some NaN"),
    "temp_fill": Case("TEMP", "time", "Levitus surface temperature, one time, fill 1e20"),
    "slp_missing": Case("SLP", "TIME", "COADS sea-level pressure, missing_value only"),
    "sst_2deg": Case("SST", "TIME", "COADS SST on its own 2-degree grid"),
    "sst_lon0": Case("SST", "TIME", "720 x 360, but longitudes from 0.0"),
    "sst_poles": Case("SST", "TIME", "361 latitudes from pole to pole"),
    "temp_1deg": Case("TEMP", "time", "Levitus surface temperature on its own 1-degree grid"),
    "sst_gaussian": Case("SST", "TIME", "COADS SST on a Gaussian grid of 64 latitudes (T42)"),
    "temp_depths": Case("TEMP", "time", "Levitus temperature at its 20 depths, one time step"),
    "sst_series": Case("SST", "TIME", "COADS SST as a time series of 24 months, 1958 to 1959"),
    "sst_hourly": Case("SST", "TIME", "three COADS months as hourly steps of 2017"),
    "sst_noleap": Case("SST", "TIME", "three COADS months as days of a 365-day calendar"),
    "navy_winds": Case("UWND", "TIME", "monthly navy winds of 1982 to 1992, 2.5 degrees from 20 E"),
    "ocean_atlas": Case("TEMP", "TIME", "ocean atlas subset: 12 months at 19 depths, 2 degrees"),
    "sst_regional": Case("SST", "TIME", "COADS SST on a regional 0.25-degree grid, 30 W to 10 E"),
    "navy_uwnd": Case("UWND", "TIME", "the navy winds' zonal component alone, as a series"),
    "sst_monthends": Case("SST", "TIME", "three COADS months dated at month ends of 2000"),
    "sst_band": Case("SST", "TIME", "COADS SST on a 1/120-degree band of 43200 x 4 points"),
}


class Unavailable(RuntimeError):
    """The package cannot be fetched here (no network, no package lists): not a fault of ours."""


def log(text):
    print("fixtures: " + text, file=sys.stderr, flush=True)


def run(*command, cwd=None):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(
            "%s failed (status %d): %s"
            % (" ".join(command), result.returncode, (result.stderr or result.stdout).strip())
        )


def cdo(*args):
    run("cdo", "-s", "-O", "-f", "nc", *args)


@contextlib.contextmanager
def writing(path):
    """Yields a scratch name beside path; renames it into place only once it is complete."""
    fd, scratch = tempfile.mkstemp(dir=os.path.dirname(path), suffix=".part.nc")
    os.close(fd)
    try:
        yield scratch
        os.chmod(scratch, 0o644)
        os.replace(scratch, path)
    finally:
        if os.path.exists(scratch):
            os.remove(scratch)


def find(top, name):
    for folder, _, files in os.walk(top):
        if name in files:
            return os.path.join(folder, name)
    return None


def datasets(cache):
    """The folder of the two climatologies, taken from Debian's ferret-datasets when missing."""
    data = os.path.join(cache, "ferret-datasets")
    wanted = ("coads_climatology.cdf", "levitus_climatology.cdf", "monthly_navy_winds.cdf",
              "ocean_atlas_subset.nc")
    if all(os.path.exists(os.path.join(data, name)) for name in wanted):
        return data
    with tempfile.TemporaryDirectory(dir=cache) as scratch:
        log("downloading Debian's ferret-datasets")
        try:
            try:
                run("apt-get", "download", "ferret-datasets", cwd=scratch)
            except RuntimeError:
                # A fresh system may not have read the package lists yet.
                run("apt-get", "update", "-q")
                run("apt-get", "download", "ferret-datasets", cwd=scratch)
        except (RuntimeError, OSError) as e:
            raise Unavailable("cannot fetch ferret-datasets: %s" % e)
        package = [f for f in os.listdir(scratch) if f.endswith(".deb")][0]
        run("dpkg", "-x", os.path.join(scratch, package), os.path.join(scratch, "root"))
        os.makedirs(data, exist_ok=True)
        for name in wanted:
            found = find(os.path.join(scratch, "root"), name)
            if not found:
                raise RuntimeError("ferret-datasets holds no " + name)
            os.replace(found, os.path.join(data, name))
    return data


def grid_file(folder, xfirst, ysize, yfirst):
    """A CDO grid description like ours with another first longitude or number of latitudes."""
    path = os.path.join(folder, "grid.txt")
    with open(path, "w") as f:
        f.write(
            "gridtype = lonlat\nxsize = 720\nysize = %d\nxfirst = %g\nxinc = 0.5\n"
            "yfirst = %g\nyinc = 0.5\n" % (ysize, xfirst, yfirst)
        )
    return path


def copy_coordinates(src, dst, dims):
    for name in dims:
        dim = src.dimensions[name]
        dst.createDimension(name, None if dim.isunlimited() else len(dim))
        if name in src.variables:
            v = src.variables[name]
            out = dst.createVariable(name, v.dtype, v.dimensions)
            out.setncatts({a: v.getncattr(a) for a in v.ncattrs()})
            out[:] = v[:]


def pack_short(source, path):
    """SST as short integers: 0.01 degrees from 10 degrees, -32767 where there is no value.

    The attributes are doubles, so that unpacking yields doubles (the CF rule), in a compressed
    netCDF-4 file as packed archives usually are."""
    import netCDF4
    import numpy as np

    scale, offset, fill = np.float64(0.01), np.float64(10.0), np.int16(-32767)
    with netCDF4.Dataset(source) as src, netCDF4.Dataset(path, "w", format="NETCDF4") as dst:
        v = src.variables["SST"]
        copy_coordinates(src, dst, v.dimensions)
        out = dst.createVariable("SST", "i2", v.dimensions, zlib=True, fill_value=fill)
        for a in ("long_name", "units"):
            out.setncattr(a, v.getncattr(a))
        out.scale_factor, out.add_offset = scale, offset
        values = v[:]
        packed = np.round((values.filled(0).astype(np.float64) - offset) / scale)
        out.set_auto_maskandscale(False)
        out[:] = np.where(np.ma.getmaskarray(values), fill, packed).astype(np.int16)


def missing_value_only(source, path):
    """SLP with its gaps marked -999 by missing_value alone: no _FillValue attribute at all."""
    import netCDF4
    import numpy as np

    with netCDF4.Dataset(source) as src, netCDF4.Dataset(
        path, "w", format="NETCDF3_64BIT_OFFSET"
    ) as dst:
        v = src.variables["SLP"]
        copy_coordinates(src, dst, v.dimensions)
        out = dst.createVariable("SLP", "f4", v.dimensions, fill_value=False)
        out.setncatts({"long_name": v.long_name, "units": v.units})
        out.missing_value = np.float32(-999)
        out.set_auto_maskandscale(False)
        out[:] = v[:].filled(-999).astype(np.float32)


def add_nan(path, name):
    """Overwrites a patch of open sea with NaN, which some writers use for a gap."""
    import netCDF4
    import numpy as np

    with netCDF4.Dataset(path, "a") as d:
        v = d.variables[name]
        v.set_auto_maskandscale(False)
        patch = v[0, 200:204, 300:306]  # 10 N, 150 E: the western Pacific
        patch[:, ::2] = np.nan
        v[0, 200:204, 300:306] = patch


def build(cache, name, data):
    """Writes product name (a case, or "coads_sst": the twelve months the demo draws)."""
    coads = os.path.join(data, "coads_climatology.cdf")
    levitus = os.path.join(data, "levitus_climatology.cdf")
    path = product(cache, name)
    regridded = "-remapbil," + GRID
    with writing(path) as out, tempfile.TemporaryDirectory(dir=cache) as scratch:
        if name == "coads_sst":
            cdo(regridded, "-selname,SST", coads, out)
        elif name == "sst":
            cdo("-seltimestep," + MONTHS, ensure(cache, ["coads_sst"])[0], out)
        elif name == "sst_ns":
            cdo("-invertlat", ensure(cache, ["sst"])[0], out)
        elif name == "sst_180":
            cdo("-sellonlatbox,-180,180,-90,90", ensure(cache, ["sst"])[0], out)
        elif name == "sst_packed":
            pack_short(ensure(cache, ["sst"])[0], out)
        elif name == "airt_double":
            cdo("-b", "F64", regridded, "-seltimestep," + MONTHS, "-selname,AIRT", coads, out)
            add_nan(out, "AIRT")
        elif name == "temp_fill":
            # The annual Levitus field at the surface, given a time axis of one step.
            cdo("-r", "--reduce_dim", "-settaxis,1900-01-15,00:00:00,1mon", "-setmissval,1e20",
                regridded, "-sellevel,0", "-selname,TEMP", levitus, out)
        elif name == "temp_1deg":
            # The same on Levitus's own 1-degree grid, from 20.5 E.
            cdo("-r", "--reduce_dim", "-settaxis,1900-01-15,00:00:00,1mon", "-setmissval,1e20",
                "-sellevel,0", "-selname,TEMP", levitus, out)
        elif name == "temp_depths":
            # Levitus temperature at its 20 depths, given a time axis of one step.
            cdo("-r", "-settaxis,1900-01-15,00:00:00,1mon", "-setmissval,1e20", "-selname,TEMP",
                levitus, out)
        elif name == "sst_series":
            # Two years of COADS months, dated 1958 and 1959 as a time series would be.
            twice = os.path.join(scratch, "twice.nc")
            coads_sst = ensure(cache, ["coads_sst"])[0]
            cdo("cat", coads_sst, coads_sst, twice)
            cdo("-r", "-settaxis,1958-01-16,00:00:00,1mon", twice, out)
        elif name == "sst_hourly":
            cdo("-r", "-settaxis,2017-01-01,00:00:00,1hour", ensure(cache, ["sst"])[0], out)
        elif name == "sst_noleap":
            cdo("-r", "-setcalendar,365_day", "-settaxis,2001-02-27,00:00:00,1day",
                ensure(cache, ["sst"])[0], out)
        elif name in ("navy_winds", "ocean_atlas"):
            # As the package holds them: winds of 1982 to 1992 on 2.5 degrees from 20 E, and a
            # monthly climatology at 19 depths on 2 degrees from 20.5 E.
            source = "monthly_navy_winds.cdf" if name == "navy_winds" else "ocean_atlas_subset.nc"
            shutil.copyfile(os.path.join(data, source), out)
        elif name == "sst_gaussian":
            cdo("-remapbil,n32", "-seltimestep," + MONTHS, "-selname,SST", coads, out)
        elif name == "sst_regional":
            cdo("-sellonlatbox,-30,10,20,40", "-remapbil,r1440x720", "-seltimestep,1",
                "-selname,SST", coads, out)
        elif name == "navy_uwnd":
            cdo("-selname,UWND", os.path.join(data, "monthly_navy_winds.cdf"), out)
        elif name == "sst_monthends":
            cdo("-r", "-settunits,days", "-settaxis,2000-01-31,00:00:00,1mon",
                "-seltimestep," + MONTHS, "-selname,SST", coads, out)
        elif name == "sst_band":
            # A band along the equator at 1/120 degree: six decimals would misplace its last
            # columns by 1.7 grid steps.
            grid = os.path.join(scratch, "band.txt")
            with open(grid, "w") as f:
                f.write("gridtype = lonlat\nxsize = 43200\nysize = 4\nxfirst = %.12f\n"
                        "xinc = %.12f\nyfirst = %.12f\nyinc = %.12f\n"
                        % (1 / 240, 1 / 120, -1.5 / 120, 1 / 120))
            cdo("-remapbil," + grid, "-seltimestep,1", "-selname,SST", coads, out)
        elif name == "slp_missing":
            slp = os.path.join(scratch, "slp.nc")
            cdo(regridded, "-seltimestep," + MONTHS, "-selname,SLP", coads, slp)
            missing_value_only(slp, out)
        elif name == "sst_2deg":
            cdo("-seltimestep,1", "-selname,SST", coads, out)
        elif name == "sst_lon0":
            grid = grid_file(scratch, 0.0, 360, -89.75)
            cdo("-remapbil," + grid, "-seltimestep,1", "-selname,SST", coads, out)
        elif name == "sst_poles":
            grid = grid_file(scratch, 0.25, 361, -90.0)
            cdo("-remapbil," + grid, "-seltimestep,1", "-selname,SST", coads, out)
        else:
            raise RuntimeError("no such product: " + name)


def product(cache, name):
    return os.path.join(cache, "products", name + ".nc")


def stamp():
    """What the products depend on besides the package: this builder and the grid description."""
    digest = hashlib.sha256()
    for path in (os.path.abspath(__file__), GRID):
        with open(path, "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()


_held = set()


def ensure(cache, names):
    """Paths of the products named, built first where missing. Safe to call from parallel runs."""
    cache = os.path.abspath(cache)
    os.makedirs(os.path.join(cache, "products"), exist_ok=True)
    if cache in _held:  # a product built from another, inside the lock already taken
        return [build_missing(cache, n) for n in names]
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        _held.add(cache)
        try:
            stamp_file = os.path.join(cache, "products", "stamp")
            current = stamp()
            if not os.path.exists(stamp_file) or open(stamp_file).read() != current:
                shutil.rmtree(os.path.join(cache, "products"))
                os.makedirs(os.path.join(cache, "products"))
                with open(stamp_file, "w") as f:
                    f.write(current)
            return [build_missing(cache, n) for n in names]
        finally:
            _held.discard(cache)


def build_missing(cache, name):
    path = product(cache, name)
    if not os.path.exists(path):
        log("making " + name)
        build(cache, name, datasets(cache))
    return path


def main(argv):
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    try:
        for path in ensure(argv[1], argv[2:] or list(CASES)):
            print(path)
    except (RuntimeError, OSError) as e:
        print("fixtures: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
