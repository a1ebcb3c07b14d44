"""Inputs of several files and of model grids for tools/compare_runs.py: small netCDF files made
from CDL text with ncgen, each family with the command lines it is converted with.

families(folder) returns (name, {file name: path}, [options and operands, ...]) for each family.
"""
import os
import subprocess

NY, NX = 6, 8


def values(count, offset=0.0):
    return ", ".join("%g" % (offset + k) for k in range(count))


def make(folder, name, cdl):
    path = os.path.join(folder, name)
    subprocess.run(["ncgen", "-b", "-o", path, "-"], input=cdl.encode(), check=True)
    return path


def daily_file(day, steps=4, variable="s"):
    """var(time, lat, lon) on a 6 x 8 global grid, every 6 hours of day `day` of 2000."""
    times = ", ".join(str(24 * day + 6 * k) for k in range(steps))
    return """netcdf s {
dimensions: time = UNLIMITED ; lat = 6 ; lon = 8 ;
variables:
  double time(time) ; time:units = "hours since 2000-01-01" ;
  double lat(lat) ; lat:units = "degrees_north" ;
  double lon(lon) ; lon:units = "degrees_east" ;
  float %s(time, lat, lon) ; %s:_FillValue = -999.f ;
data:
  time = %s ;
  lat = 75, 45, 15, -15, -45, -75 ;
  lon = 0, 45, 90, 135, 180, 225, 270, 315 ;
  %s = %s ;
}
""" % (variable, variable, times, variable, values(steps * NY * NX, day * 1000))


def yearly_file(year, variable):
    """Twelve monthly means of `year`."""
    days = []
    for month in range(12):
        days.append(str((year - 2000) * 366 + month * 30 + 15))
    return """netcdf y {
dimensions: time = 12 ; lat = 6 ; lon = 8 ;
variables:
  double time(time) ; time:units = "days since 2000-01-01" ; time:calendar = "360_day" ;
  double lat(lat) ; lat:units = "degrees_north" ;
  double lon(lon) ; lon:units = "degrees_east" ;
  float %s(time, lat, lon) ;
data:
  time = %s ;
  lat = -75, -45, -15, 15, 45, 75 ;
  lon = -180, -135, -90, -45, 0, 45, 90, 135 ;
  %s = %s ;
}
""" % (variable, ", ".join(str((year - 2000) * 360 + 30 * m + 15) for m in range(12)), variable,
       values(12 * NY * NX, year * 10000))


def forecast_file(start, steps=8, variable="s", member=0):
    """A forecast of `steps` 6-hourly steps from hour `start` of 2000, member `member`'s values."""
    times = ", ".join(str(start + 6 * k) for k in range(steps))
    return """netcdf f {
dimensions: time = %d ; lat = 6 ; lon = 8 ;
variables:
  double time(time) ; time:units = "hours since 2000-01-01" ;
  double lat(lat) ; lat:units = "degrees_north" ;
  double lon(lon) ; lon:units = "degrees_east" ;
  float %s(time, lat, lon) ;
data:
  time = %s ;
  lat = -75, -45, -15, 15, 45, 75 ;
  lon = 0, 45, 90, 135, 180, 225, 270, 315 ;
  %s = %s ;
}
""" % (steps, variable, times, variable, values(steps * NY * NX, member * 10000 + start * 100))


def levels_file(levels, units="hPa", positive=""):
    """var(time, lev, lat, lon), two days, the levels as given."""
    pos = ' lev:positive = "%s" ;' % positive if positive else ""
    count = 2 * len(levels) * NY * NX
    return """netcdf l {
dimensions: time = 2 ; lev = %d ; lat = 6 ; lon = 8 ;
variables:
  double time(time) ; time:units = "hours since 1990-01-01" ;
  double lev(lev) ; lev:units = "%s" ;%s
  double lat(lat) ; lat:units = "degrees_north" ;
  double lon(lon) ; lon:units = "degrees_east" ;
  short var(time, lev, lat, lon) ; var:scale_factor = 0.5 ; var:add_offset = 10. ;
    var:_FillValue = -1s ;
  float sfc(time, lat, lon) ;
data:
  time = 0, 6 ;
  lev = %s ;
  lat = -75, -45, -15, 15, 45, 75 ;
  lon = 0, 45, 90, 135, 180, 225, 270, 315 ;
  var = %s ;
  sfc = %s ;
}
""" % (len(levels), units, pos, ", ".join("%g" % v for v in levels), values(count),
       values(2 * NY * NX, 7))


def rotated_file():
    return """netcdf r {
dimensions: time = 2 ; rlat = 6 ; rlon = 8 ;
variables:
  double time(time) ; time:units = "days since 2000-01-01" ;
  int rotated_pole ; rotated_pole:grid_mapping_name = "rotated_latitude_longitude" ;
    rotated_pole:grid_north_pole_latitude = 39.25 ;
    rotated_pole:grid_north_pole_longitude = -162. ;
  double rlat(rlat) ; rlat:standard_name = "grid_latitude" ; rlat:units = "degrees" ;
  double rlon(rlon) ; rlon:standard_name = "grid_longitude" ; rlon:units = "degrees" ;
  float ua(time, rlat, rlon) ; ua:grid_mapping = "rotated_pole" ;
  float va(time, rlat, rlon) ; va:grid_mapping = "rotated_pole" ;
data:
  time = 0, 1 ;
  rlat = 1.1, 0.66, 0.22, -0.22, -0.66, -1.1 ;
  rlon = -1.54, -1.1, -0.66, -0.22, 0.22, 0.66, 1.1, 1.54 ;
  ua = %s ;
  va = %s ;
}
""" % (values(2 * NY * NX), values(2 * NY * NX, 500))


def lambert_file():
    return """netcdf c {
dimensions: time = 1 ; y = 6 ; x = 8 ;
variables:
  double time(time) ; time:units = "days since 2000-01-01" ;
  int crs ; crs:grid_mapping_name = "lambert_conformal_conic" ;
    crs:standard_parallel = 30., 60. ; crs:longitude_of_central_meridian = 265. ;
    crs:latitude_of_projection_origin = 45. ; crs:earth_radius = 6371229. ;
  double y(y) ; y:units = "km" ; y:standard_name = "projection_y_coordinate" ;
  double x(x) ; x:units = "km" ; x:standard_name = "projection_x_coordinate" ;
  float t(time, y, x) ; t:grid_mapping = "crs" ;
data:
  time = 0 ;
  y = -150, -90, -30, 30, 90, 150 ;
  x = -210, -150, -90, -30, 30, 90, 150, 210 ;
  t = %s ;
}
""" % values(NY * NX)


def polar_file():
    return """netcdf p {
dimensions: time = 1 ; y = 6 ; x = 8 ;
variables:
  double time(time) ; time:units = "days since 2000-01-01" ;
  int crs ; crs:grid_mapping_name = "polar_stereographic" ;
    crs:straight_vertical_longitude_from_pole = -105. ;
    crs:latitude_of_projection_origin = 90. ; crs:standard_parallel = 60. ;
    crs:earth_radius = 6371200. ;
  double y(y) ; y:units = "m" ; y:standard_name = "projection_y_coordinate" ;
  double x(x) ; x:units = "m" ; x:standard_name = "projection_x_coordinate" ;
  float t(time, y, x) ; t:grid_mapping = "crs" ;
data:
  time = 0 ;
  y = -3000000, -2800000, -2600000, -2400000, -2200000, -2000000 ;
  x = -700000, -500000, -300000, -100000, 100000, 300000, 500000, 700000 ;
  t = %s ;
}
""" % values(NY * NX)


def curvilinear_file():
    lats, lons = [], []
    for j in range(NY):
        for i in range(NX):
            lats.append("%g" % (40 + 1.5 * j + 0.2 * i))
            lons.append("%g" % (170 + 2.0 * i - 0.3 * j))
    return """netcdf w {
dimensions: Time = 1 ; south_north = 6 ; west_east = 8 ;
variables:
  float XLAT(Time, south_north, west_east) ; XLAT:units = "degree_north" ;
  float XLONG(Time, south_north, west_east) ; XLONG:units = "degree_east" ;
  float T2(Time, south_north, west_east) ; T2:coordinates = "XLONG XLAT" ;
data:
  XLAT = %s ;
  XLONG = %s ;
  T2 = %s ;
}
""" % (", ".join(lats), ", ".join(lons), values(NY * NX))


def families(folder):
    os.makedirs(folder, exist_ok=True)
    made = []

    series = {"s_%d.nc" % k: make(folder, "s_%d.nc" % k, daily_file(k)) for k in range(4)}
    order = ["s_2.nc", "s_0.nc", "s_3.nc", "s_1.nc"]
    made.append(("series", series, [
        order, ["-v"] + order, ["-t", "2,7,2"] + order, ["--jobs", "3"] + order,
        ["-o", "/dev/stdout"] + order, ["-a", "-X", "40,200,1"] + order,
        ["--template", "-o", "out/x.dat"] + order, ["--template", "-v", "-c", "/dev/null"] + order,
        ["-t", "1,17,1"] + order, ["s_0.nc", "s_2.nc"], ["--names", "a"] + order,
        ["--big-endian", "--sequential"] + order]))

    years = {}
    for year in (2000, 2001):
        for variable in ("u", "v"):
            name = "%s_%d.nc" % (variable, year)
            years[name] = make(folder, name, yearly_file(year, variable))
    both = ["u_2000.nc", "u_2001.nc", "v_2000.nc", "v_2001.nc"]
    made.append(("360-day years", years, [
        both, ["-t", "1,24,12"] + both, ["--template", "-t", "1,24,12"] + both, ["-s"] + both,
        ["-t", "1,12,1", "u_2000.nc"], ["--template", "-t", "1,24,12", "--jobs", "2"] + both]))

    levels = {"a.nc": make(folder, "a.nc", levels_file([1000, 850, 500])),
              "b.nc": make(folder, "b.nc", levels_file([500, 850, 1000])),
              "d.nc": make(folder, "d.nc", levels_file([5, 50, 500], "m", "down")),
              "c.nc": make(folder, "c.nc", levels_file([100000, 85000, 50000], "Pa"))}
    made.append(("levels", levels, [
        ["a.nc"], ["a.nc", "b.nc"], ["b.nc", "a.nc"], ["-z", "1,3,2", "a.nc", "b.nc"],
        ["--var", "var,sfc", "a.nc", "b.nc"], ["--var", "sfc,var", "-o", "/dev/stdout", "b.nc"],
        ["d.nc"], ["c.nc", "a.nc"], ["-v", "-z", "2,3,1", "--raw", "b.nc"], ["a.nc", "d.nc"],
        ["--jobs", "2", "a.nc", "b.nc", "c.nc"], ["-s", "-j", "2,6,2", "b.nc"]]))

    # Forecasts started 12 hours apart (a lagged ensemble), members on the same dates, and
    # forecasts that overlap off each other's steps (refused).
    members = {}
    for k, start in enumerate((0, 12, 24)):
        for variable in ("s", "w"):
            name = "%s_fc%d.nc" % (variable, k + 1)
            members[name] = make(folder, name, forecast_file(start, 8, variable, k + 1))
    for k in (1, 2):
        name = "s_m%d.nc" % k
        members[name] = make(folder, name, forecast_file(0, 8, "s", k))
    members["s_odd.nc"] = make(folder, "s_odd.nc", forecast_file(3, 8, "s", 9))
    lagged = ["s_fc2.nc", "s_fc1.nc", "s_fc3.nc"]
    made.append(("members", members, [
        lagged, ["-v"] + lagged, ["--jobs", "3"] + lagged, ["-t", "2,11,1"] + lagged,
        ["-t", "5,8,1"] + lagged, ["-t", "1,12,3"] + lagged, ["-t", "1,1,1"] + lagged,
        ["--template", "-o", "out/x.dat"] + lagged, ["-o", "/dev/stdout"] + lagged,
        ["-c", "/dev/stdout"] + lagged, ["-a", "-o", "out/t.dat"] + lagged,
        ["--big-endian", "--sequential"] + lagged,
        ["s_fc1.nc", "w_fc1.nc", "s_fc2.nc", "w_fc2.nc", "s_fc3.nc", "w_fc3.nc"],
        ["s_fc1.nc", "w_fc1.nc", "s_fc2.nc"], ["s_m1.nc", "s_m2.nc"],
        ["--template", "s_m1.nc", "s_m2.nc"], ["s_fc1.nc", "s_odd.nc"]]))

    native = {"r.nc": make(folder, "r.nc", rotated_file()),
              "lcc.nc": make(folder, "lcc.nc", lambert_file()),
              "p.nc": make(folder, "p.nc", polar_file()),
              "w.nc": make(folder, "w.nc", curvilinear_file())}
    made.append(("native grids", native, [
        ["r.nc"], ["-v", "r.nc"], ["--var", "ua", "-i", "2,7,2", "-j", "2,5,1", "r.nc"],
        ["-X", "17.1,19.1,0.8", "r.nc"], ["-s", "r.nc"], ["lcc.nc"], ["-v", "lcc.nc"],
        ["-i", "2,8,3", "lcc.nc"], ["p.nc"], ["-v", "p.nc"], ["w.nc"], ["-v", "w.nc"],
        ["-Y", "42,48,1", "w.nc"], ["-o", "out/w.dat", "w.nc"], ["-a", "r.nc"],
        ["--var", "va", "r.nc", "r.nc"]]))
    return made
