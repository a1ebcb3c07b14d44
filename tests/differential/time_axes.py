"""CF time axes drawn over every calendar, unit, origin and step, against cftime and GrADS.

Each case is a small file var(time, lat, lon) (or a field without time, dated by a scalar time
coordinate) whose time coordinate the generator draws: a calendar, a unit and how it is spelt, an
origin of any year from 1 to 9999 (often at the edges: month ends, leap days, the days about
15 October 1582, years below 1000), perhaps a time zone, and steps of minutes to years, whole or
fractional, as monthly means, month ends and yearly values lie. cftime decodes the values; the
rules of kelvora's README make of those dates the TDEF it must write (the first date, the count
and the step; monthly steps past the 28th shown on the 28th; OPTIONS 365_day_calendar) or the line
it must refuse the file with (a calendar GrADS cannot keep, an origin that is no date, months that
are no whole ones). The data file holds the steps selected, and GrADS, opening the descriptor,
shows at each step the date cftime decoded, where GrADS's calendar is the file's (otherwise it
counts on from the first date in its own proleptic Gregorian calendar, as its sdfopen does).
"""

import datetime
import math
import warnings
import os

import check

TOOLS = ["grads"]
MODULES = ["cftime", "netCDF4", "numpy"]
CASES = 240

# cftime warns of the year-zero convention of dates before year 1, which no case writes.
warnings.filterwarnings("ignore", message=".*year zero.*")

MONTHS = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
SPELLINGS = {"seconds": ["seconds", "second", "secs", "sec", "s"],
             "minutes": ["minutes", "minute", "min"],
             "hours": ["hours", "hour", "hr", "h"],
             "days": ["days", "day", "d"]}
UNIT_MINUTES = {"seconds": 1.0 / 60, "minutes": 1.0, "hours": 60.0, "days": 1440.0}
# Steps in minutes: from one minute to a year.
STEP_MINUTES = [1, 5, 10, 15, 30, 45, 60, 90, 180, 360, 720, 1440, 2880, 4320, 10080, 43200,
                525600]
REAL = ["", "standard", "gregorian", "proleptic_gregorian"]
NOLEAP = ["noleap", "365_day"]
# Calendars GrADS does not keep: their months convert, their other steps only where GrADS's count
# names every step on its own date.
MODEL = ["julian", "all_leap", "366_day", "360_day"]
ZONES = ["Z", " UTC", " +05:30", " -08:00", " +01:00", " -0330", " +1200", " -0500", " +0545"]
SWITCH = (1582, 10, 15)  # the first Gregorian day of the standard calendar
GAP = [(1582, 10, d) for d in range(5, 15)]


def cftime_calendar(calendar):
    return calendar or "standard"


def is_date(year, month, day, calendar):
    import cftime

    try:
        cftime.datetime(year, month, day, calendar=cftime_calendar(calendar))
    except ValueError:
        return False
    return calendar not in ("", "standard", "gregorian") or (year, month, day) not in GAP


def draw_year(rng):
    low, high = rng.choice([(1, 1), (2, 99), (100, 999), (1000, 1581), (1582, 1583),
                            (1584, 1999), (2000, 2100), (2101, 9990)])
    return rng.randint(low, high)


def draw_date(rng, calendar, day_at_most=31):
    """A date of `calendar`, often at a month's end, a leap day or the edge of a year."""
    while True:
        year = draw_year(rng)
        if rng.random() < 0.1:
            year = rng.choice([1500, 1580, 1582, 1600, 1700, 1900, 2000, 2100, 9000])
        month = rng.choice([1, 2, 2, 3, 10, 12, 12, rng.randint(1, 12)])
        day = rng.choice([1, 28, 29, 30, 31, rng.randint(1, 28), rng.randint(1, 28)])
        if year == 1582 and rng.random() < 0.5:
            month, day = 10, rng.choice([1, 4, 15, 16, 31])
        day = min(day, day_at_most)
        if is_date(year, month, day, calendar):
            return year, month, day


def origin_text(rng, date, hour, minute, zone):
    y, m, d = date
    year = "%04d" % y if rng.random() < 0.8 else "%d" % y
    text = "%s-%02d-%02d" % (year, m, d) if rng.random() < 0.8 else "%s-%d-%d" % (year, m, d)
    form = rng.random()
    if hour == 0 and minute == 0 and not zone and form < 0.3:
        return text
    if form < 0.5:
        text += " %02d:%02d:00" % (hour, minute)
    elif form < 0.75:
        text += " %02d:%02d" % (hour, minute)
    else:
        text += "T%02d:%02d:00" % (hour, minute)
    if zone == "Z" and "T" not in text:
        zone = " UTC"
    return text + zone


def grads_time(date):
    """A date as GrADS's `q time` shows it."""
    y, m, d, hour, minute = date
    clock = "%02dZ" % hour if minute == 0 else "%02d:%02dZ" % (hour, minute)
    return "%s%02d%s%04d" % (clock, d, MONTHS[m - 1], y)


def tdef_date(date):
    y, m, d, hour, minute = date
    return "%02d:%02dZ%02d%s%04d" % (hour, minute, d, MONTHS[m - 1].lower(), y)


def to_minute(value):
    """A cftime date rounded to the minute, as (year, month, day, hour, minute)."""
    import cftime

    seconds = value.second + value.microsecond / 1e6
    rounded = value.replace(second=0, microsecond=0)
    if seconds >= 30:
        rounded = rounded + datetime.timedelta(minutes=1)
    del cftime
    return (rounded.year, rounded.month, rounded.day, rounded.hour, rounded.minute)


def add_months(date, months):
    y, m, d, hour, minute = date
    n = y * 12 + m - 1 + months
    return (n // 12, n % 12 + 1, d, hour, minute)


def month_number(date):
    return date[0] * 12 + date[1] - 1


def minutes_apart(a, b, calendar):
    import cftime

    c = cftime_calendar(calendar)
    da = cftime.datetime(*a, calendar=c)
    db = cftime.datetime(*b, calendar=c)
    return round((db - da).total_seconds() / 60)


def step_of(dates, calendar):
    """The TDEF step of evenly spaced dates as kelvora's README states its rule: calendar months
    28 to 31 days a month apart, else minutes in the largest unit that counts them whole; None
    when they are uneven."""
    months, minutes = set(), set()
    for a, b in zip(dates, dates[1:]):
        n, m = month_number(b) - month_number(a), minutes_apart(a, b, calendar)
        months.add(n if n >= 1 and n * 28 * 1440 <= m <= n * 31 * 1440 else None)
        minutes.add(m if m >= 1 else None)
    if len(months) == 1 and None not in months:
        n = months.pop()
        return (n // 12, "yr") if n % 12 == 0 else (n, "mo")
    if len(minutes) == 1 and None not in minutes:
        m = minutes.pop()
        if m % 1440 == 0:
            return (m // 1440, "dy")
        if m % 60 == 0:
            return (m // 60, "hr")
        return (m, "mn")
    return None


class TimeCase(check.Case):
    """The drawn file, its selection and what it must give."""

    def __init__(self, number, name):
        super().__init__(number, name)
        self.calendar = ""
        self.units = ""
        self.values = []
        self.dtype = "f8"
        self.scalar = None  # the name of a scalar time coordinate, for a field without time
        self.options = []
        self.selected = []  # the steps written, from 1
        self.refusal = None  # the line after "kelvora: in.nc: "
        self.dates = []  # of the selected steps, to the minute
        self.tdef = ""
        self.grads_dates = []  # what GrADS must show at each selected step
        self.in_months = False  # mean months: GrADS shows them a calendar month apart

    def make(self, folder):
        import netCDF4
        import numpy

        with netCDF4.Dataset(os.path.join(folder, "in.nc"), "w", format="NETCDF3_CLASSIC") as f:
            f.createDimension("lat", 2)
            f.createDimension("lon", 3)
            lat = f.createVariable("lat", "f8", ("lat",))
            lat.units = "degrees_north"
            lat[:] = [0, 10]
            lon = f.createVariable("lon", "f8", ("lon",))
            lon.units = "degrees_east"
            lon[:] = [0, 10, 20]
            if self.scalar:
                time = f.createVariable(self.scalar, self.dtype, ())
                var = f.createVariable("var", "f4", ("lat", "lon"))
                if self.scalar != "time":
                    var.coordinates = self.scalar
            else:
                f.createDimension("time", len(self.values))
                time = f.createVariable("time", self.dtype, ("time",))
                var = f.createVariable("var", "f4", ("time", "lat", "lon"))
            time.units = self.units
            if self.calendar:
                time.calendar = self.calendar
            time[:] = numpy.array(self.values, dtype=self.dtype)
            steps = 1 if self.scalar else len(self.values)
            var[:] = numpy.arange(steps * 6, dtype="f4").reshape(var.shape)
        return self.options + ["in.nc"]

    def check(self, folder, run):
        import numpy

        ctl = os.path.join(folder, "oskcoads.ctl")
        if self.refusal:
            faults = check.refusal_faults(run, 3, "kelvora: in.nc: " + self.refusal)
            if os.path.exists(ctl):
                faults.append("a refused run wrote its descriptor")
            return faults
        if run.status != 0:
            return ["status %d: %s" % (run.status, run.err.strip())]
        faults = []
        if run.err:
            faults.append("printed %r" % run.err)
        tdef = check.descriptor_line(folder, "TDEF")
        if tdef != self.tdef:
            faults.append("%r, not %r (cftime: %s)" %
                          (tdef, self.tdef, ", ".join(map(str, self.dates[:3]))))
        options = check.descriptor_line(folder, "OPTIONS")
        want = "OPTIONS 365_day_calendar" if self.calendar in NOLEAP else ""
        if options != want:
            faults.append("%r, not %r" % (options, want))
        data = numpy.fromfile(os.path.join(folder, "oskcoads.dat"), dtype="f4")
        expected = numpy.concatenate([numpy.arange((t - 1) * 6, t * 6, dtype="f4")
                                      for t in self.selected])
        if not numpy.array_equal(data, expected):
            faults.append("the data file holds %s, not the steps %s" %
                          (sorted(set((data // 6 + 1).astype(int).tolist()))[:8],
                           self.selected[:8]))
        return faults

    def grads_lines(self, folder):
        """The probe of the steps GrADS is asked about: the first two, the last, one between."""
        n = len(self.selected)
        picks = sorted({1, min(2, n), n, (n + 1) // 2})
        script = "'open %s'\n" % os.path.join(folder, "oskcoads.ctl")
        for t in picks:
            script += ("'set t %d'\n'q time'\nsay '@ %d %d 'subwrd(result,3)\n" %
                       (t, self.number, t))
        return script + "'reinit'\n", picks

    def grads_faults(self, shown):
        faults = []
        for t, got in shown.items():
            counted, date = self.grads_dates[t - 1], self.dates[t - 1]
            want = counted
            if self.own_calendar and not self.by_months:
                want = date
            if got != grads_time(want):
                faults.append("GrADS shows step %d at %s, not %s (the file's date %s)" %
                              (t, got, grads_time(want), grads_time(date)))
            elif self.own_calendar and self.by_months and counted[:2] != date[:2]:
                faults.append("GrADS shows step %d at %s, in another month than the file's "
                              "date %s" % (t, got, grads_time(date)))
        return faults


def check_with_grads(cases, folders, faults, top):
    """One GrADS session opens every descriptor in turn and tells the dates of a few steps."""
    cases = [c for c in cases if not c.refusal]
    script, asked = "", {}
    for c in cases:
        lines, picks = c.grads_lines(folders[c.number])
        script += lines
        asked[c.number] = picks
    if not cases:
        return
    shown = {c.number: {} for c in cases}
    for line in check.run_grads(script, top):
        number, t, time = line.split(" ", 2)
        shown[int(number)][int(t)] = time
    for c in cases:
        if sorted(shown[c.number]) != asked[c.number]:
            faults[c.number].append("GrADS did not show steps %s" % asked[c.number])
            continue
        faults[c.number] += c.grads_faults(shown[c.number])


# ---- the generator ----

def decoded(values, units, calendar):
    import cftime

    dates = cftime.num2date(values, units, cftime_calendar(calendar),
                            only_use_cftime_datetimes=True)
    return [to_minute(d) for d in dates]


def in_years(dates):
    return all(1 <= d[0] <= 9999 for d in dates)


def store_as(rng, values):
    import numpy

    if all(float(v).is_integer() and abs(v) < 2 ** 31 for v in values) and rng.random() < 0.3:
        return "i4"
    if all(float(numpy.float32(v)) == v for v in values) and rng.random() < 0.5:
        return "f4"
    return "f8"


def minutes_axis(rng, case, calendar):
    """Steps of whole minutes in any unit, whole or fractional there."""
    unit = rng.choice(list(SPELLINGS))
    step = rng.choice(STEP_MINUTES)
    zone = rng.choice(ZONES) if rng.random() < 0.35 else ""
    hour, minute = (0, 0) if rng.random() < 0.6 else (rng.randint(0, 23), rng.randint(0, 59))
    origin = origin_text(rng, draw_date(rng, calendar), hour, minute, zone)
    case.units = "%s since %s" % (rng.choice(SPELLINGS[unit]), origin)
    n = rng.choice([1, 2, 3, 5, 12, 40, 150])
    first = rng.choice([0, 0, rng.randint(-500, 500), rng.randint(-10 ** 6, 10 ** 6) // step])
    per_unit = UNIT_MINUTES[unit]
    if rng.random() < 0.2:
        # A hair short of each whole minute, as a clock of floating-point steps counts: each is
        # still that minute.
        case.values = [math.nextafter((first + k) * step / per_unit, -math.inf) if first + k
                       else 0.0 for k in range(n)]
        case.name_extra = ", each a hair short"
    elif rng.random() < 0.5:
        case.values = [(first + k) * step / per_unit for k in range(n)]
    else:  # counted on by adding the step, as a model's clock does
        value, step_value, case.values = first * step / per_unit, step / per_unit, []
        for _ in range(n):
            case.values.append(value)
            value += step_value
    case.name = "%s, %s, every %d minutes%s" % (case.units, calendar or "no calendar", step,
                                                getattr(case, "name_extra", ""))


def months_axis(rng, case, calendar):
    """Units of months or years, counted as calendar months and years."""
    years = rng.random() < 0.4
    step = rng.choice([1, 2, 3, 5]) if years else rng.choice([1, 2, 3, 6, 12, 24])
    word = rng.choice(["years", "year"] if years else ["months", "month"])
    date = draw_date(rng, calendar, day_at_most=28)
    hour = rng.choice([0, 0, 12, rng.randint(0, 23)])
    case.units = "%s since %s" % (word, origin_text(rng, date, hour, 0, ""))
    n = rng.choice([1, 2, 4, 12, 30])
    first = rng.choice([0, rng.randint(-50, 50)])
    case.values = [(first + k) * step for k in range(n)]
    months = 12 if years else 1
    origin = date + (hour, 0)
    case.expected_dates = [add_months(origin, int(v) * months) for v in case.values]
    case.name = "%s, %s, every %d" % (case.units, calendar or "no calendar", step)


def monthly_axis(rng, case, calendar):
    """Monthly means, month ends and yearly values in days or hours: a date a month (or some
    years) apart, or a mean month of 730.5 hours."""
    import cftime

    unit = rng.choice(["days", "hours"])
    origin_date = draw_date(rng, calendar)
    zone = rng.choice(ZONES) if rng.random() < 0.25 else ""
    case.units = "%s since %s" % (unit, origin_text(rng, origin_date, 0, 0, zone))
    y, m, _ = draw_date(rng, calendar, day_at_most=28)
    day = rng.choice([1, 14, 15, 16, 28, 29, 30, 31])
    n = rng.choice([2, 3, 12, 25])
    c = cftime_calendar(calendar)
    kind = rng.choice(["months", "years", "mean"] if calendar != "360_day" else
                      ["months", "years"])
    if kind == "mean":
        mean = 730.5 if unit == "hours" else 30.4375
        day = min(day, 28)
        while not is_date(y, m, day, calendar):
            day -= 1
        first = cftime.date2num(cftime.datetime(y, m, day, calendar=c), case.units, c)
        case.values = [first + k * mean for k in range(n)]
        case.in_months = True
        case.name = "%s, %s, mean months" % (case.units, calendar or "no calendar")
        return
    every = 1 if kind == "months" else rng.choice([1, 2, 3, 10]) * 12
    case.values = []
    for k in range(n):
        yy, mm = divmod(y * 12 + m - 1 + k * every, 12)
        mm += 1
        dd = day
        while not is_date(yy, mm, dd, calendar):
            dd -= 1
        case.values.append(float(cftime.date2num(cftime.datetime(yy, mm, dd, calendar=c),
                                                 case.units, c)))
    case.name = "%s, %s, on day %d every %d months" % (case.units, calendar or "no calendar",
                                                     day, every)


def draw_selection(rng, case, n):
    """-t over part of the steps, or, where the axis is no climatology by its origin, none."""
    if rng.random() < 0.3 and case.origin_year > 2:
        case.options, case.window = [], (1, n, 1)
        return list(range(1, n + 1))
    t1 = rng.randint(1, n)
    t2 = rng.randint(t1, n)
    tdel = rng.choice([1, 1, 1, 2, 3, 12])
    case.options, case.window = ["-t", "%d,%d,%d" % (t1, t2, tdel)], (t1, t2, tdel)
    return list(range(t1, t2 + 1, tdel))


def expect(case, all_dates):
    """What the run must write of the dates of every step."""
    case.dates = [all_dates[t - 1] for t in case.selected]
    if not in_years(all_dates[:max(case.selected)]):
        return False
    step = (1, "dy") if len(case.dates) == 1 else step_of(case.dates, case.calendar)
    if step is None:
        return False
    if case.calendar in MODEL and (len(case.dates) == 1 or step[1] not in ("mo", "yr")):
        return expect_grads_count(case, all_dates, step)
    shown_first = case.dates[0]
    if step[1] in ("mo", "yr") and shown_first[2] > 28:
        shown_first = shown_first[:2] + (28,) + shown_first[3:]
    if case.calendar in ("", "standard", "gregorian") and not gregorian_date(shown_first):
        # A Julian leap day (29 February 1500) that GrADS's Gregorian calendar does not have.
        t1, _, tdel = case.window
        end = case.selected[-1]
        case.refusal = ("its first date %04d-%02d-%02d %02d:%02d is none of GrADS's Gregorian "
                        "calendar" % shown_first)
        # The steps from the next are offered where their first date is one of GrADS's.
        if t1 + tdel <= end and gregorian_date(all_dates[t1 + tdel - 1]):
            case.refusal += "; read from the next step with -t %d,%d,%d" % (t1 + tdel, end, tdel)
        return True
    case.tdef = "TDEF    %d LINEAR %s %d%s" % (len(case.dates), tdef_date(shown_first), step[0],
                                               step[1])
    case.grads_dates = grads_count(shown_first, step, len(case.dates), case.calendar)
    case.by_months = step[1] in ("mo", "yr")
    # Where GrADS's calendar is the file's, it shows the file's own dates: its steps of minutes
    # exactly, its months each in its own month.
    case.own_calendar = (case.calendar in NOLEAP or case.calendar == "proleptic_gregorian" or
                         case.dates[0][:3] >= SWITCH or case.calendar in MODEL) and \
        not case.in_months
    return True


def grads_named(first, minutes, n):
    """The dates GrADS names n steps of `minutes` from `first` in its Gregorian calendar; None for
    those past its years or from a first date it does not have."""
    if not gregorian_date(first):
        return [None] * n
    named = []
    for k in range(n):
        try:
            d = datetime.datetime(*first) + datetime.timedelta(minutes=k * minutes)
            named.append((d.year, d.month, d.day, d.hour, d.minute))
        except OverflowError:
            named.append(None)
    return named


def expect_grads_count(case, all_dates, step):
    """A model calendar's steps of minutes (or its one step): they convert where GrADS, counting
    on from the first date, names every step selected on the date the file gives it; else the
    run is refused at the first it names otherwise, with the parts that convert."""
    count, unit = step
    minutes = count * {"mn": 1, "hr": 60, "dy": 1440}[unit]
    dates, n = case.dates, len(case.dates)
    named = grads_named(dates[0], minutes, n)
    wrong = next((k for k in range(n) if named[k] != dates[k]), None)
    if wrong is None:
        case.tdef = "TDEF    %d LINEAR %s %d%s" % (n, tdef_date(dates[0]), count, unit)
        case.grads_dates, case.by_months, case.own_calendar = dates, False, True
        return True
    t1, _, tdel = case.window
    at = "its time step %d is %04d-%02d-%02d %02d:%02d of its %s calendar" % (
        (t1 + wrong * tdel,) + dates[wrong] + (case.calendar,))
    if wrong == 0 or named[wrong] is None:
        case.refusal = at + ", a date GrADS's calendar does not have"
        return True
    case.refusal = at + (", but GrADS, counting %d%s steps on from %04d-%02d-%02d %02d:%02d in its "
                         "own calendar, shows it on %04d-%02d-%02d %02d:%02d" %
                         ((count, unit) + dates[0] + named[wrong]))
    # The longest run that GrADS names rightly from its own first, the earliest of the longest.
    best = (0, 0)
    for i in range(n):
        run = grads_named(dates[i], minutes, n - i)
        length = next((k for k in range(n - i) if run[k] != dates[i + k]), n - i)
        if length > best[1] - best[0]:
            best = (i, i + length)
    parts = []
    if best[1] - best[0] > 1:
        first = t1 + best[0] * tdel
        parts.append((first, first + (best[1] - best[0] - 1) * tdel, tdel))
    end = case.selected[-1]
    if case.calendar == "360_day":
        every = math.lcm(minutes, 30 * 1440) // minutes
        if every * tdel <= end - t1:
            parts.append((t1, end, every * tdel))
    if parts:
        case.refusal += "; read a part of them that GrADS shows on their own dates with " + \
            " or ".join("-t %d,%d,%d" % p for p in parts)
    return True


def gregorian_date(date):
    try:
        datetime.datetime(*date)
    except ValueError:
        return False
    return True


def grads_count(first, step, n, calendar):
    """The dates GrADS counts from `first` by `step`, in its own proleptic Gregorian calendar
    (or the 365-day one that OPTIONS names)."""
    import cftime

    count, unit = step
    dates = []
    for k in range(n):
        if unit in ("mo", "yr"):
            dates.append(add_months(first, k * count * (12 if unit == "yr" else 1)))
            continue
        minutes = k * count * {"mn": 1, "hr": 60, "dy": 1440}[unit]
        if calendar in NOLEAP:
            d = cftime.DatetimeNoLeap(*first) + datetime.timedelta(minutes=minutes)
        else:
            d = datetime.datetime(*first) + datetime.timedelta(minutes=minutes)
        dates.append((d.year, d.month, d.day, d.hour, d.minute))
    return dates


def make_case(rng, number):
    """Draws until the case is one whose outcome the rules decide (dates within the years 1 to
    9999, evenly spaced)."""
    for _ in range(1000):
        case = draw(rng, number)
        if case is not None:
            return case
    raise RuntimeError("no case drawn")


def draw(rng, number):
    case = TimeCase(number, "")
    kind = rng.choices(["minutes", "months", "monthly", "scalar", "model calendar",
                        "origin in the gap", "fractional months", "julian year end"],
                       [50, 12, 16, 5, 12, 3, 2, 8])[0]
    if kind == "julian year end":
        # The last days of a year that the standard calendar, or the Julian one, counts as
        # Julian, 29 February of a century year and 31 December of a leap year among them.
        case.calendar = rng.choice(["", "standard", "julian", "julian"])
        year = rng.choice([100, 500, 1100, 1300, 1500, 1580, 1904, 2000, 2096,
                           rng.randint(1, 2499) * 4])
        month, day = rng.choice([(2, 27), (2, 28), (2, 29), (12, 29), (12, 30)])
        unit = rng.choice(["days", "hours"])
        case.units = "%s since %04d-%02d-%02d" % (unit, year, month, day)
        n = rng.choice([3, 4, 6])
        case.values = [k * (1 if unit == "days" else rng.choice([6, 24])) for k in range(n)]
        case.name = "%s, %s, over a Julian year's end" % (case.units, case.calendar or "none")
    elif kind in ("minutes", "scalar"):
        case.calendar = rng.choice(REAL + REAL + NOLEAP)
        minutes_axis(rng, case, case.calendar)
    elif kind == "months":
        case.calendar = rng.choice(REAL + NOLEAP + MODEL)
        months_axis(rng, case, case.calendar)
    elif kind == "monthly":
        case.calendar = rng.choice(REAL + NOLEAP + MODEL)
        monthly_axis(rng, case, case.calendar)
    elif kind == "model calendar":
        case.calendar = rng.choice(MODEL)
        minutes_axis(rng, case, case.calendar)
    elif kind == "origin in the gap":
        case.calendar = rng.choice(["", "standard", "gregorian"])
        y, m, d = rng.choice(GAP[:1] * 5 + GAP)  # the first day of the gap most often
        case.units = "%s since %04d-%02d-%02d" % (rng.choice(["days", "hours"]), y, m, d)
        case.values = [0, 1, 2]
        case.refusal = ('its time steps have no dates (its time units "%s" name no date of the '
                        "years 1 to 9999); read them as months or weeks of a climatology with -m "
                        "or -w" % case.units)
        case.name = "%s, %s" % (case.units, case.calendar or "no calendar")
    else:
        case.calendar = rng.choice(REAL + NOLEAP)
        y, m, d = draw_date(rng, case.calendar, day_at_most=28)
        case.units = "months since %04d-%02d-%02d" % (y, m, d)
        case.values = [0, 1.5, 3]
        case.refusal = ('its time steps have no dates (its time units "%s" count months or years '
                        "that are no whole ones); read them as months or weeks of a climatology "
                        "with -m or -w" % case.units)
        case.name = "%s, fractional months" % case.units
    if kind == "scalar":
        case.values = case.values[:1]
        case.scalar = rng.choice(["time", "valid_time"])
        case.name = "a field without time, its scalar %s %s" % (case.scalar, case.name)
    case.dtype = store_as(rng, case.values)
    if case.dtype != "f8":
        case.name += ", stored as " + {"i4": "int", "f4": "float"}[case.dtype]
    if case.refusal:
        case.options = rng.choice([[], ["-t", "1,%d,1" % len(case.values)]])
        return case
    try:
        all_dates = (case.expected_dates if hasattr(case, "expected_dates")
                     else decoded(case.values, case.units, case.calendar))
        # cftime counts no calendar months or years: the origin as days since it.
        origin = decoded([0], "days since " + case.units.split(" since ", 1)[1], case.calendar)[0]
    except (ValueError, OverflowError):
        return None  # no date cftime counts
    case.origin_year = origin[0]
    if case.scalar and case.origin_year <= 1:
        return None  # a climatology's one month
    if case.scalar:
        case.options, case.selected, case.window = [], [1], (1, 1, 1)
    else:
        case.selected = draw_selection(rng, case, len(case.values))
    if not expect(case, all_dates):
        return None
    return case
