"""TGM-3M station files read straight into xarray and pandas, checked and converted.

    import xarray as xr
    ds = xr.open_dataset("cruise-0042.dat")              # the backend "sondrix"
    ds = xr.open_dataset("cruise-0042.dat", engine="sondrix", shape="profile-level")
    df = sondrix.read_dataframe("cruise-0042.dat")
    problems = sondrix.check("cruise-0042.dat")
    sondrix.convert("cruise-0042.dat", "cruise-0042.nc", to="netcdf")
"""

from ._errors import FieldNoticeWarning, SondrixError, UnknownFormatError, WrongFormatError
from ._sondrix import __version__
from ._run import check, convert, detect_layout
from ._frame import read_dataframe
from ._backend import open_dataset

__all__ = [
    "FieldNoticeWarning",
    "SondrixError",
    "UnknownFormatError",
    "WrongFormatError",
    "__version__",
    "check",
    "convert",
    "detect_layout",
    "open_dataset",
    "read_dataframe",
]
