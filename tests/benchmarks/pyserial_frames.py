#!/usr/bin/python3
"""The peer of ork7350ctl's many-frames figure: a pyserial script that sends
COUNT stop frames (FD 00 01 02) on one open port, each once the chip's 41 for
the one before has come, and prints the seconds it took (after opening)."""
import sys
import time

import serial

port, count = sys.argv[1], int(sys.argv[2])
line = serial.Serial(port, 9600, timeout=5)
line.reset_input_buffer()
start = time.monotonic()
for _ in range(count):
    line.write(b"\xfd\x00\x01\x02")
    while True:
        answer = line.read(1)
        if not answer:
            sys.exit("no answer within 5 s")
        if answer == b"\x41":
            break
print(f"{time.monotonic() - start:.6f}")
