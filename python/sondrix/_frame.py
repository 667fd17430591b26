"""A station file as a pandas DataFrame, one row per level as the sheet has them."""

import numpy as np

from ._backend import StationSource


def read_dataframe(path, layout="auto", decimal_separator=".", strict_fields=False,
                   progress=None):
    """One row per level: the station's columns (cruise, station, time as datetime64[ns] UTC
    without a zone, longitude, latitude, bottom_depth) beside the layout's parameters (depth,
    temperature, ...), NaN where a field is blank. Stations without levels have no row, as in
    the sheet. Raises as ``xr.open_dataset`` does."""
    import pandas as pd

    source = StationSource(path, layout, decimal_separator, whole=True, progress=progress,
                           strict_fields=strict_fields)
    rows = source.row_size.astype(np.int64)
    station_of_row = np.repeat(np.arange(len(rows)), rows)
    seconds = source.time[station_of_row]
    frame = {
        "cruise": pd.Categorical([source.cruise] * len(station_of_row)),
        "station": source.stations()[station_of_row],
        # Whole seconds since 1970 (minutes, in fact): exact as datetime64.
        "time": (np.round(seconds).astype(np.int64) * 1_000_000_000).astype("datetime64[ns]"),
        "longitude": source.longitude[station_of_row],
        "latitude": source.latitude[station_of_row],
        "bottom_depth": source.bottom_depth[station_of_row],
    }
    for (name, _attrs, _dtype, *_flags), values in zip(source.columns, source.levels()):
        frame[name] = values
    return pd.DataFrame(frame)
