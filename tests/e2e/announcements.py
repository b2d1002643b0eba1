#!/usr/bin/python3
"""Listens on the AT-SPI bus, as a screen reader does, to what the bench
announces while the operator works by keys: the frame sent and its answer, a
flood of 1,000 answers summed up at a screen reader's pace, a lost port and a
frame that did not go out. The test plays the board on a pseudo-terminal.

    announcements.py BENCH OUT_DIR
"""
import os
import select
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

WINDOW = "Qelvar-ORK7350语音合成芯片-PC端演示程序 V2.0"

heard = []  # (monotonic time, text) of every notification shown
failures = []


def on_showing(event):
    try:
        if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            # Read afresh, as a screen reader does: the client caches names.
            event.source.clear_cache()
            heard.append((time.monotonic(), event.source.name))
    except Exception:  # the bench leaving the bus meanwhile
        pass


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def heard_since(start):
    return [text for at, text in heard if at >= start]


def expect_heard(start, parts, what, limit=10):
    def all_there():
        said = "\n".join(heard_since(start))
        return all(part in said for part in parts)

    if not wait_for(all_there, limit):
        failures.append(f"{what}: expected {parts} to be heard, heard {heard_since(start)}")
        return False
    print(f"{what}: heard {heard_since(start)}")
    return True


def read_frame(master, limit=5):
    data = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            data += os.read(master, 65536)
            if len(data) >= 4 and len(data) >= 3 + (data[1] << 8 | data[2]):
                return data
    return data


def press(window_id, keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], timeout=10, check=True)
    subprocess.run(["xdotool", "key", keys], timeout=10, check=True)


def scenario(master, window_id):
    # 合成 by Ctrl+Return: its kind and length, then its answer.
    start = time.monotonic()
    press(window_id, "ctrl+Return")
    frame = read_frame(master)
    if not frame.startswith(b"\xFD") or len(frame) < 4 or frame[3] != 0x01:
        failures.append(f"合成 sent {frame.hex(' ')}")
        return
    os.write(master, b"\x41")
    if not expect_heard(start, [f"合成帧，{len(frame)} 字节", "返回：41  接收成功"], "合成"):
        return
    if any("FD 00" in text for text in heard_since(start)):
        failures.append(f"a frame's bytes were announced: {heard_since(start)}")

    # A flood: 1,000 answers, one each 2 ms.
    time.sleep(1.5)
    flood_start = time.monotonic()
    for _ in range(1000):
        os.write(master, b"\x4F")
        time.sleep(0.002)
    flood_end = time.monotonic()
    time.sleep(8)
    flood = [(at, text) for at, text in heard if at >= flood_start]
    print(f"flood of 1000 answers in {flood_end - flood_start:.1f} s: {len(flood)} announcements")
    for at, text in flood:
        print(f"  +{at - flood_start:5.2f} s {text}")
    if not flood:
        failures.append("the flood was not announced at all")
    else:
        span = max(flood[-1][0] - flood_start, 1.0)
        if len(flood) / span > 3:
            failures.append(f"{len(flood)} announcements in {span:.1f} s")
        gaps = [b[0] - a[0] for a, b in zip(flood, flood[1:])]
        if gaps and min(gaps) < 0.45:
            failures.append(f"announcements {min(gaps):.2f} s apart")
        if flood[-1][0] - flood_end > 6:
            failures.append(f"the flood was still announced {flood[-1][0] - flood_end:.1f} s after it")
        if not any("又有 " in text for _, text in flood):
            failures.append("the flood was not summed up")

    # The board gone: the lost port, then a frame that did not go out.
    start = time.monotonic()
    os.close(master)
    if not expect_heard(start, ["串口连接已断开"], "the board gone"):
        return
    start = time.monotonic()
    press(window_id, "ctrl+Return")
    expect_heard(start, ["合成帧，", "数据帧没有发出"], "合成 with no board")


def bench_window(pid, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    for window in app:
                        if window is not None and window.name == WINDOW and window.childCount:
                            return window
            except Exception:
                pass
        time.sleep(0.2)
    return None


def main():
    bench_path, out_dir = sys.argv[1], sys.argv[2]
    master, slave = os.openpty()
    env = dict(os.environ, ORK7350_COM1=os.ttyname(slave), QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    with open(os.path.join(out_dir, "bench.stderr"), "w") as errors:
        bench = subprocess.Popen([bench_path], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    try:
        if bench_window(bench.pid, 30) is None:
            sys.exit(f"FAIL: no window {WINDOW!r} of process {bench.pid} on the AT-SPI bus")
        window_id = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(bench.pid), "--name",
             "^Qelvar-ORK7350"], capture_output=True, text=True, timeout=30,
            check=True).stdout.split()[0]
        pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")

        def run():
            try:
                scenario(master, window_id)
            except Exception as error:
                failures.append(f"the scenario failed: {error!r}")
            GLib.idle_add(pyatspi.Registry.stop)

        threading.Thread(target=run, daemon=True).start()
        pyatspi.Registry.start()
    finally:
        bench.terminate()
        try:
            bench.wait(10)
        except subprocess.TimeoutExpired:
            bench.kill()
        os.close(slave)
    if failures:
        print("FAIL:", *failures, sep="\n", file=sys.stderr)
        sys.exit(1)
    print("announced as expected")


main()
