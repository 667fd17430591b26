#!/usr/bin/env python3
"""Opens the converter's NetCDF targets with real clients (xarray with CF decoding, netCDF4,
ncdump) and holds them against the sheet of the same source, cell by cell, and against the
CF and ERDDAP rules a profile file must keep."""

import argparse
import datetime
import math
import os
import re
import subprocess
import sys
import tempfile

import h5py
import netCDF4
import numpy as np
import xarray as xr

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL:", message, file=sys.stderr)


def expect(condition, message):
    if not condition:
        fail(message)


def layout_columns(header_path):
    """The columns of a layout as its description lists them: (name, unit, start, width, decimals)."""
    text = open(header_path, encoding="utf-8").read()
    return [(m[1], m[2], int(m[3]), int(m[4]), int(m[5]))
            for m in re.finditer(r'\{"([^"]+)", "([^"]*)", \{(\d+), (\d+), (\d+)\}\}', text)]


def cell_value(cell):
    """The number a sheet cell shows: a float, None for no digit, or "invalid". Blanks before the
    first digit count as nothing, every blank after it is a zero, the point stands as written;
    a blank or sign between the point and the first digit holds a digit's place ("  -73" of an
    F5.3 field is "  .-73" in the sheet: -0.073)."""
    first = next((i for i, c in enumerate(cell) if c.isdigit()), None)
    if first is None:
        return None
    head, tail = cell[:first], cell[first:].replace(" ", "0")
    sign = ""
    if head.count("+") + head.count("-") == 1:
        at = max(head.find("+"), head.find("-"))
        sign = head[at]
        head = head[:at] + ("0" if "." in head[:at] else "") + head[at + 1:]
    point = head.find(".")
    if point >= 0:
        head = head[:point].replace(" ", "") + "." + head[point + 1:].replace(" ", "0")
    else:
        head = head.replace(" ", "")
    text = head + tail
    if not re.fullmatch(r"[0-9]*\.?[0-9]*", text):
        return "invalid"
    return float(("-" if sign == "-" else "") + text)


def run(command, expect_status=0):
    result = subprocess.run(command, capture_output=True, text=True)
    expect(result.returncode == expect_status,
           f"{' '.join(command)}: status {result.returncode}, not {expect_status}: {result.stderr}")
    return result


def read_sheet(path):
    with open(path, "rb") as sheet:
        lines = sheet.read().decode("latin-1").split("\r\n")
    assert lines[-1] == ""
    return [line.split("\t") for line in lines[1:-1]]


def compare_with_sheet(nc_path, sheet_path, columns, label):
    rows = read_sheet(sheet_path)
    ds = xr.open_dataset(nc_path)  # CF decoding: fill values to NaN, times to datetime64
    obs = ds.sizes["obs"]
    row_size = ds["row_size"].values
    expect(int(row_size.sum()) == obs, f"{label}: sum(row_size) {row_size.sum()} != obs {obs}")
    expect(len(rows) == obs, f"{label}: {len(rows)} sheet rows, {obs} levels")
    profile_of = np.repeat(np.arange(len(row_size)), row_size)
    names = [v for v in ds.data_vars if ds[v].dims == ("obs",) and "flag_values" not in ds[v].attrs]
    depth_first = ["depth"] + [v for v in names if v != "depth"]
    data = [ds[name].values for name in depth_first]
    # float32 exactly where every value of the column has at most 6 significant digits, so that
    # its float32 gives back the same shortest text: fields of at most 6 characters.
    for name, values, (column, _, _, width, _) in zip(depth_first, data, columns):
        wanted = np.float32 if width <= 6 else np.float64
        expect(values.dtype == wanted, f"{label}: {name} ({column}, width {width}) is {values.dtype}")
    times = ds["time"].values
    lat, lon = ds["latitude"].values, ds["longitude"].values
    bottom = ds["bottom_depth"].values
    stations, cruises = ds["station"].values, ds["cruise"].values
    mismatches = 0
    for i, row in enumerate(rows[:obs]):
        p = profile_of[i]
        station_cells = row[:8]
        if station_cells[0] != cruises[p] or station_cells[1] != stations[p]:
            mismatches += 1
        month, day, year = (int(x) for x in station_cells[3].split("/"))
        hour, minute = (int(x) for x in station_cells[4].split(":"))
        if np.datetime64(datetime.datetime(year, month, day, hour, minute)) != times[p]:
            mismatches += 1
            fail(f"{label}: row {i + 2}: time {times[p]} for {station_cells[3]} {station_cells[4]}")
        if float(station_cells[5]) != lon[p] or float(station_cells[6]) != lat[p]:
            mismatches += 1
            fail(f"{label}: row {i + 2}: position {lon[p]} {lat[p]} for {station_cells[5:7]}")
        expected_bottom = cell_value(station_cells[7])
        if not (expected_bottom is None and math.isnan(bottom[p]) or expected_bottom == bottom[p]):
            mismatches += 1
            fail(f"{label}: row {i + 2}: bottom depth {bottom[p]} for '{station_cells[7]}'")
        for k, (name, unit, start, width, decimals) in enumerate(columns):
            cell = row[8 + 2 * k]
            value = data[k][i]
            if cell == " ":  # a blank field
                expected = None
            else:
                expected = cell_value(cell)
            if expected == "invalid":
                fail(f"{label}: row {i + 2}: {name} '{cell}' is no number, yet converted")
            elif expected is None:
                if not math.isnan(value):
                    mismatches += 1
                    fail(f"{label}: row {i + 2}: {name} blank, NetCDF holds {value}")
            # A float32 value must also print as the same shortest text as the field's number.
            elif type(value)(expected) != value or (
                    value.dtype == np.float32 and str(value) != repr(expected)):
                mismatches += 1
                if mismatches < 20:
                    fail(f"{label}: row {i + 2}: {name} '{cell}' is {expected}, NetCDF holds {value}")
    expect(mismatches == 0, f"{label}: {mismatches} cells differ")
    # Each variable keeps its column's own name and unit; columns that read the same field say
    # which other variable holds the same values.
    for name, (column, unit, start, width, _) in zip(depth_first, columns):
        attrs = ds[name].attrs
        expect(attrs.get("source_name") == column and attrs.get("source_units") == unit,
               f"{label}: {name}: source_name {attrs.get('source_name')}")
        expect(attrs.get("long_name") and attrs.get("coverage_content_type"),
               f"{label}: {name}: long_name or coverage_content_type missing")
        twins = [other for other, c in zip(depth_first, columns)
                 if other != name and c[2:4] == (start, width)]
        for twin in twins:
            expect(twin in attrs.get("comment", "") and
                   f"columns {start}-{start + width - 1}" in attrs.get("comment", ""),
                   f"{label}: {name} does not say it reads {twin}'s columns")
        expect(twins or "comment" not in attrs, f"{label}: {name}: comment {attrs.get('comment')}")
    ds.close()
    return obs


def iso(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")


def check_cf(path, label):
    """The rules of CF discrete sampling geometries (contiguous ragged array of profiles) and what
    ERDDAP's EDDTableFromNcCFFiles and ACDD ask for."""
    with netCDF4.Dataset(path) as nc:
        nc.set_auto_mask(False)
        g = {name: nc.getncattr(name) for name in nc.ncattrs()}
        expect("CF-1.11" in g.get("Conventions", ""), f"{label}: Conventions {g.get('Conventions')}")
        expect(g.get("featureType") == "profile", f"{label}: featureType {g.get('featureType')}")
        expect(g.get("cdm_data_type") == "Profile", f"{label}: cdm_data_type")
        variables = nc.variables
        roles = [v for v in variables.values() if "cf_role" in v.ncattrs()]
        expect(len(roles) == 1 and roles[0].cf_role == "profile_id",
               f"{label}: {len(roles)} variables with cf_role")
        profile_dim = roles[0].dimensions[0]
        counts = [v for v in variables.values() if "sample_dimension" in v.ncattrs()]
        expect(len(counts) == 1, f"{label}: {len(counts)} variables with sample_dimension")
        count = counts[0]
        sample_dim = count.sample_dimension
        expect(sample_dim in nc.dimensions, f"{label}: sample_dimension {sample_dim} is none")
        expect(count.dimensions == (profile_dim,) and count.dtype.kind == "i",
               f"{label}: row_size {count.dimensions} {count.dtype}")
        expect(int(count[:].sum()) == len(nc.dimensions[sample_dim]), f"{label}: row sizes")
        for name, v in variables.items():
            expect("long_name" in v.ncattrs(), f"{label}: {name} has no long_name")
            if v.dimensions == (sample_dim,) and name != "depth":
                coordinates = v.getncattr("coordinates").split() if "coordinates" in v.ncattrs() else []
                expect(coordinates, f"{label}: {name} has no coordinates")
                for c in coordinates:
                    expect(c in variables, f"{label}: {name}: coordinate {c} is no variable")
        # Every level variable has its flags: bytes of the SeaDataNet scheme, all "no quality
        # control", a meaning for each value.
        for name, v in variables.items():
            if v.dimensions != (sample_dim,) or "flag_values" in v.ncattrs():
                continue
            flag_name = getattr(v, "ancillary_variables", "")
            expect(flag_name in variables, f"{label}: {name}: ancillary_variables {flag_name!r}")
            if flag_name not in variables:
                continue
            flags = variables[flag_name]
            meanings = flags.flag_meanings.split()
            expect(flags.dtype == np.int8 and flags.dimensions == v.dimensions,
                   f"{label}: {flag_name} is {flags.dtype} {flags.dimensions}")
            expect(list(flags.flag_values) == list(range(10)) and len(meanings) == 10 and
                   meanings[0] == "no_quality_control" and meanings[9] == "missing_value",
                   f"{label}: {flag_name}: flag_values {flags.flag_values} {meanings}")
            expect(flags.standard_name.endswith("status_flag") and
                   flags.coverage_content_type == "qualityInformation",
                   f"{label}: {flag_name}: standard_name {flags.standard_name}")
            expect(not flags[:].any(), f"{label}: {flag_name} holds flags other than 0")
        depth = variables["depth"]
        expect(depth.getncattr("positive") == "down" and depth.axis == "Z", f"{label}: depth")
        for name, v in variables.items():
            # Coordinate variables proper, and the coordinates of time and place.
            if name in nc.dimensions or getattr(v, "axis", "") in ("T", "X", "Y"):
                expect("_FillValue" not in v.ncattrs() and "missing_value" not in v.ncattrs(),
                       f"{label}: coordinate {name} has a fill value")
        # A data server lists every distinct combination of the subset variables: none of the
        # profiles' own values, of which a file has hundreds of thousands.
        per_profile = {"profile_id", "station", "time", "latitude", "longitude", "bottom_depth"}
        subset = set(g["subsetVariables"].split(","))
        expect(not subset & per_profile, f"{label}: subsetVariables {g['subsetVariables']}")
        for listing in ("cdm_profile_variables", "subsetVariables"):
            for name in g[listing].split(","):
                expect(name in variables and variables[name].dimensions[:1] == (profile_dim,),
                       f"{label}: {listing}: {name} is not a variable of the profiles")
        lat, lon = variables["latitude"][:], variables["longitude"][:]
        time = variables["time"][:]
        depth_values = depth[:]
        depth_values = depth_values[depth_values != depth.getncattr("_FillValue")]
        if len(lat):
            expect(g["geospatial_lat_min"] == lat.min() and g["geospatial_lat_max"] == lat.max(),
                   f"{label}: latitude extent")
            expect(g["geospatial_lon_min"] == lon.min() and g["geospatial_lon_max"] == lon.max(),
                   f"{label}: longitude extent")
            expect(g["time_coverage_start"] == iso(time.min()) and
                   g["time_coverage_end"] == iso(time.max()), f"{label}: time coverage")
        if len(depth_values):
            expect(g["geospatial_vertical_min"] == depth_values.min() and
                   g["geospatial_vertical_max"] == depth_values.max(), f"{label}: vertical extent")
        expect(g.get("geospatial_vertical_positive") == "down", f"{label}: vertical positive")
        for name in ("title", "summary", "source", "history", "date_created",
                     "standard_name_vocabulary", "keywords", "keywords_vocabulary", "id",
                     "product_version", "date_modified", "date_issued"):
            expect(name in g, f"{label}: no global {name}")
        check_acdd(nc, g, label)


def check_acdd(nc, g, label):
    """What ACDD asks that the converter knows: every variable's coverage_content_type, a crs
    for the positions, the bounds in WKT (latitude first, EPSG:4326) and the time's duration."""
    variables = nc.variables
    for name, v in variables.items():
        expect(name == "crs" or "coverage_content_type" in v.ncattrs(),
               f"{label}: {name} has no coverage_content_type")
        if "grid_mapping" in v.ncattrs():
            expect(v.grid_mapping in variables, f"{label}: {name}: grid_mapping {v.grid_mapping}")
    crs = variables["crs"]
    expect(crs.grid_mapping_name == "latitude_longitude" and crs.epsg_code == "EPSG:4326",
           f"{label}: crs {crs.grid_mapping_name}")
    for keyword in g["keywords"].split(", "):
        expect(keyword.startswith("EARTH SCIENCE > OCEANS > "), f"{label}: keyword {keyword}")
    if not len(variables["latitude"]):
        return
    expect(g["geospatial_bounds_crs"] == "EPSG:4326", f"{label}: bounds crs")
    points = [tuple(float(x) for x in p.split())
              for p in re.findall(r"-?[\d.]+(?:e-?\d+)? -?[\d.]+(?:e-?\d+)?",
                                  g["geospatial_bounds"])]
    expect({p[0] for p in points} == {g["geospatial_lat_min"], g["geospatial_lat_max"]} and
           {p[1] for p in points} == {g["geospatial_lon_min"], g["geospatial_lon_max"]},
           f"{label}: geospatial_bounds {g['geospatial_bounds']}")
    duration = re.fullmatch(r"P(\d+)DT(\d+)H(\d+)M(\d+)S", g["time_coverage_duration"])
    time = variables["time"][:]
    expect(duration and int(duration[1]) * 86400 + int(duration[2]) * 3600 +
           int(duration[3]) * 60 + int(duration[4]) == int(time.max() - time.min()),
           f"{label}: time_coverage_duration {g['time_coverage_duration']}")


def check_classic_copies(nc_path, work, label):
    """nccopy into the classic formats, which take one unlimited dimension at most: every
    variable comes back with the same type, values and attributes."""
    with netCDF4.Dataset(nc_path) as nc:
        unlimited = [name for name, d in nc.dimensions.items() if d.isunlimited()]
        expect(unlimited in ([], ["obs"]), f"{label}: unlimited dimensions {unlimited}")
    for kind in ("classic", "64-bit-offset"):
        copy = os.path.join(work, f"copy-{kind}.nc")
        if run(["nccopy", "-k", kind, nc_path, copy]).returncode != 0:
            continue
        with xr.open_dataset(nc_path, decode_cf=False) as a, \
                xr.open_dataset(copy, decode_cf=False) as b:
            expect(dict(a.sizes) == dict(b.sizes), f"{label} {kind}: sizes {dict(b.sizes)}")
            for name in a.variables:
                same = (name in b.variables and a[name].dtype == b[name].dtype
                        and a[name].identical(b[name]))
                expect(same, f"{label} {kind}: {name} differs in the copy")
        os.remove(copy)


def check_fill_values(nc_path, work, label):
    """A number as every fill value, the HDF5 dataset's own too (h5py reads no attributes of
    libnetcdf's); NCO's mean over the levels, which skips fill values, is numpy's nanmean of
    the values xarray decodes."""
    with netCDF4.Dataset(nc_path) as nc, h5py.File(nc_path, "r") as h5:
        for name, v in nc.variables.items():
            if "_FillValue" not in v.ncattrs():
                continue
            fill = v.getncattr("_FillValue")
            expect(np.isfinite(fill), f"{label}: {name}: _FillValue {fill}")
            expect(h5[name].fillvalue == fill,
                   f"{label}: {name}: HDF5 fill {h5[name].fillvalue}, _FillValue {fill}")
    means = os.path.join(work, "means.nc")
    if run(["ncwa", "-O", "-a", "obs", nc_path, means]).returncode != 0:
        return
    with xr.open_dataset(nc_path) as ds, xr.open_dataset(means) as averaged:
        for name, v in ds.data_vars.items():
            if v.dims != ("obs",) or "flag_values" in v.attrs:
                continue
            values = v.values.astype(np.float64)
            wanted = np.nanmean(values) if not np.isnan(values).all() else np.nan
            got = float(averaged[name].values)
            expect(np.isclose(got, wanted, rtol=1e-6, equal_nan=True),
                   f"{label}: ncwa mean of {name} {got}, nanmean {wanted}")
    os.remove(means)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", required=True)
    parser.add_argument("--gensource", required=True)
    parser.add_argument("--layouts", required=True, help="the folder of tgm511/Layout511.h and tgm31/Layout31.h")
    parser.add_argument("--example", required=True)
    args = parser.parse_args()
    convert = [args.convert, "-y", "-q", "--decimal-separator=."]

    with tempfile.TemporaryDirectory() as work:
        path = lambda name: os.path.join(work, name)
        # Sources of both layouts, large enough for several blocks of levels and of profiles.
        for layout, size, seed in (("511", "8M", 1), ("31", "3M", 2), ("31", "64K", 3)):
            label = f"layout {layout} seed {seed}"
            source = path(f"s{layout}-{seed}.dat")
            run([args.gensource, "-l", layout, "-s", size, f"--seed={seed}", "--whole-fields",
                 source])
            run(convert + [source, path("sheet.txt")])
            # A target ending in .nc chooses NetCDF; --to does in a batch.
            run(convert + [source, path("by-name.nc")])
            run(convert + ["--to=netcdf", "-d", work, source])
            expect(os.path.exists(path(f"s{layout}-{seed}.nc")), f"{label}: no NAME.nc in the batch")
            columns = layout_columns(os.path.join(args.layouts, f"tgm{layout}", f"Layout{layout}.h"))
            levels = compare_with_sheet(path("by-name.nc"), path("sheet.txt"), columns, label)
            check_cf(path("by-name.nc"), label)
            check_classic_copies(path("by-name.nc"), work, label)
            print(f"{label}: {levels} levels agree with the sheet")

        # The example, with a station of no data records in the middle: a profile of row_size 0.
        with open(args.example, "rb") as example:
            example_lines = example.read().split(b"\r\n")
        lines = list(example_lines)
        station = lines[5]
        lines[5:11] = [station[:8] + b"01" + station[10:]]
        source = path("gap.dat")
        with open(source, "wb") as gap:
            gap.write(b"\r\n".join(lines))
        run(convert + ["--attribute", "title=Cruise 42", "--attribute=institution=Somewhere",
                       source, path("gap.nc")])
        run(convert + [source, path("gap.txt")])
        columns = layout_columns(os.path.join(args.layouts, "tgm511", "Layout511.h"))
        compare_with_sheet(path("gap.nc"), path("gap.txt"), columns, "gap")
        check_cf(path("gap.nc"), "gap")
        check_classic_copies(path("gap.nc"), work, "gap")
        check_fill_values(path("gap.nc"), work, "gap")
        with xr.open_dataset(path("gap.nc")) as ds:
            expect(list(ds["row_size"].values) == [4, 0, 3], f"gap: row sizes {ds['row_size'].values}")
            expect(list(ds["station"].values) == ["013-01", "014-01", "015-02"], "gap: stations")
            expect(len(set(ds["profile_id"].values)) == 3, "gap: profile ids not unique")
            expect(ds.attrs["title"] == "Cruise 42" and ds.attrs["institution"] == "Somewhere",
                   "gap: --attribute")

        # What a data centre asks of the user, given once: a file of NAME=VALUE lines, named or
        # the user's own in the configuration folder; --attribute still replaces single names.
        config = path("config")
        os.makedirs(os.path.join(config, "sondrix"))
        with open(os.path.join(config, "sondrix", "netcdf-attributes"), "w") as own:
            own.write("# the user's\ninstitution=Own Institute\n\ncreator_name = Own Name\n")
        named = path("centre.txt")
        with open(named, "w") as centre:
            centre.write("institution=Centre\r\nlicense=CC-BY-4.0\r\ninfoUrl=https://example.org/x\r\n")
        environment = dict(os.environ, XDG_CONFIG_HOME=config)
        cases = (
            ([], {"institution": "Own Institute", "creator_name": "Own Name"}),
            ([f"--attributes-from={named}"], {"institution": "Centre", "license": "CC-BY-4.0",
                                              "infoUrl": "https://example.org/x"}),
            (["--attribute=institution=Given", f"--attributes-from={named}"],
             {"institution": "Given", "license": "CC-BY-4.0"}),
        )
        for options, wanted in cases:
            target = path("given.nc")
            subprocess.run(convert + options + [source, target], env=environment, check=True,
                           capture_output=True)
            with xr.open_dataset(target) as ds:
                for name, value in wanted.items():
                    expect(ds.attrs.get(name) == value,
                           f"attributes {options}: {name} is {ds.attrs.get(name)!r}, not {value!r}")
                if not options:
                    expect("license" not in ds.attrs, "the user's file: an attribute it has not")
        with open(named, "a") as centre:
            centre.write("no equals sign\n")
        result = subprocess.run(convert + [f"--attributes-from={named}", source, path("bad.nc")],
                                capture_output=True, text=True)
        expect(result.returncode != 0 and "line 4" in result.stderr,
               f"a line without NAME=VALUE: status {result.returncode}, {result.stderr!r}")
        result = subprocess.run(convert + [f"--attributes-from={path('none.txt')}", source,
                                           path("bad.nc")], capture_output=True, text=True)
        expect(result.returncode != 0 and "none.txt" in result.stderr,
               f"a file that is not there: status {result.returncode}, {result.stderr!r}")

        # The user's own file is optional, but one that is there and cannot be used is reported,
        # naming it, before any target: a folder, and a pipe, which must not hold the run.
        own_file = os.path.join(config, "sondrix", "netcdf-attributes")
        os.remove(own_file)
        result = subprocess.run(convert + [source, path("none.nc")], env=environment,
                                capture_output=True, text=True)
        expect(result.returncode == 0, f"no file of the user's: status {result.returncode}")
        for kind, make, cause in (("a folder", os.mkdir, "Is a directory"),
                                  ("a pipe", os.mkfifo, "not a regular file")):
            make(own_file)
            try:
                result = subprocess.run(convert + ["-y", source, path("refused.nc")],
                                        env=environment, capture_output=True, text=True,
                                        timeout=60)
            except subprocess.TimeoutExpired:
                expect(False, f"the user's file as {kind}: the run waited")
            else:
                expect(result.returncode == 64 and own_file in result.stderr and
                       cause in result.stderr and not os.path.exists(path("refused.nc")),
                       f"the user's file as {kind}: status {result.returncode}, {result.stderr!r}")
            (os.rmdir if kind == "a folder" else os.remove)(own_file)

        # Depths of tenths that no float32 holds exactly (12.3 m): the vertical extent is the
        # stored values' own, not the decimal's nearest double.
        with open(os.path.join(os.path.dirname(args.example), "layout31-example.dat"), "rb") as f:
            tenths = f.read().replace(b"\r\n32  125 ", b"\r\n32  123 ", 1)
        with open(path("tenths.dat"), "wb") as out:
            out.write(tenths)
        run(convert + [path("tenths.dat"), path("tenths.nc")])
        check_cf(path("tenths.nc"), "tenths")
        with xr.open_dataset(path("tenths.nc")) as ds:
            expect(ds.attrs["geospatial_vertical_min"] == float(np.float32(12.3)),
                   f"tenths: vertical minimum {ds.attrs['geospatial_vertical_min']!r}")

        # Records cut inside a field, as the generator makes them by default, and numbers written
        # from a field's left end: every value is the number its sheet cell shows, the blanks
        # after the digits read as zeros, and the run counts those fields. Strict fields refuse
        # the first of them.
        for layout in ("511", "31"):
            cut = path(f"cut{layout}.dat")
            run([args.gensource, "-l", layout, "-s", "256K", "--blanks-after-digits", cut])
            run(convert + [cut, path(f"cut{layout}.txt")])
            result = run([args.convert, "-y", "--decimal-separator=.", cut, path(f"cut{layout}.nc")])
            expect(re.search(r"\([0-9,]+ fields with blanks after their digits, read as zeros\)",
                             result.stderr), f"cut {layout}: message {result.stderr!r}")
            columns = layout_columns(os.path.join(args.layouts, f"tgm{layout}", f"Layout{layout}.h"))
            compare_with_sheet(path(f"cut{layout}.nc"), path(f"cut{layout}.txt"), columns,
                               f"cut {layout}")
            check_fill_values(path(f"cut{layout}.nc"), work, f"cut {layout}")
            strict = path(f"strict{layout}.nc")
            result = run(convert + ["--strict-fields", cut, strict], expect_status=1)
            expect(re.search(r"(Line No|Строка) \d+\. \w+ \(columns \d+-\d+\): '.*' (has blanks after "
                             r"its digits|is cut short by the line's end)", result.stderr),
                   f"strict {layout}: message {result.stderr!r}")
            expect(not os.path.exists(strict), f"strict {layout}: a target was left")

        # A wrong type code, which the walk finds: as for the sheet, the file keeps the levels
        # before the line, complete and consistent.
        wrong = list(example_lines)
        wrong[8] = wrong[8][:5] + b"513" + wrong[8][8:]
        with open(path("wrong.dat"), "wb") as out:
            out.write(b"\r\n".join(wrong))
        run(convert + [path("wrong.dat"), path("wrong.nc")], expect_status=1)
        check_cf(path("wrong.nc"), "wrong")
        with xr.open_dataset(path("wrong.nc")) as ds:
            expect(list(ds["row_size"].values) == [4, 2] and ds.sizes["obs"] == 6,
                   f"wrong: row sizes {ds['row_size'].values}")

        # ncdump reads the header.
        dump = run(["ncdump", "-h", path("gap.nc")])
        expect('featureType = "profile"' in dump.stdout, "ncdump -h shows no featureType")

        # A field that is no number: the run fails at its line, names the field, leaves no target.
        bad = list(lines)
        bad[2] = bad[2][:18] + b"1x2 " + bad[2][22:]
        with open(path("bad.dat"), "wb") as out:
            out.write(b"\r\n".join(bad))
        result = run(convert + [path("bad.dat"), path("bad.nc")], expect_status=1)
        expect("Line No 3" in result.stderr and "Temperature (columns 19-22): '1x2 '" in result.stderr,
               f"bad: message {result.stderr!r}")
        expect(not os.path.exists(path("bad.nc")), "bad: a target was left")

    if FAILURES:
        print(f"{len(FAILURES)} failures", file=sys.stderr)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
