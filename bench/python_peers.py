"""Python peers of the benchmark: write a variable's values as raw native floats, in the order
they are stored, as a script a user would write.

    python3 python_peers.py netcdf4 IN.nc VAR OUT.dat   # the netCDF4 module, one time step a read
    python3 python_peers.py xarray IN.nc VAR OUT.dat    # xarray, the whole variable at once

Both read the stored values as they are (no masking or scaling): the benchmark's inputs hold no
missing values, so these are the bytes kelvora writes for a field on its own grid.
"""
import sys

import numpy


def with_netcdf4(path, name, out):
    import netCDF4

    with netCDF4.Dataset(path) as d, open(out, "wb") as f:
        var = d.variables[name]
        var.set_auto_maskandscale(False)
        for t in range(var.shape[0]):
            numpy.ascontiguousarray(var[t], dtype=numpy.float32).tofile(f)


def with_xarray(path, name, out):
    import xarray

    with xarray.open_dataset(path, mask_and_scale=False, decode_times=False) as d:
        numpy.ascontiguousarray(d[name].values, dtype=numpy.float32).tofile(out)


def main():
    tool, path, name, out = sys.argv[1:]
    {"netcdf4": with_netcdf4, "xarray": with_xarray}[tool](path, name, out)


if __name__ == "__main__":
    main()
