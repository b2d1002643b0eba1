#!/usr/bin/python3
"""Reads the bench's window from the AT-SPI bus, as a screen reader does, and
checks what it is told (tree): the status bar that carries the work log's
announcements, of no size; short names with their descriptions; the tag
bars' values as their tags send them.

    accessible_tree.py tree PID
        checks what a reader is told: every control an operator sees, in the
        tree's order, with its role and name, nothing else, nothing showing
        outside the window; each list labelled by its label and named by its
        chosen entry, the port list described by the entry's device.
    accessible_tree.py listen PID
        listens as a screen reader does and prints, a line each, the lists'
        changes of name and the focus changes of the bench; "listening" first.
"""
import sys
import time

import pyatspi

WINDOW = "Qelvar-ORK7350语音合成芯片-PC端演示程序 V2.0"
HEX_FRAME = ("发送编码--（用户自已自由定义要发送的16进制编码）（可测试任意编码格式）"
             "（格式严格匹配，格式为：2位16进制数值+1个空格符）")

# (depth below the window, role, name) of every control, in the tree's order.
EXPECTED = [
    (1, "panel", "发送文本（GBK编码）"),
    (2, "text", "发送文本（GBK编码）"),
    (1, "panel", "系统设置"),
    (2, "radio button", "串口"),
    (2, "label", "端口号"),
    (2, "combo box", "COM1"),
    (2, "label", "波特率"),
    (2, "combo box", "波特率9600"),
    (1, "panel", "TTS属性"),
    (2, "label", "发音人"),
    (2, "combo box", "Lenavi"),
    (2, "label", "音量"),
    (2, "scroll bar", "音量"),
    (2, "label", "语调"),
    (2, "scroll bar", "语调"),
    (2, "label", "语速"),
    (2, "scroll bar", "语速"),
    (2, "push button", "控制标记恢复默认值[d]"),
] + [(1, "push button", caption)
     for caption in ("合成", "停止", "暂停", "恢复", "查询", "唤醒", "睡眠", "清空")] + [
    (1, "panel", "工作记录："),
    (2, "check box", '加"0x"显示'),
    (2, "check box", "回传解释"),
    (2, "text", "工作记录："),
    (1, "panel", "其它"),
] + [(2, "push button", caption)
     for caption in ("清空--工作记录", "载入--演示文本1", "载入--演示文本2", "载入----提示音")] + [
    (1, "panel", "发送编码"),
    (2, "text", "发送编码"),
    (2, "push button", "直接播放"),
    (2, "push button", "添加命令头播放(自动)"),
    (2, "push button", "清空发送区"),
    (2, "label", "编码选择："),
    (2, "combo box", "GBK"),
    (1, "status bar", ""),
]
# (role, name): description, where the name alone says too little.
DESCRIPTIONS = {("text", "发送编码"): HEX_FRAME, ("push button", "清空"): "清空发送文本"}
# The bars' values run 0-10 (音量 5, 语调 5, 语速 5 at start), as their tags.
BAR_VALUES = {"音量": (0, 5, 10), "语调": (0, 5, 10), "语速": (0, 5, 10)}


def bench_window(pid, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None:
                continue
            try:
                if app.get_process_id() != pid:
                    continue
                for window in app:
                    if window is not None and window.name == WINDOW and window.childCount:
                        return window
            except Exception:  # an application leaving the bus meanwhile
                pass
        time.sleep(0.2)
    sys.exit(f"FAIL: no window named {WINDOW!r} of process {pid} on the AT-SPI bus")


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def labelled_by(accessible):
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def lists(window):
    """The window's list boxes, each with the names of the labels it is labelled by."""
    found = []

    def walk(accessible):
        for child in accessible:
            if child is None:
                continue
            if child.getRoleName() == "combo box":
                found.append((child, labelled_by(child)))
            elif child.getState().contains(pyatspi.STATE_SHOWING):
                walk(child)

    walk(window)
    return found


# (label, chosen entry) of each list a reader hears after start-up.
EXPECTED_LISTS = [("端口号", "COM1"), ("波特率", "波特率9600"), ("发音人", "Lenavi"),
                  ("编码选择：", "GBK")]


def check_tree(pid):
    window = bench_window(pid, 30)
    failures = []
    if window.getRoleName() != "frame":
        failures.append(f"the window's role is {window.getRoleName()!r}, not 'frame'")
    window_box = extents(window)

    controls = []

    def walk(accessible, depth):
        for child in accessible:
            if child is None:
                continue
            role = child.getRoleName()
            showing = child.getState().contains(pyatspi.STATE_SHOWING)
            if showing and not inside(extents(child), window_box):
                failures.append(f"{role} {child.name!r} shows at {extents(child)}, "
                                f"outside the window at {window_box}")
            # The form's scroll area and its view are unnamed fillers a reader
            # passes over: their children count as the window's.
            if role in ("filler", "scroll pane") and not child.name:
                walk(child, depth)
                continue
            # Controls are the window's and its frames' children; a text box's
            # parts are checked for place only. A combo box's entries belong
            # to its list, a window of its own.
            if depth <= 2 and accessible.getRoleName() in ("frame", "panel", "filler", "scroll pane"):
                controls.append((depth, role, child.name))
            want = DESCRIPTIONS.get((role, child.name))
            if want is not None and child.description != want:
                failures.append(f"{role} {child.name!r} is described as {child.description!r}")
            if role == "scroll bar" and child.name in BAR_VALUES:
                value = child.queryValue()
                got = (value.minimumValue, value.currentValue, value.maximumValue)
                if got != BAR_VALUES[child.name]:
                    failures.append(f"bar {child.name!r}: minimum, value, maximum {got}, "
                                    f"not {BAR_VALUES[child.name]}")
            if role != "combo box":
                walk(child, depth + 1)

    walk(window, 1)
    if controls != EXPECTED:
        failures.append("the controls a reader hears differ (position: expected, heard):")
        for i in range(max(len(controls), len(EXPECTED))):
            want = EXPECTED[i] if i < len(EXPECTED) else None
            got = controls[i] if i < len(controls) else None
            if want != got:
                failures.append(f"  {i}: {want}, {got}")
    heard = [(labels[0] if len(labels) == 1 else labels, combo.name) for combo, labels in lists(window)]
    if heard != EXPECTED_LISTS:
        failures.append(f"the lists are heard as {heard}, not {EXPECTED_LISTS}")
    port = lists(window)[0][0] if lists(window) else None
    if port is not None and not port.description.startswith("/dev/pts/"):
        failures.append(f"COM1 is described as {port.description!r}, not by its device")
    if failures:
        print("FAIL:", *failures, sep="\n", file=sys.stderr)
        sys.exit(1)
    print(f"{len(controls)} controls named as expected, all inside the window; "
          f"the lists heard as {heard}")


def listen(pid):
    def heard(event):
        try:
            if event.host_application.get_process_id() != pid:
                return
            role = event.source.getRoleName()
            if event.type.startswith("object:property-change:accessible-name") and role == "combo box":
                print(f"name {event.source.name}", flush=True)
            elif event.type.startswith("object:state-changed:focused") and event.detail1:
                print(f"focus {role} {event.source.name}", flush=True)
        except Exception:  # a source gone meanwhile
            pass

    # What Orca listens for; Qt's bridge sends a list's change of entry (as
    # a change of name) only to a reader that listens for changes of value.
    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name",
                                           "object:value-changed", "object:selection-changed",
                                           "object:state-changed:focused")
    print("listening", flush=True)
    pyatspi.Registry.start()


mode, pid = sys.argv[1], int(sys.argv[2])
if mode == "tree":
    check_tree(pid)
elif mode == "listen":
    listen(pid)
else:
    sys.exit(f"unknown mode {mode}")
