#!/usr/bin/python3
"""pymodbus's TCP client against the monitor's Modbus TCP gateway.

usage:
  modbus_gateway_client.py read PORT CLIENTS UNIT:FUNCTION:REGISTER:COUNT...
      CLIENTS connections at once, each reading every item in turn; one line
      per client and item: "CLIENT UNIT FUNCTION REGISTER: V1 V2 ..." or
      "CLIENT UNIT FUNCTION REGISTER: exception CODE".
  modbus_gateway_client.py write PORT UNIT
      the four write functions (5, 6, 15, 16) to UNIT; one line each:
      "FUNCTION: exception CODE" or "FUNCTION: accepted".
  modbus_gateway_client.py bms PORT CLIENTS FIRST-LAST SECONDS
      a building management system: CLIENTS connections, each reading the
      three input blocks of every unit FIRST to LAST once a second, for
      SECONDS; prints "requests N exceptions N failures N seconds S".
REGISTER is the 5-digit register number (30001 goes out as address 30000).
"""
import sys
import threading
import time

from pymodbus.client import ModbusTcpClient

BLOCKS = [(30001, 14), (30021, 18), (30081, 11)]


def client(port):
    c = ModbusTcpClient("127.0.0.1", port=port, timeout=5)
    if not c.connect():
        raise SystemExit("cannot connect to 127.0.0.1:%d" % port)
    return c


def read(c, unit, function, register, count):
    call = c.read_input_registers if function == 4 else c.read_holding_registers
    reply = call(register - 1, count, slave=unit)
    if reply.isError():
        return "exception %d" % getattr(reply, "exception_code", -1)
    return " ".join(str(v) for v in reply.registers)


def do_read(port, clients, items):
    lines = {}

    def run(index):
        c = client(port)
        out = []
        for unit, function, register, count in items:
            out.append("%d %d %d %d: %s" % (index, unit, function, register,
                                             read(c, unit, function, register, count)))
        c.close()
        lines[index] = out

    threads = [threading.Thread(target=run, args=(i,)) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(clients):
        print("\n".join(lines.get(i, ["%d: no answer" % i])))


def do_write(port, unit):
    c = client(port)
    calls = [(5, lambda: c.write_coil(0, True, slave=unit)),
             (6, lambda: c.write_register(40022, 10, slave=unit)),
             (15, lambda: c.write_coils(0, [True, False], slave=unit)),
             (16, lambda: c.write_registers(40022, [10, 11], slave=unit))]
    for function, call in calls:
        reply = call()
        print("%d: %s" % (function, "exception %d" % reply.exception_code if reply.isError() else "accepted"))
    c.close()


def do_bms(port, clients, first, last, seconds):
    totals = {"requests": 0, "exceptions": 0, "failures": 0}
    lock = threading.Lock()
    stop = time.monotonic() + seconds

    def run():
        c = client(port)
        requests = exceptions = failures = 0
        next_round = time.monotonic()
        while time.monotonic() < stop:
            for unit in range(first, last + 1):
                for register, count in BLOCKS:
                    try:
                        reply = c.read_input_registers(register - 1, count, slave=unit)
                        requests += 1
                        if reply.isError():
                            exceptions += 1
                    except Exception:
                        failures += 1
            next_round += 1.0
            time.sleep(max(0.0, next_round - time.monotonic()))
        c.close()
        with lock:
            totals["requests"] += requests
            totals["exceptions"] += exceptions
            totals["failures"] += failures

    threads = [threading.Thread(target=run) for _ in range(clients)]
    begun = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("requests %d exceptions %d failures %d seconds %.2f"
          % (totals["requests"], totals["exceptions"], totals["failures"], time.monotonic() - begun), flush=True)


if __name__ == "__main__":
    mode, port = sys.argv[1], int(sys.argv[2])
    if mode == "read":
        do_read(port, int(sys.argv[3]), [tuple(int(x) for x in item.split(":")) for item in sys.argv[4:]])
    elif mode == "write":
        do_write(port, int(sys.argv[3]))
    elif mode == "bms":
        first, last = (int(x) for x in sys.argv[4].split("-"))
        do_bms(port, int(sys.argv[3]), first, last, float(sys.argv[5]))
    else:
        raise SystemExit(__doc__)
