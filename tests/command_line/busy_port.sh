#!/usr/bin/env bash
# Starts one live panel on a free port, then a second on the same port: the
# second must exit with status 2 and say
#   cannot listen on 127.0.0.1:PORT: Address already in use; --serve 0 picks a free port
#   bash busy_port.sh PATH/drennomar-panel
set -euo pipefail
panel=$1
work=$(mktemp -d)
first=""
cleanup() {
  if [[ -n ${first} ]]; then
    kill "${first}" 2>/dev/null || true
    wait "${first}" 2>/dev/null || true
  fi
  rm -rf "${work}"
}
trap cleanup EXIT
fail() {
  echo "busy_port: $*" >&2
  exit 1
}

"${panel}" --serve 0 >"${work}/first.out" 2>"${work}/first.err" &
first=$!
port=""
for _ in $(seq 200); do
  port=$(sed -n 's|^serving the panel at http://127\.0\.0\.1:\([0-9]*\)/$|\1|p' "${work}/first.out")
  [[ -n ${port} ]] && break
  kill -0 "${first}" 2>/dev/null || fail "the first server ended: $(cat "${work}/first.err")"
  sleep 0.05
done
[[ -n ${port} ]] || fail "the first server printed no address in 10 s"

status=0
timeout 20 "${panel}" --serve "${port}" >"${work}/second.out" 2>"${work}/second.err" || status=$?
expected="cannot listen on 127.0.0.1:${port}: Address already in use; --serve 0 picks a free port"
[[ ${status} -eq 2 ]] || fail "the second server exited with ${status}, expected 2: $(cat "${work}/second.err")"
grep -qF -- "${expected}" "${work}/second.err" ||
  fail "standard error lacks '${expected}'; got: $(cat "${work}/second.err")"
echo "busy_port: ${expected}"
