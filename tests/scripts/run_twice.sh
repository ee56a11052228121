#!/usr/bin/env bash
# scripts/run while another scripts/run is running: the second hands its
# arguments to the running client's Start and ends, without copying over the
# running program. Played in a copy of the tree whose build, stand-ins and
# client are stand-ins themselves: Start is a copy of sleep(1), so it is a
# program being executed, as the real one is.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/bin" "$work/build/client" "$work/build/standins/siblings/Tutora" \
  "$work/build/standins/siblings/ime"
cp "$source_dir/scripts/run" "$work/scripts/run"
cp "$source_dir/CMakeLists.txt" "$work/CMakeLists.txt"  # the version scripts/run writes
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
printf '#!/bin/sh\necho "listening on http://127.0.0.1:1/"\nexec sleep 60\n' >"$work/build/standins/kestrin-webapi"
printf '#!/bin/sh\nexec sleep 60\n' >"$work/build/standins/kestrin-sibling"
chmod +x "$work/scripts/setup" "$work/bin/cmake" "$work/build/standins/kestrin-webapi" \
  "$work/build/standins/kestrin-sibling"
cp "$(type -P sleep)" "$work/build/client/Start"
for f in Renovex.exe KestrinSwiftvert.exe Tutora/Tutora.exe ime/Lateron.exe; do
  cp "$(type -P true)" "$work/build/standins/siblings/$f"
done
export PATH="$work/bin:$PATH" DISPLAY=:0

"$work/scripts/run" 30 >"$work/first.out" 2>&1 &
first=$!
for _ in $(seq 100); do
  pgrep -P "$first" -f "^build/run/Start 30$" >/dev/null 2>&1 && break
  sleep 0.1
done
pgrep -P "$first" -f "^build/run/Start 30$" >/dev/null || { echo "first run did not start Start"; cat "$work/first.out"; exit 1; }

# Start 0 (sleep 0) is the hand-over: it ends at once.
if ! "$work/scripts/run" 0 >"$work/second.out" 2>&1; then
  echo "second scripts/run failed:"; cat "$work/second.out"; exit 1
fi
grep -q "handing over" "$work/second.out" || { echo "no hand-over:"; cat "$work/second.out"; exit 1; }
kill -0 "$first" || { echo "the first run ended"; exit 1; }

# What this run writes is the user's only.
for f in cfg.dat webapi.log; do
  mode=$(stat -c %a "$work/build/run/$f")
  [ "$mode" = 600 ] || { echo "$f has mode $mode"; exit 1; }
done
echo ok
