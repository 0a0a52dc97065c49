#!/usr/bin/env bash
# The service units as systemd reads them: orvand.service and an instance of
# the template orvand@.service verify, run orvand on the instance's own
# directory, and are exposed no more than each other.
#   verify-units.sh UNIT_DIR ORVAND
set -euo pipefail
unit_dir="$1"
orvand="$2"
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing: scripts/deps.sh installs systemd"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The units name the installed program; here the one just built stands in.
for unit in orvand.service orvand@.service; do
  sed -E "s|^ExecStart=[^ ]+|ExecStart=$orvand|" "$unit_dir/$unit" > "$work/$unit"
done

systemd-analyze verify --man=no "$work/orvand.service" "$work/orvand@hall-b.service"

fail() { echo "FAIL: $*"; exit 1; }
grep -qx "ExecStart=$orvand --dir /var/lib/orvan/%i" "$work/orvand@.service" || fail "instance directory"
grep -qx "StateDirectory=orvan/%i" "$work/orvand@.service" || fail "instance state directory"
grep -qx "ExecStart=$orvand --dir /var/lib/orvan" "$work/orvand.service" || fail "service directory"

# The same restrictions: every line but the name, the directory and the
# state directory is the same.
differing="$(diff <(grep -v -E '^(Description|ExecStart|StateDirectory)=' "$work/orvand.service") \
                  <(grep -v -E '^(Description|ExecStart|StateDirectory)=' "$work/orvand@.service") || true)"
[ -z "$differing" ] || fail "the units differ beyond name and directory: $differing"
exposure() { systemd-analyze security --offline=yes "$1" 2>/dev/null | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p'; }
single="$(exposure "$work/orvand.service")"
instance="$(exposure "$work/orvand@hall-b.service")"
echo "exposure: orvand.service $single, orvand@hall-b.service $instance"
[ -n "$single" ] && [ "$single" = "$instance" ] || fail "exposure differs"
echo "units verified"
