#!/usr/bin/python3
"""Inside the installed system: the installed app, started from its desktop entry's command in
a headless X server (Xvfb), signs in as a user would and shows the today screen.

The app is driven and read through the accessibility bus (AT-SPI), the way a screen reader
sees it: the e-mail and password typed into the sign-in screen's fields, "Sign in" pressed,
then the today tab with the office the server sent. Runs inside a D-Bus session with a Secret
Service (the app keeps its session there). Usage: signin.py EMAIL PASSWORD OFFICE
"""

import os
import shlex
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

LIMIT = 60.0
DESKTOP_ENTRY = "/usr/share/applications/io.vantrel.orvane.desktop"


def fail(text):
    print(f"signin: {text}", flush=True)
    sys.exit(1)


def entry_command():
    """What a launcher runs: the Exec line of the installed desktop entry."""
    with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith("Exec="):
                return [part for part in shlex.split(line[5:].strip()) if not part.startswith("%")]
    fail(f"{DESKTOP_ENTRY} has no Exec line")


def start_x():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().decode().strip()
    if not number:
        fail("Xvfb did not start")
    return server, ":" + number


def children(node):
    try:
        return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]
    except Exception:
        return []


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def name_of(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def role_of(node):
    try:
        return node.getRole()
    except Exception:
        return None


def showing(node):
    try:
        state = node.getState()
        return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def wait(what, look):
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        found = look()
        if found:
            return found
        time.sleep(0.2)
    fail(f"{what} within {LIMIT:.0f} s")


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    Atspi.Accessible.clear_cache(desktop)
    for app in children(desktop):
        if name_of(app) == "Orvane":
            Atspi.Accessible.set_cache_mask(app, Atspi.Cache.NONE)
            return app
    return None


def on_screen(root, roles, name=None):
    return [n for n in walk(root)
            if role_of(n) in roles and (name is None or name_of(n) == name) and showing(n)]


def main():
    email, password, office = sys.argv[1:4]
    x_server, display = start_x()
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    app = subprocess.Popen(entry_command(), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    try:
        root = wait("the app on the accessibility bus", find_app)
        text_roles = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
        field = wait("the sign-in screen's e-mail field", lambda: on_screen(root, text_roles, "Email"))[0]
        secret = wait("the password field", lambda: on_screen(root, (pyatspi.ROLE_PASSWORD_TEXT,)))[0]
        field.queryEditableText().setTextContents(email)
        secret.queryEditableText().setTextContents(password)
        button = wait("an enabled 'Sign in' button",
                      lambda: [b for b in on_screen(root, (pyatspi.ROLE_PUSH_BUTTON,), "Sign in")
                               if b.getState().contains(pyatspi.STATE_SENSITIVE)])[0]
        action = button.queryAction()
        action.doAction(next(i for i in range(action.nActions) if action.getName(i) == "Press"))
        print("signin: signing in", flush=True)
        wait("the today tab", lambda: on_screen(root, (pyatspi.ROLE_PAGE_TAB,), "Attendance"))
        wait(f"the office {office!r} on the today screen",
             lambda: [n for n in walk(root) if name_of(n) == office and showing(n)])
        buttons = wait("the punch button",
                       lambda: [b for b in on_screen(root, (pyatspi.ROLE_PUSH_BUTTON,))
                                if name_of(b) in ("Check In", "Check Out")])
        print(f"signin: the today screen shows {office!r} and {name_of(buttons[0])!r}", flush=True)
    finally:
        app.terminate()
        try:
            app.wait(20)
        except subprocess.TimeoutExpired:
            app.kill()
        bus.terminate()
        x_server.terminate()


if __name__ == "__main__":
    main()
