"""sondrix.convert against the command line, and what a long run owes its caller: progress,
Ctrl-C and the interpreter left free while the engine reads."""

import os
import signal
import subprocess
import threading

import numpy as np
import pytest
import xarray as xr

import sondrix

from conftest import GENSOURCE, run_convert, write_source, STATION31, LEVELS31


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    """A source of some hundred thousand levels: several looks at the signals and progress."""
    path = tmp_path_factory.mktemp("large") / "large31.dat"
    subprocess.run([GENSOURCE, "--layout=31", "--size=6M", "--seed=9", "--whole-fields",
                    str(path)], check=True, capture_output=True)
    return str(path)


@pytest.mark.parametrize("name", ["cruise-0042.dat", "gen511-64k", "gen31-3m"])
def test_sheet_is_the_command_lines_to_the_byte(sources, sheet_of, tmp_path, name):
    target = tmp_path / "out.txt"
    written = sondrix.convert(sources[name], target)
    with open(sheet_of(name), "rb") as theirs:
        assert target.read_bytes() == theirs.read()
    frame = sondrix.read_dataframe(sources[name])
    assert written["rows"] == len(frame)


def test_netcdf_target_with_attributes(sources, netcdf_of, tmp_path):
    target = tmp_path / "out.nc"
    written = sondrix.convert(sources["gen511-64k"], target,
                              attributes={"institution": "Sondrix test", "title": "Mine"})
    assert written["layout"] == "511"
    with xr.open_dataset(target) as ours, xr.open_dataset(netcdf_of("gen511-64k")) as theirs:
        assert ours.attrs["institution"] == "Sondrix test"
        assert ours.attrs["title"] == "Mine"
        for name in theirs.variables:
            assert np.array_equal(ours[name].values, theirs[name].values,
                                  equal_nan=ours[name].dtype.kind == "f"), name


def test_portable_paths_from_the_environment(sources, sheet_of, netcdf_of, tmp_path, monkeypatch):
    """SONDRIX_PORTABLE_PATHS=1: the portable twins of the vector paths, the same targets and
    arrays; another value than 0 or 1 is refused."""
    name = "gen31-3m"
    frame = sondrix.read_dataframe(sources[name])
    monkeypatch.setenv("SONDRIX_PORTABLE_PATHS", "1")
    sondrix.convert(sources[name], tmp_path / "out.txt")
    with open(sheet_of(name), "rb") as theirs:
        assert (tmp_path / "out.txt").read_bytes() == theirs.read()
    sondrix.convert(sources[name], tmp_path / "out.nc")
    with xr.open_dataset(tmp_path / "out.nc") as ours, xr.open_dataset(netcdf_of(name)) as theirs:
        for variable in theirs.variables:
            assert np.array_equal(ours[variable].values, theirs[variable].values,
                                  equal_nan=ours[variable].dtype.kind == "f"), variable
    assert sondrix.read_dataframe(sources[name]).equals(frame)
    monkeypatch.setenv("SONDRIX_PORTABLE_PATHS", "yes")
    with pytest.raises(ValueError, match="SONDRIX_PORTABLE_PATHS"):
        sondrix.convert(sources[name], tmp_path / "refused.txt")
    with pytest.raises(ValueError, match="SONDRIX_PORTABLE_PATHS"):
        sondrix.read_dataframe(sources[name])
    assert not (tmp_path / "refused.txt").exists()


def test_conversion_failures(tmp_path):
    source = write_source(tmp_path, "s.dat", [STATION31, "32  1x5 812318050", LEVELS31[1]])
    target = tmp_path / "s.nc"
    with pytest.raises(sondrix.WrongFormatError) as raised:
        sondrix.convert(source, target, to="netcdf")
    assert raised.value.line == 2
    assert "'  1x5' is not a number" in raised.value.message
    assert not target.exists()
    # The sheet copies the text as it stands.
    sheet = tmp_path / "s.txt"
    assert sondrix.convert(source, sheet)["rows"] == 2
    with pytest.raises(FileExistsError):
        sondrix.convert(source, sheet)
    assert sondrix.convert(source, sheet, overwrite=True)["rows"] == 2
    unknown = write_source(tmp_path, "u.dat", ["no station record"])
    with pytest.raises(sondrix.UnknownFormatError):
        sondrix.convert(unknown, tmp_path / "u.txt")
    assert not (tmp_path / "u.txt").exists()
    with pytest.raises(FileNotFoundError):
        sondrix.convert(tmp_path / "missing.dat", tmp_path / "m.txt")
    with pytest.raises(ValueError, match="to must be"):
        sondrix.convert(source, tmp_path / "x.txt", to="csv")


def test_progress_is_reported_up_to_every_level(large):
    calls = []
    frame = sondrix.read_dataframe(large, progress=lambda levels, total: calls.append(levels))
    assert len(calls) > 2
    assert calls == sorted(calls)
    assert calls[-1] == len(frame)


def test_progress_of_a_conversion_knows_the_lines(large, tmp_path):
    calls = []
    written = sondrix.convert(large, tmp_path / "l.nc",
                              progress=lambda levels, lines: calls.append((levels, lines)))
    assert len(calls) > 2
    lines = sum(1 for _ in open(large, "rb"))
    assert all(total == lines for _, total in calls)
    assert calls[-1][0] <= written["rows"]


def interrupt(*_):
    os.kill(os.getpid(), signal.SIGINT)


@pytest.mark.parametrize("reader", [
    lambda path, tmp: sondrix.read_dataframe(path, progress=interrupt),
    lambda path, tmp: xr.open_dataset(path, engine="sondrix", progress=interrupt),
    lambda path, tmp: sondrix.convert(path, tmp / "t.nc", progress=interrupt),
    lambda path, tmp: sondrix.convert(path, tmp / "t.txt", progress=interrupt),
], ids=["dataframe", "dataset", "netcdf", "sheet"])
def test_ctrl_c_stops_a_long_run(large, tmp_path, reader):
    with pytest.raises(KeyboardInterrupt):
        reader(large, tmp_path)
    # A conversion that was stopped leaves no target.
    assert list(tmp_path.iterdir()) == []


def test_a_callback_that_fails_ends_the_read(large):
    def failing(levels, total):
        raise RuntimeError("enough")
    with pytest.raises(RuntimeError, match="enough"):
        sondrix.read_dataframe(large, progress=failing)


def test_the_interpreter_runs_while_the_engine_reads(tmp_path):
    """The reader blocks in the engine on a pipe that only this thread fills: with the lock
    held, neither could go on."""
    fifo = tmp_path / "pipe.dat"
    os.mkfifo(fifo)
    result = {}

    def read():
        try:
            result["frame"] = sondrix.read_dataframe(fifo)
        except BaseException as error:  # handed to the test's thread
            result["error"] = error

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    with open(fifo, "wb") as pipe:
        pipe.write(("\r\n".join([STATION31, *LEVELS31]) + "\r\n").encode())
    reader.join(timeout=120)
    assert not reader.is_alive()
    assert "error" not in result, result.get("error")
    assert list(result["frame"]["depth"]) == [12.5, 50.0]


def test_threads_read_sources_side_by_side(sources):
    """Two threads reading at once get what one gets alone."""
    names = ["gen511-3m", "gen31-3m"]
    alone = {name: sondrix.read_dataframe(sources[name]) for name in names}
    together = {}
    threads = [threading.Thread(target=lambda n=name: together.__setitem__(
        n, sondrix.read_dataframe(sources[n]))) for name in names]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for name in names:
        assert together[name].equals(alone[name])


def test_ctrl_c_stops_a_check(tmp_path):
    """The check is blocked on a pipe when the signal comes; it stops within its next stations."""
    fifo = tmp_path / "pipe.dat"
    os.mkfifo(fifo)
    empty_station = STATION31[:4] + "   0" + STATION31[8:]
    content = ("\r\n".join([empty_station] * 20000) + "\r\n").encode()

    fed = {}

    def feed():
        try:
            with open(fifo, "wb") as pipe:  # opens once the check has opened its end
                os.kill(os.getpid(), signal.SIGINT)
                pipe.write(content)
        except BrokenPipeError:
            fed["stopped early"] = True

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    with pytest.raises(KeyboardInterrupt):
        sondrix.check(fifo)
    feeder.join(timeout=120)
    assert not feeder.is_alive()
    # The check closed the pipe long before its end: a signal seen only on the way back into
    # Python would have let it read everything.
    assert fed.get("stopped early")
