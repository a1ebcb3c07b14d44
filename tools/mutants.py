#!/usr/bin/python3
"""Measures what the suite catches: puts one hand-made fault at a time into a copy of the sources
(an off-by-one, a wrong sign, a dropped check, a wrong constant, a reversed order), builds the copy
and runs the whole CTest suite on it, and records whether a test failed (caught) or none did
(missed).

    tools/mutants.py [--seed N] [--count N] [--slots N] [--jobs N] [--work DIR] [--list]
                     [--file PATH] [--equivalent FILE] [--timeout SECONDS]

The faults are drawn by a seeded generator from every line of code under src/ (comments, texts and
the units' own tests left out), more often from the units whose faults are the hardest to see. A
fault that does not compile is put aside and another drawn, so that --count faults are built and
run. Each of --slots copies of the tree (default 3) has its own build folder, built once and then
again for each fault with --jobs processes (default 2). The results go to WORK/results-SEED.jsonl,
one line a fault, and a run that is started again goes on where it stopped; --retry-missed runs the
faults it missed again (but those --equivalent names), on the tree as it is now. --equivalent names
a file of fault ids (one a line, '#' for comments) judged to change nothing a user can see, which
the score leaves out. --list prints the faults drawn and builds nothing.

Exits 0 once every fault has been run; prints the score and each fault missed.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The units whose faults the suite has caught least often, drawn from this many times as often.
WEIGHTED = {
    "src/input/time_coordinate.cc": 6,
    "src/cli/time_selection.cc": 6,
    "src/cli/run_check.cc": 4,
    "src/output/workers.cc": 5,
    "src/output/commit.cc": 5,
    "src/cli/series.cc": 5,
    "src/model/dates.cc": 6,
}

# What a copy of the tree needs to build and run the suite.
TREE = ["CMakeLists.txt", "src", "tests", "tools", "docs", "fuzz", "bench", "scripts"]


def masked(text):
    """The text with comments, string and character literals blanked out (lengths kept), so that
    no fault is put into them."""
    out = list(text)
    k, n = 0, len(text)
    while k < n:
        c = text[k]
        if text.startswith("//", k):
            while k < n and text[k] != "\n":
                out[k] = " "
                k += 1
        elif text.startswith("/*", k):
            end = text.find("*/", k + 2)
            end = n if end < 0 else end + 2
            for j in range(k, end):
                if text[j] != "\n":
                    out[j] = " "
            k = end
        elif text.startswith('R"(', k):
            end = text.find(')"', k + 3)
            end = n if end < 0 else end + 2
            for j in range(k, end):
                if text[j] != "\n":
                    out[j] = " "
            k = end
        elif c in "\"'":
            j = k + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            for m in range(k, min(j + 1, n)):
                out[m] = " "
            k = j + 1
        else:
            k += 1
    # Preprocessor lines are no code to change.
    lines = "".join(out).split("\n")
    return "\n".join(" " * len(line) if line.lstrip().startswith("#") else line for line in lines)


def matching_paren(code, open_at):
    depth = 0
    for k in range(open_at, len(code)):
        if code[k] == "(":
            depth += 1
        elif code[k] == ")":
            depth -= 1
            if depth == 0:
                return k
    return -1


# Operators between spaces, as clang-format writes every binary operator (templates and arrows
# have none).
RELATIONS = {" < ": [" <= ", " > "], " <= ": [" < "], " > ": [" >= ", " < "], " >= ": [" > "],
             " == ": [" != "], " != ": [" == "]}
ARITHMETIC = {" + ": [" - "], " - ": [" + "], " * ": [" / "], " / ": [" * "], " += ": [" -= "],
              " -= ": [" += "], " % ": [" / "]}
LOGIC = {" && ": [" || "], " || ": [" && "]}
SWAPS = {"std::min(": ["std::max("], "std::max(": ["std::min("], "true": ["false"],
         "false": ["true"], "std::floor(": ["std::ceil("], "std::ceil(": ["std::floor("],
         "std::llround(": ["std::llrint(", "static_cast<long long>("]}


def sites(path, text):
    """Every fault that can be put into the file: (offset, length, replacement, kind)."""
    code = masked(text)
    found = []

    def add_table(table, kind):
        for old, news in table.items():
            for m in re.finditer(re.escape(old), code):
                if old in ("true", "false") and (
                        re.match(r"\w", code[m.start() - 1]) or re.match(r"\w", code[m.end()])):
                    continue
                for new in news:
                    found.append((m.start(), len(old), new, kind))

    add_table(RELATIONS, "relation")
    add_table(ARITHMETIC, "arithmetic")
    add_table(LOGIC, "logic")
    add_table(SWAPS, "swap")
    # Constants: one more or one less; a decimal ten times larger.
    for m in re.finditer(r"(?<![\w.])(\d+)(?![\w.])", code):
        value = int(m.group(1))
        found.append((m.start(), len(m.group(1)), str(value + 1), "constant"))
        if value > 0:
            found.append((m.start(), len(m.group(1)), str(value - 1), "constant"))
    for m in re.finditer(r"(?<![\w.])(\d+\.\d*(?:e[-+]?\d+)?|\d+e[-+]?\d+)(?![\w.])", code):
        found.append((m.start(), len(m.group(1)), repr(float(m.group(1)) * 10), "constant"))
    # A negation dropped.
    for m in re.finditer(r"!(?!=)(?=[\w(])", code):
        found.append((m.start(), 1, "", "negation"))
    # A check dropped: the condition of an if never holds.
    for m in re.finditer(r"\bif \(", code):
        close = matching_paren(code, m.end() - 1)
        if close > 0:
            found.append((m.end(), close - m.end(), "false && (" + text[m.end():close] + ")",
                          "dropped check"))
    # A statement dropped: a whole line of one statement that is no declaration, return or branch.
    offset = 0
    previous = ";"
    for line in code.split("\n"):
        stripped = line.strip()
        if (stripped.endswith(";") and previous[-1:] in ";{}" and
                re.match(r"^[a-z_:][\w:.>-]*(\(|\s*[-+*/]?=|\[|\+\+|--)", stripped) and
                not re.match(r"^(return|throw|break|continue|case|default|using|const|auto|"
                             r"static|constexpr)\b", stripped)):
            start = offset + line.index(stripped)
            found.append((start, len(stripped), ";", "dropped statement"))
        if stripped:
            previous = stripped
        offset += len(line) + 1
    return sorted(set(found))


class Fault:
    def __init__(self, path, text, site):
        self.path = path
        offset, length, new, kind = site
        self.offset, self.length, self.new, self.kind = offset, length, new, kind
        self.old = text[offset:offset + length]
        self.line = text.count("\n", 0, offset) + 1
        line_start = text.rfind("\n", 0, offset) + 1
        line_end = text.find("\n", offset)
        self.before = text[line_start:line_end].strip()
        mutated = text[:offset] + new + text[offset + length:]
        end = mutated.find("\n", line_start)
        self.after = mutated[line_start:end].strip()
        # Named by what it changes, not by where, so that an id survives edits elsewhere.
        column = offset - line_start
        key = f"{path}|{self.before}|{column}|{new}"
        self.id = hashlib.sha1(key.encode()).hexdigest()[:10]

    def apply(self, text):
        return text[:self.offset] + self.new + text[self.offset + self.length:]

    def describe(self):
        what = getattr(self, "name", None)
        if what:
            return f"{self.id} {self.path}:{self.line} [{what}]"
        return f"{self.id} {self.path}:{self.line} [{self.kind}] {self.before}  ->  {self.after}"


def unescaped(field):
    """A field of a --given file: backslash, n and t after a backslash are the characters."""
    out, k = [], 0
    while k < len(field):
        if field[k] == "\\" and k + 1 < len(field):
            out.append({"n": "\n", "t": "\t"}.get(field[k + 1], field[k + 1]))
            k += 2
        else:
            out.append(field[k])
            k += 1
    return "".join(out)


def given(path):
    """The faults a file names, one a line: a name, the file, the text and its replacement."""
    faults = []
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, source, old, new = (unescaped(x) for x in line.rstrip("\n").split("\t"))
            with open(os.path.join(ROOT, source)) as g:
                text = g.read()
            if text.count(old) != 1:
                raise SystemExit("%s: %r is not once in %s" % (name, old, source))
            fault = Fault(source, text, (text.index(old), len(old), new, "named"))
            fault.name = name
            faults.append(fault)
    return faults


def draw(seed, only=None):
    """Every fault of the tree, in the seeded order of their drawing."""
    files = []
    for folder, _, names in os.walk(os.path.join(ROOT, "src")):
        for name in sorted(names):
            # A unit's tests lie beside it; a fault in a test is none of the program's.
            if name.endswith((".cc", ".cpp", ".h")) and not name.endswith("_test.cc"):
                files.append(os.path.relpath(os.path.join(folder, name), ROOT))
    files.sort()
    if only:
        files = [f for f in files if f in only]
    pools = {}
    for path in files:
        with open(os.path.join(ROOT, path)) as f:
            text = f.read()
        pools[path] = [Fault(path, text, s) for s in sites(path, text)]
    rng = random.Random(seed)
    for path in pools:
        rng.shuffle(pools[path])
    order = []
    while any(pools.values()):
        live = [p for p in files if pools[p]]
        weights = [WEIGHTED.get(p, 1) for p in live]
        path = rng.choices(live, weights)[0]
        order.append(pools[path].pop())
    return order


class Slot:
    """A copy of the tree and its build folder."""

    def __init__(self, work, number, jobs, realdata):
        self.tree = os.path.join(work, f"slot{number}", "tree")
        self.build = os.path.join(work, f"slot{number}", "build")
        self.jobs, self.realdata = jobs, realdata

    def prepare(self):
        if os.path.exists(self.tree):
            shutil.rmtree(self.tree)
        os.makedirs(self.tree)
        # Copied as new files: a build folder kept from an earlier run may hold objects of a
        # fault put in since, newer than the sources' own times.
        for name in TREE:
            source = os.path.join(ROOT, name)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(self.tree, name), copy_function=shutil.copy,
                                ignore=shutil.ignore_patterns("corpus-run", "__pycache__"))
            elif os.path.exists(source):
                shutil.copy(source, os.path.join(self.tree, name))
        configure = ["cmake", "-S", self.tree, "-B", self.build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DKELVORA_TESTS=ON"]
        if self.realdata:
            configure.append("-DKELVORA_REALDATA_CACHE=" + self.realdata)
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        if not self.compiles():
            raise SystemExit("the unchanged tree does not build in " + self.build)
        failed = self.suite(300)
        if failed:
            raise SystemExit("the unchanged tree fails in %s: %s" % (self.build, failed))

    def compiles(self):
        build = subprocess.run(["cmake", "--build", self.build, "-j", str(self.jobs)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return build.returncode == 0

    def suite(self, timeout):
        """The names of the tests that failed; [] when every one passed."""
        environment = dict(os.environ, CI="true")
        try:
            r = subprocess.run(["ctest", "-j", str(self.jobs), "--timeout", str(timeout),
                                "--stop-on-failure", "--output-on-failure"],
                               cwd=self.build, capture_output=True, text=True,
                               env=environment, timeout=timeout * 20)
        except subprocess.TimeoutExpired:
            return ["(the suite timed out)"]
        failed = re.findall(r"\d+ - (\S+) \((Failed|Timeout|SEGFAULT|Subprocess aborted|"
                            r"Child aborted|Exception|[^)]*)\)", r.stdout)
        if r.returncode != 0 and not failed:
            failed = [("(ctest status %d)" % r.returncode, "")]
        return [f"{name} ({why})" for name, why in failed]

    def run(self, fault, timeout):
        path = os.path.join(self.tree, fault.path)
        with open(path) as f:
            original = f.read()
        # A tree copied after the sources moved on would take the fault at another place, or
        # build unchanged and count as missed.
        if original[fault.offset:fault.offset + fault.length] != fault.old:
            return {"result": "stale"}
        try:
            with open(path, "w") as f:
                f.write(fault.apply(original))
            if not self.compiles():
                return {"result": "does not compile"}
            start = time.time()
            failed = self.suite(timeout)
            return {"result": "caught" if failed else "missed", "tests": failed[:5],
                    "seconds": round(time.time() - start, 1)}
        finally:
            with open(path, "w") as f:
                f.write(original)


def read_results(path):
    results = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip():
                    entry = json.loads(line)
                    results[entry["id"]] = entry
    return results


def equivalent_ids(path):
    if not path:
        return set()
    ids = set()
    with open(path) as f:
        for line in f:
            word = line.split("#")[0].split()
            if word:
                ids.add(word[0])
    return ids


def summary(results, equivalent):
    built = [r for r in results.values() if r["result"] in ("caught", "missed")]
    counted = [r for r in built if r["id"] not in equivalent]
    caught = [r for r in counted if r["result"] == "caught"]
    print(f"{len(built)} faults built and run, {len(built) - len(counted)} judged equivalent; "
          f"caught {len(caught)} of {len(counted)}"
          + (f" ({100.0 * len(caught) / len(counted):.1f} %)" if counted else ""))
    per_file = {}
    for r in counted:
        c = per_file.setdefault(r["path"], [0, 0])
        c[0] += r["result"] == "caught"
        c[1] += 1
    for path, (c, n) in sorted(per_file.items()):
        print(f"  {path}: {c} of {n}")
    missed = [r for r in counted if r["result"] == "missed"]
    if missed:
        print("missed:")
        for r in missed:
            print("  " + r["describe"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=36)
    parser.add_argument("--count", type=int, default=150)
    parser.add_argument("--slots", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--work", default=os.path.join(ROOT, "build-mutants"))
    parser.add_argument("--file", action="append", help="draw from these files only")
    parser.add_argument("--equivalent")
    parser.add_argument("--timeout", type=int, default=300, help="seconds for one test")
    parser.add_argument("--given", help="the faults this file names, instead of drawn ones")
    parser.add_argument("--retry-missed", action="store_true",
                        help="run the faults missed before again, on the tree as it is now")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--summary", action="store_true", help="print the score and stop")
    args = parser.parse_args()

    order = given(args.given) if args.given else draw(args.seed, args.file)
    if args.given:
        args.count = len(order)
    if args.list:
        for fault in order[:args.count]:
            print(fault.describe())
        return 0
    os.makedirs(args.work, exist_ok=True)
    results_path = os.path.join(args.work, "results-given.jsonl" if args.given
                                else f"results-{args.seed}.jsonl")
    results = read_results(results_path)
    equivalent = equivalent_ids(args.equivalent)
    if args.summary:
        summary(results, equivalent)
        return 0

    realdata = os.path.join(ROOT, "build-test", "realdata")
    slots = [Slot(args.work, k, args.jobs, realdata if os.path.isdir(realdata) else None)
             for k in range(args.slots)]
    with concurrent.futures.ThreadPoolExecutor(len(slots)) as pool:
        list(pool.map(Slot.prepare, slots))

    lock = threading.Lock()
    if args.retry_missed:
        # Those judged equivalent stay missed: nothing a test could show has changed since.
        missed = {f.id: f for f in order if results.get(f.id, {}).get("result") == "missed" and
                  f.id not in equivalent}
        order = list(missed.values())
        for fault in order:
            del results[fault.id]
        args.count = len(order) + sum(r["result"] in ("caught", "missed")
                                      for r in results.values())
    pending = iter(order)
    built = sum(r["result"] in ("caught", "missed") for r in results.values())

    def next_fault():
        nonlocal built
        with lock:
            if built >= args.count:
                return None
            for fault in pending:
                if fault.id not in results:
                    return fault
                # Already run in an earlier start of this run.
            return None

    def work(slot):
        nonlocal built
        while (fault := next_fault()) is not None:
            outcome = slot.run(fault, args.timeout)
            entry = dict(id=fault.id, path=fault.path, line=fault.line, kind=fault.kind,
                         describe=fault.describe(), **outcome)
            with lock:
                results[fault.id] = entry
                with open(results_path, "a") as f:
                    f.write(json.dumps(entry) + "\n")
                if outcome["result"] in ("caught", "missed"):
                    built += 1
                print(f"[{built}/{args.count}] {outcome['result']}: {fault.describe()}",
                      flush=True)

    with concurrent.futures.ThreadPoolExecutor(len(slots)) as pool:
        list(pool.map(work, slots))
    summary(results, equivalent)
    return 0


if __name__ == "__main__":
    sys.exit(main())
