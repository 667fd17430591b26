#!/usr/bin/env bash
# Runs a command with a sound server to play to, so that the sound tests run instead of skipping.
#
#   tools/with-test-audio.sh CMD [ARG]...
#
# When no PulseAudio server is reachable, starts a private one with a null sink (in a fresh
# XDG_RUNTIME_DIR, so no user session is touched), runs CMD, and stops that server again; a
# server that was already running is used and left alone. Exports for the tests:
#   SONDRIX_AUDIO_MONITOR  the monitor source of the default sink, to record what was played
#   SONDRIX_REQUIRE_AUDIO  1: a sound test fails rather than skips when it finds no output
# Exits with CMD's status. Needs Debian's pulseaudio and pulseaudio-utils.
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 CMD [ARG]..." >&2
  exit 64
fi

for tool in pulseaudio pactl parec; do
  if ! command -v "$tool" >/dev/null; then
    # Still run the tests: the sound tests say that they skip, and why.
    echo "$0: $tool is missing (apt-get install pulseaudio pulseaudio-utils); running without sound" >&2
    exec "$@"
  fi
done

started_dir=""
stop_server() {
  [[ -n $started_dir ]] || return 0
  XDG_RUNTIME_DIR=$started_dir pulseaudio --kill 2>/dev/null || true
  # The daemon removes its socket as it ends; wait for that, bounded, before the folder goes.
  for _ in $(seq 50); do
    [[ -e $started_dir/pulse/native ]] || break
    sleep 0.1
  done
  rm -rf "$started_dir"
}
trap stop_server EXIT

if ! pactl info >/dev/null 2>&1; then
  started_dir=$(mktemp -d /tmp/sondrix-audio.XXXXXX)
  chmod 700 "$started_dir"
  export XDG_RUNTIME_DIR=$started_dir
  unset PULSE_SERVER
  # -n: no default configuration, only the two modules named; root is allowed a per-user daemon.
  HOME=${HOME:-$started_dir} pulseaudio --daemonize=yes --exit-idle-time=-1 -n --log-target=stderr --log-level=error \
    --load=module-null-sink --load=module-native-protocol-unix
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! pactl info >/dev/null 2>&1; then
    echo "$0: the private sound server did not come up" >&2
    exit 69
  fi
fi

sink=$(pactl get-default-sink)
export SONDRIX_AUDIO_MONITOR=$sink.monitor
export SONDRIX_REQUIRE_AUDIO=1

status=0
"$@" || status=$?
exit "$status"
