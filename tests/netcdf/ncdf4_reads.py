#!/usr/bin/env python3
"""R's ncdf4 opens the converted files of both layouts (ncdf4_reads.R): its values must be those
xarray decodes, written here one file a variable, numbers as hexadecimal floats so that R reads
back the very double. Skips (status 77) where Rscript or ncdf4 is not installed."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import xarray as xr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import converted_fixtures  # noqa: E402

SKIP = 77


def write_reference(nc_path, folder):
    """Every variable of the profiles and of the levels as xarray reads it (fill values
    decoded, times as CF numbers): returns the count of blank values of the levels."""
    os.makedirs(folder)
    blanks = 0
    with xr.open_dataset(nc_path, decode_times=False) as ds:
        kinds = []
        for name, v in ds.variables.items():
            if v.dims not in (("profile",), ("obs",)):
                continue
            values = v.values
            if values.dtype.kind in "OU":
                lines = [str(x) for x in values]
                kinds.append(f"{name} text")
            else:
                lines = ["NA" if np.isnan(x) else float(x).hex() for x in values.astype(np.float64)]
                kinds.append(f"{name} number")
                if v.dims == ("obs",):
                    blanks += int(np.isnan(values.astype(np.float64)).sum())
            with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as out:
                out.writelines(line + "\n" for line in lines)
        with open(os.path.join(folder, "variables.txt"), "w", encoding="utf-8") as out:
            out.writelines(kind + "\n" for kind in kinds)
    return blanks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rscript", required=True)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--gensource", required=True)
    parser.add_argument("--examples", required=True, help="the folder of the example sources")
    args = parser.parse_args()
    rscript = shutil.which(args.rscript)
    if not rscript:
        print(f"SKIP: no Rscript ({args.rscript}): install r-base-core and r-cran-ncdf4")
        return SKIP
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ncdf4_reads.R")
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        fixtures = converted_fixtures.convert_fixtures(args.convert, args.gensource,
                                                       args.examples, work)
        for number, (label, layout, nc_path) in enumerate(fixtures):
            folder = os.path.join(work, f"reference{number}")
            blanks = write_reference(nc_path, folder)
            # Without blank fields the NA check would hold of any reader.
            if blanks == 0:
                print(f"FAIL: {label}: the fixture has no blank field", file=sys.stderr)
                failed += 1
            result = subprocess.run([rscript, "--vanilla", script, nc_path, folder],
                                    capture_output=True, text=True)
            print(result.stdout, end="")
            print(result.stderr, end="", file=sys.stderr)
            if result.returncode == SKIP:
                return SKIP
            if result.returncode != 0:
                print(f"FAIL: {label} (layout {layout}): ncdf4 reads other values",
                      file=sys.stderr)
                failed += 1
            else:
                print(f"{label} (layout {layout}): ncdf4 reads what xarray reads, "
                      f"{blanks} blanks as NA")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
