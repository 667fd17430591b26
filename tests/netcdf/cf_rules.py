#!/usr/bin/env python3
"""Holds converted files of both layouts against the rules data centres check before they take a
file: CF's discrete sampling geometries (profiles in a contiguous ragged array), flags and units,
ACDD 1.3's attributes, and what ERDDAP asks of a profile file. The rules are found from the
file's own structure (which dimension the count variable names, which variables carry flags),
not from a list of this converter's names, so that a column added to a layout is held to them
too. The extents, the WKT bounds and the time coverage are netcdf_clients' check_cf."""

import argparse
import ctypes
import ctypes.util
import datetime
import os
import re
import sys
import tempfile

import h5py
import netCDF4
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import converted_fixtures  # noqa: E402
import netcdf_clients  # noqa: E402

# ACDD 1.3: the highly recommended and recommended attributes a converter can know, and those
# only the data's owner can give (--attribute, --attributes-from); the second are checked when
# given.
ACDD_WRITTEN = (
    "title", "summary", "keywords", "Conventions",  # highly recommended
    "id", "history", "source", "processing_level", "comment", "standard_name_vocabulary",
    "date_created", "geospatial_bounds", "geospatial_bounds_crs", "geospatial_lat_min",
    "geospatial_lat_max", "geospatial_lon_min", "geospatial_lon_max", "geospatial_vertical_min",
    "geospatial_vertical_max", "geospatial_vertical_positive", "time_coverage_start",
    "time_coverage_end", "time_coverage_duration",  # recommended
    "geospatial_lat_units", "geospatial_lon_units", "geospatial_vertical_units", "date_modified",
    "date_issued", "product_version", "keywords_vocabulary", "cdm_data_type",  # suggested
)
ACDD_OWNERS = ("naming_authority", "acknowledgement", "license", "creator_name", "creator_email",
               "creator_url", "institution", "project", "publisher_name", "publisher_email",
               "publisher_url")
ACDD_DATES = ("date_created", "date_modified", "date_issued", "time_coverage_start",
              "time_coverage_end")
COVERAGE_CONTENT_TYPES = {"image", "thematicClassification", "physicalMeasurement",
                          "auxiliaryInformation", "qualityInformation", "referenceInformation",
                          "modelResult", "coordinate"}
# What ERDDAP takes a profile file's extents and positions from.
PROFILE_COORDINATES = {"T": "time", "Y": "latitude", "X": "longitude"}


class Udunits:
    """UDUNITS-2 itself, through its C library: does it read a units string, and as what?"""

    def __init__(self):
        name = ctypes.util.find_library("udunits2") or "libudunits2.so.0"
        self.lib = ctypes.CDLL(name)
        self.lib.ut_set_error_message_handler(self.lib.ut_ignore)
        self.lib.ut_read_xml.restype = ctypes.c_void_p
        self.lib.ut_read_xml.argtypes = [ctypes.c_char_p]
        self.lib.ut_parse.restype = ctypes.c_void_p
        self.lib.ut_parse.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.lib.ut_get_dimensionless_unit_one.restype = ctypes.c_void_p
        self.lib.ut_get_dimensionless_unit_one.argtypes = [ctypes.c_void_p]
        self.lib.ut_are_convertible.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.lib.ut_free.argtypes = [ctypes.c_void_p]
        self.system = self.lib.ut_read_xml(None)
        if not self.system:
            raise RuntimeError("UDUNITS-2 cannot read its unit database")

    def parse(self, text):
        return self.lib.ut_parse(self.system, text.encode(), 0)  # UT_ASCII

    def reads(self, text):
        unit = self.parse(text)
        self.lib.ut_free(unit)
        return bool(unit)

    def convertible(self, a, b):
        ua, ub = self.parse(a), self.parse(b)
        try:
            return bool(ua and ub and self.lib.ut_are_convertible(ua, ub))
        finally:
            self.lib.ut_free(ua)
            self.lib.ut_free(ub)


class Rules:
    """The problems of one file, by rule."""

    def __init__(self, label):
        self.label = label
        self.problems = []

    def require(self, condition, rule, text):
        if not condition:
            self.problems.append(f"{self.label}: {rule}: {text}")


def structure(nc, rules):
    """The contiguous ragged array: (profile dimension, sample dimension, count variable)."""
    counts = [v for v in nc.variables.values() if "sample_dimension" in v.ncattrs()]
    rules.require(len(counts) == 1, "CF 9.3.3", f"{len(counts)} variables with sample_dimension")
    count = counts[0]
    sample = count.sample_dimension
    rules.require(count.dtype.kind == "i" and len(count.dimensions) == 1, "CF 9.3.3",
                  f"count variable {count.name} is {count.dtype} {count.dimensions}")
    length = len(nc.dimensions[sample]) if sample in nc.dimensions else None
    rules.require(int(count[:].sum()) == length and (count[:] >= 0).all(), "CF 9.3.3",
                  f"{count.name} sums to {count[:].sum()}, sample dimension {sample} is {length}")
    return count.dimensions[0], sample, count


def check_profiles(nc, globals_, profile, count, rules):
    """featureType, cf_role, the instance variables and ERDDAP's lists of them."""
    rules.require(globals_.get("featureType") == "profile", "CF 9.4",
                  f"featureType {globals_.get('featureType')!r}")
    roles = [v for v in nc.variables.values() if "cf_role" in v.ncattrs()]
    rules.require(len(roles) == 1 and roles[0].cf_role == "profile_id", "CF 9.5",
                  f"{len(roles)} variables with cf_role")
    if roles:
        ids = list(roles[0][:])  # char arrays of _Encoding utf-8 read as strings
        rules.require(len(set(ids)) == len(ids) and roles[0].dimensions[0] == profile, "CF 9.5",
                      f"{roles[0].name} does not name each profile once")
    instance = {name for name, v in nc.variables.items()
                if v.dimensions[:1] == (profile,) and name != count.name}
    for axis, name in PROFILE_COORDINATES.items():
        v = nc.variables.get(name)
        rules.require(v is not None and v.dimensions == (profile,) and
                      getattr(v, "axis", "") == axis and getattr(v, "standard_name", "") == name,
                      "CF 9.5", f"no {name} of the profiles with axis {axis}")
    listed = globals_.get("cdm_profile_variables", "").split(",")
    rules.require(set(listed) == instance, "ERDDAP cdm_profile_variables",
                  f"lists {sorted(listed)}, the profiles have {sorted(instance)}")
    # A server offers every distinct combination of the subset variables as a choice: none may
    # take a value a profile, nor be a position or time.
    profiles = len(nc.dimensions[profile])
    for name in globals_.get("subsetVariables", "").split(","):
        v = nc.variables.get(name)
        rules.require(name in instance and name not in PROFILE_COORDINATES.values() and
                      "cf_role" not in v.ncattrs(), "ERDDAP subsetVariables",
                      f"{name} is no variable of few values")
        if name in instance and profiles > 10:
            values = list(v[:])
            rules.require(len(set(values)) < profiles / 2, "ERDDAP subsetVariables",
                          f"{name} has {len(set(values))} values for {profiles} profiles")


def check_level_variable(nc, h5, v, globals_, sample, udunits, rules):
    """A data variable along the levels: fill value, units, flags, coordinates."""
    attrs = set(v.ncattrs())
    fill = v.getncattr("_FillValue") if "_FillValue" in attrs else None
    rules.require(fill is not None and np.isfinite(fill) and np.asarray(fill).dtype == v.dtype,
                  "CF 2.5.1", f"{v.name}: _FillValue {fill!r}")
    rules.require(fill is None or h5[v.name].fillvalue == fill, "CF 2.5.1",
                  f"{v.name}: HDF5 fill {h5[v.name].fillvalue}, _FillValue {fill}")
    if "units" in attrs:
        rules.require(udunits.reads(v.units), "CF 3.1", f"{v.name}: UDUNITS-2 cannot read {v.units!r}")
    else:
        # No units is a unit of one in CF: the file must say why the source's label is not given.
        unit = getattr(v, "source_units", "")
        rules.require(unit and unit in globals_.get("comment", ""), "CF 3.1",
                      f"{v.name}: no units, and the comment gives no reason for {unit!r}")
    rules.require(getattr(v, "long_name", "") or getattr(v, "standard_name", ""), "CF 3.2",
                  f"{v.name}: neither long_name nor standard_name")
    coordinates = getattr(v, "coordinates", "").split()
    needed = set(PROFILE_COORDINATES.values()) | {"depth"} if v.name != "depth" else set()
    rules.require(needed <= set(coordinates) and all(c in nc.variables for c in coordinates),
                  "CF 9.5", f"{v.name}: coordinates {coordinates}")
    grid = getattr(v, "grid_mapping", None)
    rules.require(grid is None or "grid_mapping_name" in nc.variables.get(grid, v).ncattrs(),
                  "CF 5.6", f"{v.name}: grid_mapping {grid!r} names no grid mapping")
    flags = getattr(v, "ancillary_variables", "").split()
    rules.require(flags, "SeaDataNet", f"{v.name}: no quality flag variable")
    for name in flags:
        rules.require(name in nc.variables, "CF 3.4", f"{v.name}: ancillary {name} is not there")
        if name in nc.variables:
            check_flags(nc.variables[name], v, rules)


def check_flags(flags, parent, rules):
    """A status flag: coded values of its own type, a meaning for each, no other value stored."""
    attrs = set(flags.ncattrs())
    rules.require(set(flags.dimensions) <= set(parent.dimensions), "CF 3.4",
                  f"{flags.name}: dimensions {flags.dimensions}")
    rules.require({"flag_values", "flag_meanings"} <= attrs, "CF 3.5",
                  f"{flags.name}: no flag_values or flag_meanings")
    if not {"flag_values", "flag_meanings"} <= attrs:
        return
    values = np.atleast_1d(flags.flag_values)
    meanings = flags.flag_meanings.split()
    rules.require(values.dtype == flags.dtype and flags.dtype.kind in "iu", "CF 3.5",
                  f"{flags.name}: flag_values {values.dtype}, variable {flags.dtype}")
    rules.require(len(values) == len(meanings) and len(set(values)) == len(values), "CF 3.5",
                  f"{flags.name}: {len(values)} flag_values, {len(meanings)} flag_meanings")
    rules.require(all(re.fullmatch(r"[A-Za-z0-9_.+@-]+", m) for m in meanings), "CF 3.5",
                  f"{flags.name}: flag_meanings {flags.flag_meanings!r}")
    stored = np.unique(flags[:].compressed() if np.ma.isMaskedArray(flags[:]) else flags[:])
    rules.require(set(stored) <= set(values), "CF 3.5",
                  f"{flags.name}: holds {sorted(set(stored) - set(values))}, no flag value")
    rules.require(getattr(flags, "standard_name", "").split()[-1:] == ["status_flag"], "CF 3.5",
                  f"{flags.name}: standard_name {getattr(flags, 'standard_name', None)!r}")
    rules.require(getattr(flags, "coverage_content_type", "") == "qualityInformation", "ACDD 1.3",
                  f"{flags.name}: flags that are no qualityInformation")


def check_coordinates(nc, udunits, rules):
    """Time, positions and depth: units a client can convert, no fill values where CF's
    positions must be there, depth downwards."""
    time = nc.variables["time"]
    rules.require(udunits.convertible(time.units, "seconds since 1970-01-01") and
                  " since " in time.units and getattr(time, "calendar", "") == "standard",
                  "CF 4.4", f"time: units {time.units!r}, calendar {getattr(time, 'calendar', None)}")
    for name, unit in (("latitude", "degrees_north"), ("longitude", "degrees_east")):
        v = nc.variables[name]
        rules.require(v.units == unit, "CF 4.1", f"{name}: units {v.units!r}")
    for name in PROFILE_COORDINATES.values():
        v = nc.variables[name]
        rules.require(not {"_FillValue", "missing_value"} & set(v.ncattrs()), "CF 9.6",
                      f"{name} may hold fill values")
        values = v[:]
        rules.require(not np.ma.is_masked(values) and np.isfinite(values).all(), "CF 9.6",
                      f"{name} has a missing value")
    depth = nc.variables["depth"]
    rules.require(getattr(depth, "positive", "") == "down" and depth.axis == "Z" and
                  udunits.convertible(depth.units, "m"), "CF 4.3", "depth is no vertical coordinate")


def check_acdd(nc, globals_, rules):
    """ACDD 1.3: the attributes the converter writes, their forms, every variable's
    coverage_content_type."""
    for name in ACDD_WRITTEN:
        rules.require(name in globals_ and str(globals_[name]).strip(), "ACDD 1.3", f"no {name}")
    conventions = [c.strip() for c in globals_.get("Conventions", "").split(",")]
    rules.require(any(re.fullmatch(r"CF-1\.\d+", c) for c in conventions) and
                  "ACDD-1.3" in conventions, "ACDD 1.3", f"Conventions {conventions}")
    for name in ACDD_DATES:
        if name in globals_:
            rules.require(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", globals_[name]),
                          "ACDD 1.3", f"{name} {globals_[name]!r} is no ISO 8601 UTC time")
    if "date_created" in globals_:
        created = datetime.datetime.strptime(globals_["date_created"], "%Y-%m-%dT%H:%M:%SZ")
        rules.require(abs(datetime.datetime.utcnow() - created) < datetime.timedelta(hours=1),
                      "ACDD 1.3", f"date_created {globals_['date_created']} is not the run's time")
    rules.require(globals_.get("cdm_data_type") == "Profile", "ACDD 1.3",
                  f"cdm_data_type {globals_.get('cdm_data_type')!r}")
    for name, v in nc.variables.items():
        if "grid_mapping_name" in v.ncattrs():
            continue  # a container of the positions' datum, no data
        kind = getattr(v, "coverage_content_type", None)
        rules.require(kind in COVERAGE_CONTENT_TYPES, "ACDD 1.3",
                      f"{name}: coverage_content_type {kind!r}")
        rules.require(kind != "qualityInformation" or "flag_values" in v.ncattrs(), "ACDD 1.3",
                      f"{name} is quality information without flags")


def check_file(path, label, udunits):
    rules = Rules(label)
    with netCDF4.Dataset(path) as nc, h5py.File(path, "r") as h5:
        nc.set_auto_mask(False)
        globals_ = {name: nc.getncattr(name) for name in nc.ncattrs()}
        profile, sample, count = structure(nc, rules)
        check_profiles(nc, globals_, profile, count, rules)
        levels = [v for v in nc.variables.values()
                  if v.dimensions == (sample,) and "flag_values" not in v.ncattrs()]
        for v in levels:
            check_level_variable(nc, h5, v, globals_, sample, udunits, rules)
        check_coordinates(nc, udunits, rules)
        check_acdd(nc, globals_, rules)
    return rules.problems


def check_owner_attributes(convert, source, work):
    """The attributes only the owner knows come through as given, every one of them."""
    given = {name: f"{name} of the owner" for name in ACDD_OWNERS}
    attributes = os.path.join(work, "owner.txt")
    with open(attributes, "w", encoding="utf-8") as out:
        out.writelines(f"{name}={value}\n" for name, value in given.items())
    target = os.path.join(work, "owner.nc")
    netcdf_clients.run([convert, "-y", "-q", f"--attributes-from={attributes}", source, target])
    with netCDF4.Dataset(target) as nc:
        return [f"owner attributes: {name} is {getattr(nc, name, None)!r}"
                for name, value in given.items() if getattr(nc, name, None) != value]


# Faults each rule must see, made with NCO's ncatted in a copy of a good file: (what is changed,
# the rule that must report it).
FAULTS = (
    (["-a", "source_units,o2,d,,"], "CF 3.1"),
    (["-a", "units,o2,c,c,promille"], "CF 3.1"),
    (["-a", "units,time,o,c,days"], "CF 4.4"),
    (["-a", "_FillValue,latitude,c,d,-999."], "CF 9.6"),
    (["-a", "flag_meanings,o2_qc,o,c,no_quality_control good_value"], "CF 3.5"),
    (["-a", "flag_values,o2_qc,o,b,0,1,1,3,4,5,6,7,8,9"], "CF 3.5"),
    (["-a", "ancillary_variables,ph,o,c,ph_flags"], "CF 3.4"),
    (["-a", "coordinates,no3,o,c,time latitude longitude"], "CF 9.5"),
    (["-a", "cf_role,station,c,c,profile_id"], "CF 9.5"),
    (["-a", "subsetVariables,global,o,c,cruise,station"], "ERDDAP subsetVariables"),
    (["-a", "cdm_profile_variables,global,o,c,profile_id,cruise,station,time,latitude,longitude"],
     "ERDDAP cdm_profile_variables"),
    (["-a", "coverage_content_type,salinity,o,c,measurement"], "ACDD 1.3"),
    (["-a", "coverage_content_type,nh4_qc,o,c,physicalMeasurement"], "ACDD 1.3"),
    (["-a", "summary,global,d,,"], "ACDD 1.3"),
    (["-a", "date_issued,global,o,c,2024-01-01 10:00"], "ACDD 1.3"),
    (["-a", "featureType,global,o,c,timeSeries"], "CF 9.4"),
    (["-a", "sample_dimension,row_size,o,c,levels"], "CF 9.3.3"),
)


def check_faults(path, work, udunits):
    """Every rule of FAULTS reports its fault, in a file otherwise good."""
    missed = []
    for number, (change, rule) in enumerate(FAULTS):
        copy = os.path.join(work, f"fault{number}.nc")
        netcdf_clients.run(["ncatted", "-h", *change, path, copy])
        found = check_file(copy, "fault", udunits)
        if not any(problem.startswith(f"fault: {rule}:") for problem in found):
            missed.append(f"{' '.join(change)}: {rule} did not report it ({found})")
        os.remove(copy)
    return missed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", required=True)
    parser.add_argument("--gensource", required=True)
    parser.add_argument("--examples", required=True, help="the folder of the example sources")
    args = parser.parse_args()
    udunits = Udunits()
    problems = []
    with tempfile.TemporaryDirectory() as work:
        fixtures = converted_fixtures.convert_fixtures(args.convert, args.gensource,
                                                       args.examples, work)
        for label, layout, path in fixtures:
            found = check_file(path, label, udunits)
            netcdf_clients.check_cf(path, label)
            problems += found
            print(f"{label} (layout {layout}): {len(found)} problems")
        problems += check_owner_attributes(args.convert, os.path.join(work, "gap.dat"), work)
        problems += check_faults(fixtures[0][2], work, udunits)
    for problem in problems:
        print("FAIL:", problem, file=sys.stderr)
    # check_cf has printed its own.
    failed = len(problems) + len(netcdf_clients.FAILURES)
    if failed:
        print(f"{failed} problems", file=sys.stderr)
        return 1
    print("every rule holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
