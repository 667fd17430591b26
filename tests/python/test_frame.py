"""sondrix.read_dataframe against the sheet `sondrix-convert` writes of the same source."""

import datetime

import numpy as np
import pytest

import sondrix

from conftest import write_source


def sheet_rows(path):
    with open(path, encoding="utf-8", newline="") as sheet:
        lines = sheet.read().split("\r\n")
    header = lines[0].split("\t")
    return header, [line.split("\t") for line in lines[1:] if line]


def number(cell):
    return float(cell) if cell.strip() else np.nan


def field_value(cell, width, decimals):
    """The value of the field behind a sheet cell, which has the implied point put in at its
    place: the digits with that point or the field's own, leading blanks ignored."""
    at = width - decimals
    if decimals > 0 and len(cell) > at and cell[at] == ".":
        field = cell[:at] + cell[at + 1:]
        own_point = False
    else:
        field = cell
        own_point = "." in cell
    text = field.strip()
    if not any(c.isdigit() for c in text):
        return np.nan
    if own_point:
        return float(text)
    sign = -1.0 if text.startswith("-") else 1.0
    digits = text.lstrip("+-")
    return sign * float(f"{digits}e-{decimals}")


@pytest.mark.parametrize("name", ["cruise-0042.dat", "layout31-example.dat",
                                  "layout511-example.dat", "gen511-64k", "gen31-3m"])
def test_dataframe_holds_the_sheet(sources, sheet_of, name):
    frame = sondrix.read_dataframe(sources[name])
    header, rows = sheet_rows(sheet_of(name))
    assert len(frame) == len(rows)
    parameters = list(frame.columns[6:])
    layout = next(entry for entry in sondrix._sondrix.layouts()
                  if entry["name"] == sondrix.detect_layout(sources[name]))
    # The sheet's columns after the station's: each parameter and its QF.
    assert len(header) == 8 + 2 * len(parameters)
    assert str(frame["time"].dtype) == "datetime64[ns]"
    cells = np.array(rows, dtype=object)
    assert list(frame["cruise"]) == list(cells[:, 0])
    assert list(frame["station"]) == list(cells[:, 1])
    moments = [datetime.datetime.strptime(f"{d} {t}", "%m/%d/%Y %H:%M")
               for d, t in zip(cells[:, 3], cells[:, 4])]
    assert list(frame["time"].dt.to_pydatetime()) == moments
    assert np.array_equal(frame["longitude"].to_numpy(), cells[:, 5].astype(float))
    assert np.array_equal(frame["latitude"].to_numpy(), cells[:, 6].astype(float))
    assert np.array_equal(frame["bottom_depth"].to_numpy(),
                          np.array([number(c) for c in cells[:, 7]]), equal_nan=True)
    for i, column in enumerate(parameters):
        values = frame[column].to_numpy()
        _, _, _, width, decimals = layout["columns"][i]
        expected = np.array([field_value(c, width, decimals) for c in cells[:, 8 + 2 * i]])
        expected = expected.astype(values.dtype)
        assert np.array_equal(values, expected, equal_nan=True), column


def test_stations_without_levels_have_no_rows(tmp_path, layout31_lines):
    station, *levels = layout31_lines
    empty = station[:4] + "   0" + station[8:]
    path = write_source(tmp_path, "s.dat", [empty, station, *levels, empty])
    frame = sondrix.read_dataframe(path)
    assert len(frame) == 2
    assert list(frame["depth"]) == [12.5, 50.0]
    assert np.isnan(frame["salinity"].iloc[1])
