"""The xarray backend "sondrix": a station file opened as the Dataset that its NetCDF
conversion holds, read lazily."""

import os
import threading
import warnings

import numpy as np

from . import _sondrix
from ._errors import FieldNoticeWarning
from ._run import _layout_index, layout_name

try:
    import xarray as xr
    from xarray.backends import BackendArray, BackendEntrypoint
    from xarray.core import indexing
except ImportError:  # the module's other functions need no xarray
    xr = None
    BackendArray = object
    BackendEntrypoint = object

# The variables of the profiles, as cdm_profile_variables lists them.
PROFILE_VARIABLES = ("profile_id", "cruise", "station", "time", "latitude", "longitude",
                     "bottom_depth")
_TEXTS = ("profile_id", "cruise", "station")
# Sources up to this size are read whole at opening, which is quicker than two passes.
_WHOLE_BELOW = 16 << 20
# A selection of fewer than this share of the levels reads only its stations' lines.
_FEW = 1 / 16

_COORDINATES = "time latitude longitude depth"
# The fill value of the file's double variables, libnetcdf's default.
_DOUBLE_FILL = 9.969209968386869e36

def level_variables(layout_index):
    """(variable name, attributes, dtype) of each column of the layout, in its order, as the
    NetCDF output defines them."""
    layout = _sondrix.layouts()[layout_index - 1]
    out = []
    for variable in layout["variables"]:
        attrs = dict(variable["attributes"])
        dtype = np.dtype(np.float32 if variable["float32"] else np.float64)
        attrs["_FillValue"] = dtype.type(variable["fill_value"])
        flag_attrs = dict(variable["flag_attributes"])
        flag_attrs["flag_values"] = np.array(variable["flag_values"], dtype=np.int8)
        out.append((variable["name"], attrs, dtype, variable["flag_name"], flag_attrs))
    return out


class StationSource:
    """One source: its station table, read at opening, and its levels, read when first
    asked for, all at once or a few stations at a time. Safe from several threads."""

    def __init__(self, path, layout="auto", decimal_separator=".", whole=None, progress=None,
                 strict_fields=False):
        self.path = os.fspath(path)
        self.decimal_separator = decimal_separator
        self.strict_fields = strict_fields
        if whole is None:
            whole = os.path.getsize(self.path) < _WHOLE_BELOW
        table = _sondrix.read(self.path, _layout_index(layout), levels=whole,
                              decimal_separator=decimal_separator, strict_fields=strict_fields,
                              progress=progress)
        _tell_notices(table["field_notices"])
        self.layout_index = table["layout"]
        self.layout = layout_name(self.layout_index)
        self.cruise = table["cruise"]
        self._stations = table["station"]  # bytes, "S" of the layout's width
        self.time = table["time"]
        self.latitude = table["latitude"]
        self.longitude = table["longitude"]
        self.bottom_depth = table["bottom_depth"]
        self.row_size = table["row_size"]
        self._offsets = table["offset"]
        self._lines = table["line"]
        self.levels_total = int(self.row_size.sum(dtype=np.int64))
        self._ends = None
        self.columns = level_variables(self.layout_index)
        self._levels = table.get("levels")
        if self._levels is not None:
            # Read whole: no profile is read again from its place.
            self._offsets = self._lines = None
        self._lock = threading.Lock()

    @property
    def ends(self):
        """Where each profile's levels end along `obs`, made when first needed."""
        if self._ends is None:
            self._ends = np.cumsum(self.row_size, dtype=np.int64)
        return self._ends

    @property
    def starts(self):
        return self.ends - self.row_size

    @property
    def profiles(self):
        return len(self.row_size)

    def stations(self, key=slice(None)):
        """The stations' numbers and suffixes as texts, "045-01"."""
        picks = np.atleast_1d(np.arange(self.profiles, dtype=np.int64)[key])
        return _sondrix.profile_texts(self._stations, picks, "", False)

    def profile_ids(self, key=slice(None)):
        """Cruise, station and number in the source (from 1), joined by "_"."""
        picks = np.atleast_1d(np.arange(self.profiles, dtype=np.int64)[key])
        return _sondrix.profile_texts(self._stations, picks, self.cruise + "_", True)

    @property
    def levels_read(self):
        return self._levels is not None

    def levels(self):
        """Every column's values, one level after another."""
        with self._lock:
            if self._levels is None:
                table = _sondrix.read(self.path, self.layout_index, levels=True,
                                      decimal_separator=self.decimal_separator,
                                      strict_fields=self.strict_fields)
                if not np.array_equal(table["row_size"], self.row_size):
                    raise OSError(f"{self.path} changed since it was opened")
                _tell_notices(table["field_notices"])
                self._levels = table["levels"]
            return self._levels

    def profile_levels(self, profiles):
        """The columns of the levels of the given stations, one after another."""
        profiles = np.asarray(profiles, dtype=np.int64)
        if self._levels is not None:
            picks = np.concatenate([np.arange(self.starts[p], self.ends[p]) for p in profiles]) \
                if len(profiles) else np.zeros(0, np.int64)
            return [column[picks] for column in self._levels]
        columns, notices = _sondrix.read_profiles(
            self.path, self.layout_index, np.ascontiguousarray(self._offsets[profiles]),
            np.ascontiguousarray(self._lines[profiles]),
            np.ascontiguousarray(self.row_size[profiles]), strict_fields=self.strict_fields)
        _tell_notices(notices)
        return columns


def _tell_notices(count):
    if count:
        warnings.warn(FieldNoticeWarning(count), stacklevel=4)


def _as_index(key, length):
    """The positions an integer, slice or integer array selects of `length`."""
    return np.arange(length)[key]


def _filled(values, fill):
    """The values as the file stores them: blanks, NaN here, as the fill value."""
    values = np.asarray(values)
    return np.where(np.isnan(values), values.dtype.type(fill), values)


class RaggedLevels(BackendArray):
    """A column along `obs`: the few stations a small range covers, or every level."""

    def __init__(self, source, column):
        self.source = source
        self.column = column
        self.shape = (source.levels_total,)
        self.dtype = source.columns[column][2]
        self.fill = source.columns[column][1]["_FillValue"]

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(key, self.shape,
                                                  indexing.IndexingSupport.BASIC, self._read)

    def _read(self, key):
        (part,) = key
        source = self.source
        if isinstance(part, (int, np.integer)) and not source.levels_read:
            at = int(part) % self.shape[0] if self.shape[0] else int(part)
            return self._read((slice(at, at + 1),))[0]
        return _filled(self._values(part), self.fill)

    def _values(self, part):
        source = self.source
        if isinstance(part, slice) and not source.levels_read:
            first, stop, step = part.indices(self.shape[0])
            if step == 1 and 0 < stop - first < _FEW * self.shape[0]:
                p0 = int(np.searchsorted(source.ends, first, side="right"))
                p1 = int(np.searchsorted(source.starts, stop, side="left"))
                values = source.profile_levels(np.arange(p0, p1))[self.column]
                base = int(source.starts[p0])
                return values[first - base:stop - base]
        return source.levels()[self.column][part]


class ZeroFlags(BackendArray):
    """A column's quality flags: 0, no quality control, at every level, as the file's."""

    def __init__(self, shape):
        self.shape = shape
        self.dtype = np.dtype(np.int8)

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(key, self.shape,
                                                  indexing.IndexingSupport.OUTER, self._read)

    def _read(self, key):
        shape = [len(np.atleast_1d(np.arange(n)[k])) for n, k in zip(self.shape, key)
                 if not isinstance(k, (int, np.integer))]
        return np.zeros(shape, dtype=np.int8)


class PaddedLevels(BackendArray):
    """A column as (profile, level), each profile's levels padded with the fill value."""

    def __init__(self, source, column):
        self.source = source
        self.column = column
        depth = int(source.row_size.max()) if len(source.row_size) else 0
        self.shape = (len(source.row_size), depth)
        self.dtype = source.columns[column][2]
        self.fill = source.columns[column][1]["_FillValue"]

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(key, self.shape,
                                                  indexing.IndexingSupport.OUTER, self._read)

    def _read(self, key):
        profile_key, level_key = key
        source = self.source
        profiles = _as_index(profile_key, self.shape[0])
        scalar = profiles.ndim == 0
        profiles = np.atleast_1d(profiles)
        levels = _as_index(level_key, self.shape[1])
        if source.levels_read or len(profiles) >= _FEW * self.shape[0]:
            values = source.levels()[self.column]
            starts = source.starts[profiles]
        else:
            values = source.profile_levels(profiles)[self.column]
            starts = np.cumsum(source.row_size[profiles], dtype=np.int64) - \
                source.row_size[profiles]
        sizes = source.row_size[profiles]
        flat_levels = np.atleast_1d(levels)
        out = np.full((len(profiles), len(flat_levels)), self.fill, dtype=self.dtype)
        inside = flat_levels[None, :] < sizes[:, None]
        picks = starts[:, None] + flat_levels[None, :]
        out[inside] = _filled(values[picks[inside]], self.fill)
        if levels.ndim == 0:
            out = out[:, 0]
        if scalar:
            out = out[0]
        return out


class ProfileTexts(BackendArray):
    """The texts of the profiles, made when asked for: a few million Python strings take
    longer than reading the stations."""

    def __init__(self, source, make):
        self.source = source
        self.make = make
        self.shape = (source.profiles,)
        self.dtype = np.dtype(object)

    def __getitem__(self, key):
        return indexing.explicit_indexing_adapter(key, self.shape,
                                                  indexing.IndexingSupport.OUTER, self._read)

    def _read(self, key):
        (part,) = key
        if isinstance(part, (int, np.integer)):
            return np.array(self.make(slice(part, part + 1))[0], dtype=object)
        return self.make(part)


def _global_attributes(source, depth_extent):
    name = os.path.basename(source.path)
    layout_text = f"TGM-3M station file {name}, layout {source.layout}"
    attrs = dict(_sondrix.layouts()[source.layout_index - 1]["global_attributes"])
    attrs.update({
        "title": f"Stations of cruise {source.cruise} ({name})",
        "summary": (f"Profiles of the stations of cruise {source.cruise} from the {layout_text}: "
                    "one profile per station record, one level per data record, the values as "
                    "the source's fixed-column fields give them."),
        "source": layout_text,
        "history": f"Sondrix {_sondrix.__version__}: read from {name}",
        "id": name[:name.rfind(".")] if name.rfind(".") > 0 else name,
    })
    if len(source.latitude):
        attrs["geospatial_lat_min"] = float(source.latitude.min())
        attrs["geospatial_lat_max"] = float(source.latitude.max())
        attrs["geospatial_lon_min"] = float(source.longitude.min())
        attrs["geospatial_lon_max"] = float(source.longitude.max())
        attrs.update(_sondrix.netcdf_extent_attributes(
            float(source.latitude.min()), float(source.latitude.max()),
            float(source.longitude.min()), float(source.longitude.max()),
            int(source.time.min()), int(source.time.max())))
    if depth_extent is not None:
        attrs["geospatial_vertical_min"], attrs["geospatial_vertical_max"] = depth_extent
    return attrs


def _depth_extent(source):
    """The smallest and largest depth that is no fill value, once the levels are read."""
    if not source.levels_read:
        return None
    depth = source.levels()[0]
    if depth.size == 0 or np.isnan(depth).all():
        return None
    return float(np.nanmin(depth)), float(np.nanmax(depth))


def encoded_variables(source, shape="ragged"):
    """The variables and attributes as the NetCDF file stores them, before CF decoding."""
    if shape not in ("ragged", "profile-level"):
        raise ValueError(f"shape must be 'ragged' or 'profile-level', not {shape!r}")
    profile = ("profile",)

    def texts(make):
        return indexing.LazilyIndexedArray(ProfileTexts(source, make))

    def cruises(key):
        # One string for every profile.
        return np.full(len(np.atleast_1d(np.arange(source.profiles)[key])), source.cruise,
                       dtype=object)

    variables = {
        "profile_id": xr.Variable(profile, texts(source.profile_ids), {
            "cf_role": "profile_id",
            "long_name": "profile: cruise, station and number in the source",
            "coverage_content_type": "auxiliaryInformation"}),
        "cruise": xr.Variable(profile, texts(cruises), {
            "long_name": "cruise", "coverage_content_type": "auxiliaryInformation"}),
        "station": xr.Variable(profile, texts(source.stations), {
            "long_name": "station", "coverage_content_type": "auxiliaryInformation"}),
        "time": xr.Variable(profile, source.time, {
            "standard_name": "time", "long_name": "time of the station",
            "units": "seconds since 1970-01-01T00:00:00Z", "calendar": "standard", "axis": "T",
            "coverage_content_type": "coordinate",
            "comment": ("The station record's date and time, which the source gives without a "
                        "time zone, taken as UTC.")}),
        "latitude": xr.Variable(profile, source.latitude, {
            "standard_name": "latitude", "long_name": "latitude", "units": "degrees_north",
            "axis": "Y", "coverage_content_type": "coordinate"}),
        "longitude": xr.Variable(profile, source.longitude, {
            "standard_name": "longitude", "long_name": "longitude", "units": "degrees_east",
            "axis": "X", "coverage_content_type": "coordinate"}),
        "bottom_depth": xr.Variable(profile, _filled(source.bottom_depth, _DOUBLE_FILL), {
            "standard_name": "sea_floor_depth_below_sea_surface", "long_name": "bottom depth",
            "units": "m", "sdn_uom_urn": "SDN:P06::ULAA", "sdn_uom_name": "Metres",
            "coverage_content_type": "physicalMeasurement", "_FillValue": np.float64(_DOUBLE_FILL)}),
        "row_size": xr.Variable(profile, source.row_size, {
            "long_name": "number of levels of the profile", "sample_dimension": "obs",
            "coverage_content_type": "auxiliaryInformation"}),
        "crs": xr.Variable((), np.int32(0), {
            "long_name": "coordinate reference system", "grid_mapping_name": "latitude_longitude",
            "epsg_code": "EPSG:4326", "semi_major_axis": 6378137.0,
            "inverse_flattening": 298.257223563}),
    }
    for variable in ("profile_id", "cruise", "station"):
        variables[variable].encoding["_Encoding"] = "utf-8"
    if shape == "ragged":
        dims, array = ("obs",), RaggedLevels
    else:
        dims, array = ("profile", "level"), PaddedLevels
        # The levels are padded: the ragged array's pointer into `obs` no longer applies.
        del variables["row_size"].attrs["sample_dimension"]
    for column, (name, attrs, _dtype, flag_name, flag_attrs) in enumerate(source.columns):
        data = indexing.LazilyIndexedArray(array(source, column))
        variables[name] = xr.Variable(dims, data, dict(attrs))
    for column, (name, attrs, _dtype, flag_name, flag_attrs) in enumerate(source.columns):
        shape = variables[name].shape
        variables[flag_name] = xr.Variable(dims, indexing.LazilyIndexedArray(ZeroFlags(shape)),
                                           dict(flag_attrs))
    return variables, _global_attributes(source, _depth_extent(source))


def open_dataset(path, shape="ragged", layout="auto", lazy=None, decimal_separator=".",
                 strict_fields=False, progress=None, **decode):
    """``xr.open_dataset(path, engine="sondrix", ...)`` by name."""
    return SondrixBackendEntrypoint().open_dataset(
        path, shape=shape, layout=layout, lazy=lazy, decimal_separator=decimal_separator,
        strict_fields=strict_fields, progress=progress, **decode)


class SondrixBackendEntrypoint(BackendEntrypoint):
    """TGM-3M station files (layouts 511 and 31), as the NetCDF conversion has them.

    Options: ``shape`` "ragged" (the file's contiguous ragged array along ``obs``) or
    "profile-level" (``(profile, level)`` arrays padded with NaN); ``layout`` "auto", "511",
    "31"; ``lazy`` (None: the levels of sources from 16 MiB on are read when first touched;
    the extents of depth are then not among the attributes); ``decimal_separator`` of the
    positions; ``strict_fields`` (a field with blanks after its digits fails instead of being
    read with them as zeros, which FieldNoticeWarning counts); ``progress(levels, lines)``."""

    description = "TGM-3M station files (layouts 511 and 31) as CF profiles"
    url = "https://sondrix.org/"
    open_dataset_parameters = ("filename_or_obj", "drop_variables", "mask_and_scale",
                               "decode_times", "decode_timedelta", "use_cftime",
                               "concat_characters", "decode_coords", "shape", "layout", "lazy",
                               "decimal_separator", "strict_fields", "progress")

    def open_dataset(self, filename_or_obj, *, drop_variables=None, mask_and_scale=True,
                     decode_times=True, decode_timedelta=None, use_cftime=None,
                     concat_characters=True, decode_coords=True, shape="ragged", layout="auto",
                     lazy=None, decimal_separator=".", strict_fields=False, progress=None):
        source = StationSource(filename_or_obj, layout, decimal_separator,
                               whole=None if lazy is None else not lazy, progress=progress,
                               strict_fields=strict_fields)
        variables, attributes = encoded_variables(source, shape)
        # Decoding would look into every text for dates, making them all at opening; they are
        # stored decoded already.
        texts = {name: variables.pop(name) for name in _TEXTS}
        variables, attributes, coordinates = xr.conventions.decode_cf_variables(
            variables, attributes, concat_characters=concat_characters,
            mask_and_scale=mask_and_scale, decode_times=decode_times,
            decode_coords=decode_coords, drop_variables=drop_variables, use_cftime=use_cftime,
            decode_timedelta=decode_timedelta)
        dropped = set([drop_variables] if isinstance(drop_variables, str) else
                      drop_variables or ())
        texts = {name: text for name, text in texts.items() if name not in dropped}
        dataset = xr.Dataset({**texts, **variables}, attrs=attributes)
        dataset = dataset.set_coords(coordinates.intersection(variables))
        dataset.set_close(None)
        dataset.encoding["source"] = source.path
        return dataset

    def guess_can_open(self, filename_or_obj):
        try:
            path = os.fspath(filename_or_obj)
        except TypeError:
            return False
        if isinstance(path, bytes):
            path = os.fsdecode(path)
        try:
            with open(path, "rb") as file:
                first = file.readline(256).rstrip(b"\r\n")
        except OSError:
            return False
        return _sondrix.is_station_record(_sondrix.detect(first), first)
