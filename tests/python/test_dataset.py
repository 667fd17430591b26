"""xr.open_dataset of a station file against the NetCDF file of the same source."""

import os
import subprocess
import sys

import numpy as np
import pytest
import xarray as xr

import sondrix
from sondrix import _backend

from conftest import EXAMPLE_FILES, GENERATED

ALL_SOURCES = EXAMPLE_FILES + list(GENERATED)
# The file's own moment of writing, which a reading has not.
OWN_ATTRIBUTES = {"history", "date_created", "date_modified", "date_issued"}
DEPTH_EXTENTS = {"geospatial_vertical_min", "geospatial_vertical_max"}


def same_values(a, b):
    if a.dtype.kind == "f":
        return np.array_equal(a, b, equal_nan=True)
    return np.array_equal(a, b)


def same_attributes(a, b):
    """Attributes alike, arrays (flag_values) by their values and type."""
    return a.keys() == b.keys() and all(
        np.array_equal(a[k], b[k]) and np.asarray(a[k]).dtype == np.asarray(b[k]).dtype
        if isinstance(a[k], np.ndarray) or isinstance(b[k], np.ndarray) else a[k] == b[k]
        for k in a)


def station_source(variable):
    """The source behind a lazy variable, through xarray's wrappers."""
    data = variable.variable._data
    while not hasattr(data, "source"):
        data = data.array
    return data.source


def assert_same_dataset(ds, ref, skip_attributes=()):
    assert dict(ds.sizes) == dict(ref.sizes)
    assert set(ds.variables) == set(ref.variables)
    assert set(ds.coords) == set(ref.coords)
    for name in ref.variables:
        ours, theirs = ds[name], ref[name]
        assert ours.dims == theirs.dims, name
        assert ours.dtype == theirs.dtype, name
        assert same_attributes(ours.attrs, theirs.attrs), name
        assert same_values(ours.values, theirs.values), name
    skipped = OWN_ATTRIBUTES | set(skip_attributes)
    assert {k: v for k, v in ds.attrs.items() if k not in skipped} == \
        {k: v for k, v in ref.attrs.items() if k not in skipped}


@pytest.mark.parametrize("name", ALL_SOURCES)
@pytest.mark.parametrize("lazy", [False, True])
def test_dataset_equals_netcdf_file(sources, netcdf_of, name, lazy):
    with xr.open_dataset(netcdf_of(name)) as ref:
        ds = xr.open_dataset(sources[name], engine="sondrix", lazy=lazy)
        # Read lazily, the depth's extents are not known at opening.
        assert_same_dataset(ds, ref, DEPTH_EXTENTS if lazy else ())
        if lazy:
            assert not DEPTH_EXTENTS & set(ds.attrs)


@pytest.mark.parametrize("name", ["cruise-0042.dat", "gen31-3m"])
def test_undecoded_dataset_equals_undecoded_file(sources, netcdf_of, name):
    """Without CF decoding: time in seconds, no coordinates set, fill values as stored."""
    options = dict(decode_times=False, decode_coords=False, mask_and_scale=False)
    with xr.open_dataset(netcdf_of(name), **options) as ref:
        ds = xr.open_dataset(sources[name], engine="sondrix", **options)
        for variable in ref.variables:
            assert ds[variable].dtype == ref[variable].dtype, variable
            assert same_values(ds[variable].values, ref[variable].values), variable
        assert set(ds.coords) == set(ref.coords)


@pytest.mark.parametrize("name", ["cruise-0042.dat", "layout31-example.dat", "gen511-3m"])
@pytest.mark.parametrize("lazy", [False, True])
def test_profile_level_shape_holds_the_ragged_profiles(sources, name, lazy):
    ragged = xr.open_dataset(sources[name], engine="sondrix", lazy=lazy)
    padded = xr.open_dataset(sources[name], engine="sondrix", shape="profile-level", lazy=lazy)
    rows = ragged.row_size.values
    assert padded.sizes["profile"] == len(rows)
    assert padded.sizes["level"] == rows.max()
    assert "sample_dimension" not in padded.row_size.attrs
    starts = np.concatenate([[0], np.cumsum(rows)[:-1]])
    # A few single profiles first (read by their offsets when lazy), then everything.
    picks = sorted({0, len(rows) // 2, len(rows) - 1})
    for variable in ["depth", "temperature", "salinity"]:
        assert padded[variable].dims == ("profile", "level")
        assert same_attributes(padded[variable].attrs, ragged[variable].attrs)
        for p in picks:
            profile = padded[variable].isel(profile=p).values
            expected = ragged[variable].values[starts[p]:starts[p] + rows[p]]
            assert same_values(profile[:rows[p]], expected)
            assert np.isnan(profile[rows[p]:]).all()
        whole = padded[variable].values
        for p in range(len(rows)):
            assert same_values(whole[p, :rows[p]], ragged[variable].values[starts[p]:starts[p] + rows[p]])
        assert np.isnan(whole[np.arange(whole.shape[1])[None, :] >= rows[:, None]]).all()


def test_profile_level_selections(sources):
    """Outer indexing of both dimensions, scalars and arrays, as numpy would give it."""
    path = sources["gen31-64k"]
    lazy = xr.open_dataset(path, engine="sondrix", shape="profile-level", lazy=True)
    whole = xr.open_dataset(path, engine="sondrix", shape="profile-level", lazy=False)
    full = whole.temperature.values
    cases = [dict(profile=3), dict(profile=[1, 4, 2]), dict(profile=slice(2, 9, 3)),
             dict(profile=5, level=0), dict(profile=[0, 7], level=[1, 0]),
             dict(level=slice(None, 2))]
    for case in cases:
        expected = full[tuple(np.array(case.get(dim, slice(None))) if isinstance(
            case.get(dim), list) else case.get(dim, slice(None)) for dim in ("profile", "level"))]
        if isinstance(case.get("profile"), list) and isinstance(case.get("level"), list):
            expected = full[np.ix_(case["profile"], case["level"])]
        got = lazy.temperature.isel(**case).values
        assert same_values(got, expected), case


def test_opening_reads_the_stations_only(sources):
    """A lazy source's levels are read when touched; a small selection reads its stations."""
    path = sources["gen511-3m"]
    ds = xr.open_dataset(path, engine="sondrix", lazy=True)
    source = station_source(ds.temperature)
    assert isinstance(source, _backend.StationSource)
    assert not source.levels_read
    times = ds.time.values
    assert len(times) == ds.sizes["profile"]
    first = ds.temperature.isel(obs=slice(0, 5)).values
    one = ds.salinity.isel(obs=slice(1000, 1040)).values
    single = ds.depth.isel(obs=-3).values
    assert not source.levels_read
    padded = xr.open_dataset(path, engine="sondrix", lazy=True, shape="profile-level")
    profile = padded.temperature.isel(profile=5).values
    assert not station_source(padded.temperature).levels_read
    everything = ds.temperature.values
    assert source.levels_read
    rows = ds.row_size.values
    start = rows[:5].sum()
    assert same_values(profile[:rows[5]], everything[start:start + rows[5]])
    assert same_values(first, everything[:5])
    assert same_values(single, ds.depth.values[-3])
    whole = xr.open_dataset(path, engine="sondrix", lazy=False)
    assert same_values(one, whole.salinity.values[1000:1040])


def test_engine_is_guessed_from_the_first_line(sources, netcdf_of, tmp_path):
    entry = _backend.SondrixBackendEntrypoint()
    for name in ["cruise-0042.dat", "layout31-example.dat", "gen31-64k"]:
        assert entry.guess_can_open(sources[name])
    text = tmp_path / "notes.txt"
    text.write_text("Stations of the cruise, 1987\n")
    for path in [netcdf_of("cruise-0042.dat"), str(text), str(tmp_path / "missing.dat"),
                 str(tmp_path)]:
        assert not entry.guess_can_open(path)
    assert not entry.guess_can_open(42)
    ds = xr.open_dataset(sources["cruise-0042.dat"])
    assert ds.sizes == {"profile": 3, "obs": 12}


def test_installed_package_is_found_by_its_entry_point(sources, tmp_path):
    """Installed into a prefix of its own, the package alone on sys.path opens a source."""
    build = os.environ.get("SONDRIX_BUILD")
    if not build:
        pytest.skip("needs the build folder")
    cmake = os.environ.get("SONDRIX_CMAKE", "cmake")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--component", "python", "--prefix", str(prefix)],
                   check=True, capture_output=True)
    site = prefix / "lib" / "python3" / "dist-packages"
    assert (site / f"sondrix-{sondrix.__version__}.dist-info" / "entry_points.txt").is_file()
    script = ("import sys, xarray as xr\n"
              "from importlib.metadata import entry_points\n"
              "names = [e.name for e in entry_points(group='xarray.backends')]\n"
              "assert 'sondrix' in names, names\n"
              "ds = xr.open_dataset(sys.argv[1])\n"
              "import sondrix\n"
              "assert sondrix.__file__.startswith(sys.argv[2]), sondrix.__file__\n"
              "print(ds.sizes['profile'], ds.sizes['obs'])\n")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    result = subprocess.run([sys.executable, "-c", script, sources["cruise-0042.dat"], str(site)],
                            capture_output=True, text=True, env=env, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["3", "12"]


def test_options_are_checked(sources):
    with pytest.raises(ValueError, match="shape"):
        xr.open_dataset(sources["cruise-0042.dat"], engine="sondrix", shape="grid")
    with pytest.raises(ValueError, match="layout"):
        xr.open_dataset(sources["cruise-0042.dat"], engine="sondrix", layout="99")


def test_a_layout_named_reads_as_detected(sources):
    detected = xr.open_dataset(sources["layout31-example.dat"], engine="sondrix")
    named = sondrix.open_dataset(sources["layout31-example.dat"], layout="31")
    assert same_values(named.temperature.values, detected.temperature.values)
    with pytest.raises(sondrix.UnknownFormatError):
        sondrix.open_dataset(sources["layout31-example.dat"], layout="511")
