#!/usr/bin/env python3
"""The Python module's reading against the ways around it: a station file loaded whole with
xr.open_dataset(engine="sondrix"), beside sondrix-convert --to=netcdf and xarray loading that
file; opening and reading `time` alone; and pandas.read_fwf of the data records.

  /usr/bin/python3 bench/run-python-benchmark.py [--build DIR] [--size SIZE] [--fwf-size SIZE]
                                                 [--runs N] [--cpus LIST] [--work DIR]

For each layout it generates a source of SIZE bytes (default 200M, whole fields) and a smaller
one of FWF-SIZE (default 20M) for read_fwf, whose reading is slow, then runs each way N times
(default 5) in a process of its own on the processors LIST (default 0,1, as taskset -c takes
them), the ways alternating from turn to turn, and prints the medians: the time of the reading
itself (the imports before it left out), the peak RSS, and for the module the arrays' bytes
and what the peak holds beyond them and the interpreter with its imports. DIR is a build tree
with the Python module and the programs (default: build at the root of the repository).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each way as a child's script: imports first, then the timed part; prints a JSON line.
CHILD = r"""
import json, resource, sys, time
import numpy as np, pandas as pd, xarray as xr
import sondrix
way, path = sys.argv[1], sys.argv[2]
def rss():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
base = rss()
start = time.perf_counter()
arrays = 0
if way == "sondrix-load":
    ds = xr.open_dataset(path, engine="sondrix", lazy=False).load()
elif way == "sondrix-time":
    ds = xr.open_dataset(path, engine="sondrix", lazy=True)
    ds.time.values
elif way == "netcdf-load":
    ds = xr.open_dataset(path).load()
elif way == "read-fwf":
    layout = {"511": 0, "31": 1}[sondrix.detect_layout(path)]
    columns = sondrix._sondrix.layouts()[layout]["columns"]
    data_code = {0: "512", 1: "32"}[layout]
    code_width = len(data_code)
    specs = [(0, code_width)] + [(s - 1, s - 1 + w) for _, _, s, w, _ in columns]
    frame = pd.read_fwf(path, colspecs=specs, header=None, dtype=str,
                        names=["code"] + [c[0] for c in columns])
    frame = frame[frame["code"] == data_code]
    for name, _, _, _, decimals in columns:
        values = pd.to_numeric(frame[name], errors="coerce")
        frame[name] = np.where(frame[name].str.contains(".", regex=False, na=False),
                               values, values / 10 ** decimals)
elapsed = time.perf_counter() - start
peak = rss()
if way == "sondrix-load":
    # The texts are Python strings, each an object of its own beside its pointer.
    for v in ds.variables.values():
        values = v.values
        arrays += values.nbytes
        if values.dtype == object:
            arrays += sum(sys.getsizeof(x) for x in {id(x): x for x in values}.values())
print(json.dumps({"seconds": elapsed, "peak": peak, "base": base, "arrays": arrays}))
"""


def size_bytes(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def run_child(args, way, path, python_path):
    env = dict(os.environ, PYTHONPATH=python_path, PYTHONDONTWRITEBYTECODE="1")
    result = subprocess.run(["taskset", "-c", args.cpus, sys.executable, "-c", CHILD, way, path],
                            capture_output=True, text=True, env=env, check=True)
    return json.loads(result.stdout.splitlines()[-1])


def run_convert(args, convert, source, target):
    if os.path.exists(target):
        os.remove(target)
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", args.cpus, convert, "-q", "-y", "--to=netcdf", source,
                    target], check=True)
    return time.perf_counter() - start


def median(runs, key):
    return statistics.median(run[key] for run in runs)


def mib(n):
    return n / (1 << 20)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--size", default="200M")
    parser.add_argument("--fwf-size", default="20M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", default="0,1")
    parser.add_argument("--work", default=tempfile.gettempdir())
    args = parser.parse_args()
    convert = os.path.join(args.build, "cli", "sondrix-convert")
    gensource = os.path.join(args.build, "tools", "gensource", "sondrix-gensource")
    python_path = os.path.join(args.build, "python")
    with open("/proc/cpuinfo") as info:
        model = next((line.split(":", 1)[1].strip() for line in info
                      if line.startswith("model name")), "unknown processor")
    print(f"{model}; processors {args.cpus}; {args.runs} turns; medians")
    with tempfile.TemporaryDirectory(dir=args.work, prefix="sondrix-python.") as work:
        for layout in ("511", "31"):
            source = os.path.join(work, f"l{layout}.dat")
            small = os.path.join(work, f"l{layout}-small.dat")
            target = os.path.join(work, f"l{layout}.nc")
            for path, size in ((source, args.size), (small, args.fwf_size)):
                subprocess.run([gensource, f"--layout={layout}", f"--size={size}",
                                "--whole-fields", path], check=True, capture_output=True)
            turns = {way: [] for way in ("load", "time", "convert", "netcdf", "small", "fwf")}
            for turn in range(args.runs):
                ways = ["load", "time", "convert", "small", "fwf"]
                if turn % 2:
                    ways.reverse()
                for way in ways:
                    if way == "load":
                        turns["load"].append(run_child(args, "sondrix-load", source, python_path))
                    elif way == "time":
                        turns["time"].append(run_child(args, "sondrix-time", source, python_path))
                    elif way == "convert":
                        seconds = run_convert(args, convert, source, target)
                        turns["convert"].append({"seconds": seconds})
                        turns["netcdf"].append(run_child(args, "netcdf-load", target, python_path))
                    elif way == "small":
                        turns["small"].append(run_child(args, "sondrix-load", small, python_path))
                    else:
                        turns["fwf"].append(run_child(args, "read-fwf", small, python_path))
            load = median(turns["load"], "seconds")
            around = median(turns["convert"], "seconds") + median(turns["netcdf"], "seconds")
            opened = median(turns["time"], "seconds")
            small_load = median(turns["small"], "seconds")
            fwf = median(turns["fwf"], "seconds")
            peak = median(turns["load"], "peak")
            base = median(turns["load"], "base")
            arrays = median(turns["load"], "arrays")
            print(f"layout {layout}, {mib(os.path.getsize(source)):.0f} MiB:")
            print(f"  load whole                 {load:8.3f} s   peak RSS {mib(peak):7.1f} MiB, "
                  f"arrays (texts' strings too) {mib(arrays):.1f} MiB, beyond arrays and imports "
                  f"{mib(peak - base - arrays):.1f} MiB")
            print(f"  convert + load NetCDF      {around:8.3f} s   "
                  f"({median(turns['convert'], 'seconds'):.3f} + "
                  f"{median(turns['netcdf'], 'seconds'):.3f}); load / that {load / around:.2f}")
            print(f"  open + time                {opened:8.3f} s   / load whole {opened / load:.2f}")
            print(f"  {mib(os.path.getsize(small)):.0f} MiB: read_fwf {fwf:.3f} s, "
                  f"load whole {small_load:.3f} s; read_fwf / load {fwf / small_load:.1f}")


if __name__ == "__main__":
    main()
