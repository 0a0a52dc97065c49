#!/usr/bin/env bash
# UPS-MIB of a full bus through snmpd while orvand polls it: upssim answers
# as units 1 to 252 (Modbus, 9600 baud with the wire time of a real line),
# orvand polls them at the pace of the bus and serves them as an AgentX
# subagent of an snmpd of its own (the README's snmpd.conf on loopback
# ports). Once every unit is online it counts the requests on the bus for
# SECONDS without any SNMP traffic, then for SECONDS while snmpbulkwalk
# walks the contexts ups1 to ups252 one after the other (PAUSE_MS between
# walks; 0 walks back to back), and prints the time per walk and the bus's
# pace in both phases.
#
#   bench/snmpwalk/run-snmpwalk.sh BUILD_DIR [SECONDS [PAUSE_MS]]
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-150}"
pause_ms="${3:-0}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
now_ms() { date +%s%3N; }
lines() { wc -l <"$work/sim.log"; }

snmp_port="$(free_port)"
v3=(-v3 -l authPriv -u nms -a SHA -A change-this-auth-pass -x AES -X change-this-priv-pass)
snmp_opts=(-On -M /nonexistent -m "" -t 5 -r 1)

"$build/tools/upssim/upssim" --units 1-252 --steady --verbose >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
pty="$(head -n 1 "$work/sim.out")"

mkdir -p "$work/orvand/Record"
python3 - "$work/orvand/Record/TreeNode.dat" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for addr in range(1, 253):
        name = ("UPS-%03d" % addr).encode()
        f.write(bytes([addr & 0xFF, addr]) + name + b"\r" * (40 - len(name)))
PY
cat >"$work/orvand/UserParaIni.ini" <<INI
[CommPort]
ComName=$pty
Protocol=2
ReadIntervalTimeout=30
[CommMast]
PollMode=1
[Snmp]
Enabled=1
AgentXSocket=$work/agentx
INI

sed -e "s|^agentAddress udp:161|agentAddress udp:127.0.0.1:$snmp_port|" \
    -e "s|^agentXSocket /var/agentx/master|agentXSocket $work/agentx|" \
    -e "s|^agentXPerms 0660 0755 Debian-snmp orvan|agentXPerms 0600 0700|" \
    -e "s|nms.example.net:162|127.0.0.1:9|" \
    "$root/packaging/snmp/snmpd.conf" >"$work/snmpd.conf"
SNMP_PERSISTENT_DIR="$work/snmp-state" /usr/sbin/snmpd -f -C -c "$work/snmpd.conf" -Lf "$work/snmpd.log" \
  -M /nonexistent -m "" -p "$work/snmpd.pid" &
pids+=($!)
export SNMP_PERSISTENT_DIR="$work/snmp-state"
for _ in $(seq 100); do [ -S "$work/agentx" ] && break; sleep 0.1; done

start_ms="$(now_ms)"
"$build/src/orvand" --dir "$work/orvand" 2>"$work/orvand.log" &
pids+=($!)
for _ in $(seq 100); do grep -q 'SNMP: connected' "$work/orvand.log" && break; sleep 0.1; done
echo "orvand: $(grep 'SNMP: connected' "$work/orvand.log" | sed 's/^[0-9-]* [0-9:]* //')"

# Every unit online: its output source is normal (3).
online() {
  snmpget "${v3[@]}" "${snmp_opts[@]}" -n "ups$1" "127.0.0.1:$snmp_port" .1.3.6.1.2.1.33.1.4.1.0 2>/dev/null |
    grep -q 'INTEGER: 3$'
}
for addr in 1 126 252; do
  until online "$addr"; do
    sleep 2
    if [ $(($(now_ms) - start_ms)) -gt 600000 ]; then echo "unit $addr did not come online" >&2; exit 1; fi
  done
done
echo "every unit online after $(( ($(now_ms) - start_ms) / 1000 )) s"

# Phase 1: the bus alone.
r0="$(lines)"; t0="$(now_ms)"
sleep "$seconds"
r1="$(lines)"; t1="$(now_ms)"

# Phase 2: walks of ups1..ups252, round after round, for as long.
walks="$work/walks.txt"
: >"$walks"
end=$(( $(now_ms) + seconds * 1000 ))
addr=1
while [ "$(now_ms)" -lt "$end" ]; do
  w0="$(now_ms)"
  objects="$(snmpbulkwalk "${v3[@]}" "${snmp_opts[@]}" -n "ups$addr" "127.0.0.1:$snmp_port" .1.3.6.1.2.1.33 | grep -c ' = ' || true)"
  echo "$(( $(now_ms) - w0 )) $objects $addr" >>"$walks"
  addr=$(( addr % 252 + 1 ))
  if [ "$pause_ms" -gt 0 ]; then sleep "$(printf '%d.%03d' $((pause_ms / 1000)) $((pause_ms % 1000)))"; fi
done
r2="$(lines)"; t2="$(now_ms)"

python3 - "$walks" "$work/sim.log" "$r0" "$t0" "$r1" "$t1" "$r2" "$t2" <<'PY'
import statistics, sys
walks = [tuple(map(int, line.split())) for line in open(sys.argv[1]) if line.strip()]
log = open(sys.argv[2], errors="replace").read().splitlines()
r0, t0, r1, t1, r2, t2 = map(int, sys.argv[3:])
ms = sorted(w[0] for w in walks)
objects = [w[1] for w in walks]
p99 = ms[min(len(ms) - 1, int(len(ms) * 0.99))]
print(f"walks: {len(ms)} (contexts ups1..ups{max(w[2] for w in walks)}), objects per walk {min(objects)} to {max(objects)}")
print(f"time per walk (snmpbulkwalk, SNMPv3 authPriv, process start included): "
      f"median {statistics.median(ms):.0f} ms, mean {statistics.mean(ms):.0f} ms, p99 {p99} ms, worst {ms[-1]} ms")
print(f"all 252 contexts one after the other: {statistics.mean(ms) * 252 / 1000:.1f} s")

def seconds(line):
    h, m, s = line.split()[0].split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)

def phase(first, last, wall_ms, what):
    part = log[first:last]
    requests = [l for l in part if " RX " in l]
    # A round starts with unit 1's first request (input registers from 30001).
    starts = [seconds(l) for l in requests if " RX 01 04 75 30 " in l]
    rounds = [b - a for a, b in zip(starts, starts[1:])]
    shown = ", ".join(f"{r:.2f}" for r in rounds) or "none complete"
    print(f"{what}: {len(requests)} requests in {wall_ms / 1000:.1f} s ({len(requests) / (wall_ms / 1000):.2f}/s); "
          f"rounds of 252 units: {shown} s")
    return len(requests) / (wall_ms / 1000)

idle = phase(r0, r1, t1 - t0, "bus without SNMP")
busy = phase(r1, r2, t2 - t1, "bus while walking")
print(f"requests per second while walking / without: {busy / idle:.3f}")
PY
