"""Sources and the command line's results of them, made once a session."""

import os
import subprocess

import pytest

CONVERT = os.environ.get("SONDRIX_CONVERT", "sondrix-convert")
GENSOURCE = os.environ.get("SONDRIX_GENSOURCE", "sondrix-gensource")
EXAMPLES = os.environ.get("SONDRIX_EXAMPLES", os.path.join(os.path.dirname(__file__),
                                                           "..", "..", "examples"))


def run_convert(*args, status=0):
    result = subprocess.run([CONVERT, *map(str, args)], capture_output=True)
    assert result.returncode == status, result.stderr.decode(errors="replace")
    return result


# name: (layout, size, seed); generated with whole fields, so that every source converts.
GENERATED = {
    "gen511-64k": ("511", "64K", 3),
    "gen31-64k": ("31", "64K", 4),
    "gen511-3m": ("511", "3M", 5),
    "gen31-3m": ("31", "3M", 6),
}
EXAMPLE_FILES = ["cruise-0042.dat", "layout511-example.dat", "layout31-example.dat"]


@pytest.fixture(scope="session")
def sources(tmp_path_factory):
    """Every source the comparisons run on, by name."""
    folder = tmp_path_factory.mktemp("sources")
    paths = {name: os.path.join(EXAMPLES, name) for name in EXAMPLE_FILES}
    for name, (layout, size, seed) in GENERATED.items():
        path = folder / f"{name}.dat"
        subprocess.run([GENSOURCE, f"--layout={layout}", f"--size={size}", f"--seed={seed}",
                        "--whole-fields", str(path)], check=True, capture_output=True)
        paths[name] = str(path)
    return paths


@pytest.fixture(scope="session")
def netcdf_of(sources, tmp_path_factory):
    """The NetCDF file `sondrix-convert --to=netcdf` writes for a source, by its name."""
    folder = tmp_path_factory.mktemp("netcdf")
    made = {}

    def make(name):
        if name not in made:
            target = folder / (os.path.splitext(os.path.basename(sources[name]))[0] + ".nc")
            run_convert("-y", "--to=netcdf", sources[name], target)
            made[name] = str(target)
        return made[name]
    return make


@pytest.fixture(scope="session")
def sheet_of(sources, tmp_path_factory):
    """The sheet `sondrix-convert` writes for a source, by its name."""
    folder = tmp_path_factory.mktemp("sheets")
    made = {}

    def make(name):
        if name not in made:
            target = folder / (name + ".txt")
            run_convert("-y", sources[name], target)
            made[name] = str(target)
        return made[name]
    return make


def write_source(folder, name, lines, end="\r\n"):
    path = folder / name
    path.write_bytes("".join(line + end for line in lines).encode("latin-1"))
    return str(path)


# A station of layout 31 with two levels; the second's salinity blank.
STATION31 = "31     20123  0450144305N034127E198707151340        125017"
LEVELS31 = ["32  125 812318050", "32  500 7950     "]


@pytest.fixture
def layout31_lines():
    return [STATION31, *LEVELS31]
