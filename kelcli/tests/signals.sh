#!/usr/bin/env bash
# Ctrl+C during a re-run: the run ends with 66 (Proceso interrumpido), the scene that was
# there stays whole, and no temporary output survives; a second signal ends at once.
set -u
k=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "signals: $*" >&2; exit 1; }

"$k" demostracion "$work/d" --size 128 --quiet || fail "first demo"
state() { (cd "$work/d" && ls -A | sort && md5sum -- * | sort); }
before=$(state)

interrupt() {  # interrupt SIGNALS...: a large re-run, signalled once it is under way
  "$k" demostracion "$work/d" --size 3072 --quiet &
  local pid=$!
  sleep 1.5
  for s in "$@"; do kill -"$s" "$pid"; sleep 0.05; done
  wait "$pid"
}

interrupt INT
rc=$?
[ "$rc" -eq 66 ] || fail "SIGINT gave $rc, not 66"
[ "$(state)" = "$before" ] || fail "SIGINT changed the scene"

interrupt TERM TERM
rc=$?
[ "$rc" -eq 143 ] || fail "SIGTERM twice gave $rc, not 143 (ended by the signal)"
[ "$(state)" = "$before" ] || { diff <(echo "$before") <(state) >&2; fail "SIGTERM changed the scene or left a temporary"; }
echo "signals: ok"
