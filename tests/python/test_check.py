"""sondrix.check against `sondrix-convert --check --format=json`."""

import json
import subprocess

import pytest

import sondrix

from conftest import CONVERT, write_source, STATION31, LEVELS31

# A table of sources of layout 31, each with its faults.
FAULTY = {
    "clean": [STATION31, *LEVELS31],
    "wrong type code": [STATION31, "33  125 812318050", LEVELS31[1]],
    "field no number": [STATION31, "32  1x5 812318050", LEVELS31[1]],
    "blank after a digit": [STATION31, "32  12  812318050", LEVELS31[1]],
    "missing data records": [STATION31, LEVELS31[0]],
    "two faults": [STATION31, "32  1x5 812318050", LEVELS31[1], "3x"],
    "impossible month": [STATION31[:36] + "13" + STATION31[38:], *LEVELS31],
    "unknown format": ["no station here", *LEVELS31],
}


def cli_problems(path, to, strict=False):
    """The problems of the check's JSON Lines, without the summary."""
    result = subprocess.run([CONVERT, "--check", "--format=json", f"--to={to}", path]
                            + (["--strict-fields"] if strict else []), capture_output=True)
    assert result.returncode in (0, 1, 2), result.stderr
    lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
    return [line for line in lines if "message" in line]


@pytest.mark.parametrize("case", FAULTY)
@pytest.mark.parametrize("to", ["odv", "netcdf"])
@pytest.mark.parametrize("strict", [False, True], ids=["", "strict"])
def test_check_lists_what_the_command_line_lists(tmp_path, case, to, strict):
    path = write_source(tmp_path, "s.dat", FAULTY[case])
    ours = sondrix.check(path, to=to, strict_fields=strict)
    theirs = cli_problems(path, to, strict)
    assert [p["line"] for p in ours] == [p["line"] for p in theirs]
    assert [p["message"] for p in ours] == [p["message"] for p in theirs]
    assert [p["problem"] for p in ours] == [p["problem"] for p in theirs]
    for mine, cli in zip(ours, theirs):
        assert mine["severity"] == cli["severity"]
        assert mine["record"] == cli["record"]
        if "columns" in cli:
            first, _, last = cli["columns"].partition("-")
            assert mine["columns"] == (int(first), int(last or first))
            assert mine["field"] == cli["field"]
            assert mine["text"].decode("latin-1") == cli["text"]
        else:
            assert mine["columns"] is None
    if case == "clean":
        assert ours == []


def test_check_of_a_netcdf_target_finds_more(tmp_path):
    path = write_source(tmp_path, "s.dat", FAULTY["field no number"])
    assert sondrix.check(path) == []
    (problem,) = sondrix.check(path, to="netcdf")
    assert (problem["line"], problem["field"], problem["columns"]) == (2, "Depth", (3, 7))


def test_check_of_a_missing_file_raises(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        sondrix.check(tmp_path / "missing.dat")
    assert raised.value.filename == str(tmp_path / "missing.dat")
    with pytest.raises(ValueError, match="to must be"):
        sondrix.check(write_source(tmp_path, "s.dat", FAULTY["clean"]), to="csv")
