"""Failures of a source as Python exceptions: the line and columns at fault, errno and file."""

import os

import pytest
import xarray as xr

import sondrix

from conftest import write_source, STATION31, LEVELS31


def open_all(path):
    return xr.open_dataset(path, engine="sondrix", lazy=False)


def open_lazy_then_load(path):
    return xr.open_dataset(path, engine="sondrix", lazy=True).load()


READERS = [open_all, open_lazy_then_load, sondrix.read_dataframe]

# lines, (exception, line, field, columns, words of the message)
WRONG = {
    "two points": ([STATION31, "321.2.5 812318050", LEVELS31[1]],
                   (sondrix.WrongFormatError, 2, "Depth", (3, 7), "'1.2.5' is not a number")),
    "letter in a field": ([STATION31, LEVELS31[0], "32  500 79x0     "],
                          (sondrix.WrongFormatError, 3, "Temperature", (8, 12), "is not a number")),
    "wrong type code": ([STATION31, LEVELS31[0], "33  500 7950     "],
                        (sondrix.WrongFormatError, 3, "type code", (1, 2), "33")),
    "impossible month": ([STATION31[:36] + "13" + STATION31[38:], *LEVELS31],
                         (sondrix.WrongFormatError, 1, "month", (37, 38), "is not a month")),
    "no station record": (["32  125 812318050", *LEVELS31],
                          (sondrix.UnknownFormatError, 1, None, None, "no station record")),
}


@pytest.mark.parametrize("case", WRONG)
@pytest.mark.parametrize("reader", READERS, ids=lambda r: r.__name__)
def test_wrong_sources_raise_at_their_line(tmp_path, case, reader):
    lines, (error, line, field, columns, words) = WRONG[case]
    path = write_source(tmp_path, "s.dat", lines)
    with pytest.raises(error) as raised:
        reader(path)
    assert isinstance(raised.value, ValueError)
    assert raised.value.line == line
    assert raised.value.field == field
    assert raised.value.columns == columns
    assert words in raised.value.message
    assert str(raised.value).startswith(f"line {line}: ")


BLANK_AFTER_DIGITS = [STATION31, "32  12  812318050", LEVELS31[1]]


@pytest.mark.parametrize("reader", READERS, ids=lambda r: r.__name__)
def test_blanks_after_digits_are_zeros_and_counted(tmp_path, reader):
    """As the conversion reads them: `  12 ` of width 5, 1 decimal is 12.0, and a notice."""
    path = write_source(tmp_path, "s.dat", BLANK_AFTER_DIGITS)
    with pytest.warns(sondrix.FieldNoticeWarning) as warned:
        read = reader(path)
    assert [w.message.count for w in warned] == [1]
    assert "1 field with blanks after its digits, read as zeros" in str(warned[0].message)
    assert list(read["depth"].values) == [12.0, 50.0]
    nc = tmp_path / "s.nc"
    assert sondrix.convert(path, nc)["field_notices"] == 1
    with xr.open_dataset(nc) as converted:
        assert list(converted.depth.values) == [12.0, 50.0]


@pytest.mark.parametrize("reader", READERS, ids=lambda r: r.__name__)
def test_strict_fields_refuse_blanks_after_digits(tmp_path, reader):
    path = write_source(tmp_path, "s.dat", BLANK_AFTER_DIGITS)
    strict = {
        open_all: lambda p: xr.open_dataset(p, engine="sondrix", lazy=False, strict_fields=True),
        open_lazy_then_load: lambda p: xr.open_dataset(p, engine="sondrix", lazy=True,
                                                       strict_fields=True).load(),
        sondrix.read_dataframe: lambda p: sondrix.read_dataframe(p, strict_fields=True),
    }[reader]
    with pytest.raises(sondrix.WrongFormatError) as raised:
        strict(path)
    assert (raised.value.line, raised.value.field, raised.value.columns) == (2, "Depth", (3, 7))
    with pytest.raises(sondrix.WrongFormatError):
        sondrix.convert(path, tmp_path / "s.nc", strict_fields=True)
    assert not (tmp_path / "s.nc").exists()


def test_a_wrong_line_in_a_lazy_source_raises_when_touched(tmp_path):
    path = write_source(tmp_path, "s.dat", WRONG["letter in a field"][0])
    ds = xr.open_dataset(path, engine="sondrix", lazy=True)
    assert ds.sizes["profile"] == 1
    with pytest.raises(sondrix.WrongFormatError) as raised:
        ds.temperature.values
    assert raised.value.line == 3


@pytest.mark.parametrize("reader", READERS + [sondrix.check], ids=lambda r: r.__name__)
def test_io_failures_are_os_errors_with_errno_and_file(tmp_path, reader):
    missing = str(tmp_path / "missing.dat")
    with pytest.raises(FileNotFoundError) as raised:
        reader(missing)
    assert raised.value.errno == 2
    assert raised.value.filename == missing
    with pytest.raises(OSError) as raised:
        reader(str(tmp_path))
    assert raised.value.errno is not None
    assert raised.value.filename == str(tmp_path)
    if os.geteuid() != 0:
        unreadable = write_source(tmp_path, "u.dat", [STATION31, *LEVELS31])
        os.chmod(unreadable, 0)
        with pytest.raises(PermissionError):
            reader(unreadable)


def test_errors_survive_pickling():
    import pickle
    error = sondrix.WrongFormatError("x", 3, "Depth", (3, 7))
    again = pickle.loads(pickle.dumps(error))
    assert (again.line, again.field, again.columns, again.message) == (3, "Depth", (3, 7), "x")
