"""The window as a screen reader finds it over AT-SPI: what each part is
called, where the keyboard focus goes after an action taken by keyboard,
and that polls which bring nothing new tell the reader nothing.

Run inside tests/support/atspi-session with the window program as argument;
the stand-in connector is served here."""
import http.server
import subprocess
import sys
import threading
import time

import pyatspi
from gi.repository import GLib

TITLE = "Zorva 随行连接器"


class Connector:
    """What the stand-in answers: a status that actions change."""

    def __init__(self):
        self.status = "idle"
        self.actions = []

    def document(self):
        online = self.status == "online"
        side = 21
        modules = "".join("1" if (i * 7 + i // side) % 3 == 0 else "0" for i in range(side * side))
        expiry = str(int(time.time() * 1000) + 600_000)
        lines = ["zorva-connector-desktop/2", self.status, "书房的电脑", "ready", "Zorva 3.2", "", "4",
                 "code" if online else "", expiry if online else "", "428913" if online else "",
                 str(side) if online else "", modules if online else "", "", "", "marrowfin"]
        return ("\n".join(lines) + "\n").encode()


connector = Connector()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.answer(connector.document())

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        connector.actions.append(self.path)
        if self.path.endswith("/start"):
            connector.status = "online"
        elif self.path.endswith("/stop"):
            connector.status = "idle"
        self.answer(b"{}")

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def spin(seconds, until=lambda: False):
    """Runs the event loop that delivers AT-SPI events for up to seconds."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end and not until():
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)
    return until()


def find(root, role, name=None):
    return pyatspi.findDescendant(
        root, lambda node: node.getRole() == role and (name is None or node.name == name), True)


def focused(node):
    return node is not None and node.getState().contains(pyatspi.STATE_FOCUSED)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    window_program = subprocess.Popen([sys.argv[1], str(server.server_address[1])])
    try:
        frame = None

        def frame_found():
            nonlocal frame
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                for child in app or []:
                    if child is not None and child.name == TITLE:
                        frame = child
            return frame is not None

        if not spin(30, frame_found):
            check(False, "no window named %s on the accessibility bus" % TITLE)
            return
        check(frame.getRole() == pyatspi.ROLE_FRAME, "the window is a frame, not %s" % frame.getRoleName())
        spin(10, lambda: find(frame, pyatspi.ROLE_STATUS_BAR, "未连接") is not None)

        box = find(frame, pyatspi.ROLE_COMBO_BOX)
        check(box is not None and box.name == "连接服务", "the combo box is named 连接服务, not %r" % (box and box.name))
        labels = [target.name for relation in box.getRelationSet()
                  if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
        check(labels == ["连接服务"], "the combo box is labelled by 连接服务, not %r" % labels)
        field = find(frame, pyatspi.ROLE_TEXT)
        check(field is not None and field.name == "电脑名称", "the name field is named 电脑名称")
        badge = find(frame, pyatspi.ROLE_STATUS_BAR, "未连接")
        check(badge is not None, "the badge is a status reading 未连接, without its bullet")
        check(pyatspi.findDescendant(frame, lambda node: "●" in (node.name or "")) is None, "no name holds the bullet")

        # Several polls of an unchanged document: not one text change. The
        # same listener hears the status change once connected.
        changes = []
        kinds = ("object:text-changed", "object:property-change:accessible-name")
        listener = lambda event: changes.append((str(event.type), event.source and event.source.name))
        pyatspi.Registry.registerEventListener(listener, *kinds)
        spin(7)
        check(changes == [], "unchanged polls told the reader %r" % changes)

        def button(name):
            return find(frame, pyatspi.ROLE_PUSH_BUTTON, name)

        def press_space_on(name, then):
            control = button(name)
            control.queryComponent().grabFocus()
            if not spin(5, lambda: focused(control)):
                check(False, "%s took no focus" % name)
                return
            subprocess.run(["xdotool", "key", "space"], check=True)
            check(spin(10, lambda: focused(button(then))),
                  "after Space on %s the focus is on %s" % (name, then))

        # The window takes the keyboard as a window manager would give it.
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Zorva", "windowfocus", "--sync"], check=True)
        press_space_on("开始连接", "停止远程连接")
        check(spin(5, lambda: any(name == "已连接" for _, name in changes)),
              "the status change reached the reader: %r" % changes)
        pyatspi.Registry.deregisterEventListener(listener, *kinds)
        qr = find(frame, pyatspi.ROLE_IMAGE, "手机连接这台电脑的二维码")
        check(qr is not None and "428913" in qr.description, "the QR code is described with its code")
        subprocess.run(["import", "-window", "root", "atspi-window.png"], check=False)
        press_space_on("生成新二维码", "生成新二维码")
        press_space_on("停止远程连接", "开始连接")
        check(connector.actions == ["/api/connector/start", "/api/connector/pairing/reset", "/api/connector/stop"],
              "the actions were %r" % connector.actions)
    finally:
        window_program.terminate()
        window_program.wait(10)
        server.shutdown()


main()
sys.exit(1 if failures else 0)
