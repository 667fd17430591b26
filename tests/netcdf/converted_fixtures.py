"""NetCDF targets of both layouts for the tests that read them with other clients or hold them
against rules: generated sources of several blocks, the examples with their blank fields, and a
station without data records (a profile of row_size 0)."""

import os
import subprocess


def _run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: status {result.returncode}: {result.stderr}")


def _without_data_records(example, target):
    """The layout-511 example with its second station's data records taken out and its count
    made 01 (the station record alone)."""
    with open(example, "rb") as source:
        lines = source.read().split(b"\r\n")
    station = lines[5]
    assert station[5:8] == b"511", "the example's sixth line is no longer a station record"
    count = int(station[8:10]) - 1
    lines[5:6 + count] = [station[:8] + b"01" + station[10:]]
    with open(target, "wb") as out:
        out.write(b"\r\n".join(lines))


def convert_fixtures(convert, gensource, examples, work):
    """Converts the fixtures into `work`: [(label, layout, path of the .nc)]."""
    convert = [convert, "-y", "-q", "--decimal-separator=."]
    path = lambda name: os.path.join(work, name)
    sources = []
    for layout, size, seed in (("511", "256K", 1), ("31", "256K", 2)):
        source = path(f"generated{layout}.dat")
        _run([gensource, "-l", layout, "-s", size, f"--seed={seed}", "--whole-fields", source])
        sources.append((f"generated {layout}", layout, source))
    sources.append(("example 31", "31", os.path.join(examples, "layout31-example.dat")))
    _without_data_records(os.path.join(examples, "cruise-0042.dat"), path("gap.dat"))
    sources.append(("example 511 with an empty station", "511", path("gap.dat")))
    converted = []
    for number, (label, layout, source) in enumerate(sources):
        target = path(f"fixture{number}.nc")
        _run(convert + [source, target])
        converted.append((label, layout, target))
    return converted
