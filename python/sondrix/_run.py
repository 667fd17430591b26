"""The check and the conversion of the command line, from Python."""

import errno
import os

from . import _sondrix
from ._errors import UnknownFormatError, WrongFormatError

# How a conversion run ends, in the engine's order.
(_CONVERTED, _UNKNOWN_FORMAT, _WRONG_FORMAT, _IO_FAILURE, _OUT_OF_MEMORY, _INTERNAL_ERROR,
 _STOPPED, _DECLINED, _PATHS_MISSING) = range(9)


def _layout_index(layout):
    """0 (detect from the first line) for None or "auto", else the index of the layout's name."""
    if layout is None or layout == "auto":
        return 0
    for entry in _sondrix.layouts():
        if entry["name"] == str(layout):
            return entry["index"]
    names = ", ".join(entry["name"] for entry in _sondrix.layouts())
    raise ValueError(f"unknown layout {layout!r}: one of {names} or 'auto'")


def layout_name(index):
    return _sondrix.layouts()[index - 1]["name"]


def detect_layout(path):
    """The layout ("511", "31") a station file's first line names, as ``--layout=auto`` takes it;
    None when no layout reads its first line as a station record."""
    with open(path, "rb") as source:
        first = source.readline(256).rstrip(b"\r\n")
    index = _sondrix.detect(first)
    if not _sondrix.is_station_record(index, first):
        return None
    return layout_name(index)


def check(path, layout="auto", to="odv", decimal_separator=".", strict_fields=False):
    """The problems ``sondrix-convert --check`` finds, as a list of records (dicts): ``line``,
    ``record`` ("station record", "data record"), ``problem``, ``field``, ``columns`` (first,
    last), ``text`` (the field's bytes), ``message`` and ``severity`` ("error": the conversion
    stops there; "notice": a field read with the blanks after its digits as zeros).
    ``to="netcdf"`` checks the fields a NetCDF target stores as numbers too. No errors: the
    source converts."""
    path = os.fspath(path)
    problems, _ = _sondrix.check(path, _layout_index(layout), to, decimal_separator,
                                 strict_fields)
    return problems


def convert(source, target, to=None, layout="auto", overwrite=False, attributes=None,
            decimal_separator=".", strict_fields=False, progress=None):
    """Converts as ``sondrix-convert`` does: ``to`` "odv" (the sheet) or "netcdf", by default
    from the target's extension. Returns the stations and rows written and the fields read
    with the blanks after their digits as zeros (``field_notices``). Raises
    FileExistsError for an existing target without ``overwrite``, UnknownFormatError,
    WrongFormatError, OSError; Ctrl-C stops the run and removes the target.
    ``progress(levels, lines)`` is called now and then."""
    source = os.fspath(source)
    target = os.fspath(target)
    pairs = list((attributes or {}).items()) if isinstance(attributes, dict) else \
        list(attributes or [])
    outcome = _sondrix.convert(source, target, _layout_index(layout), to, overwrite,
                               [(str(k), str(v)) for k, v in pairs], decimal_separator,
                               strict_fields, progress)
    kind = outcome["kind"]
    if kind == _CONVERTED:
        return {"stations": outcome["stations"], "rows": outcome["rows"],
                "field_notices": outcome["field_notices"],
                "layout": layout_name(outcome["layout"])}
    if kind == _UNKNOWN_FORMAT:
        raise UnknownFormatError(
            f"the first line is no station record of layout {layout_name(outcome['layout'])}", 1)
    if kind == _WRONG_FORMAT:
        raise WrongFormatError(outcome["failure"] or "wrong file format", outcome["line"])
    if kind == _IO_FAILURE:
        raise OSError(outcome["io_errno"], outcome["failure"], target)
    if kind == _DECLINED:
        raise FileExistsError(errno.EEXIST, "the target exists (overwrite=True replaces it)",
                              target)
    if kind == _STOPPED:
        raise KeyboardInterrupt()
    if kind == _OUT_OF_MEMORY:
        raise MemoryError(f"memory ran out at line {outcome['line']}")
    if kind == _PATHS_MISSING:
        raise ValueError("the source and the target must be named")
    raise RuntimeError(f"the conversion failed at line {outcome['line']}: {outcome['failure']}")
