"""Presses the first play button of the player's window through AT-SPI, as a screen reader's user
would, after checking that the program shows a screen reader one top-level object: its main
window, a frame named by its caption.

Usage: atspi_press.py PID   (the player's process id)
"""

import sys
import time

import pyatspi

PID = int(sys.argv[1])
CAPTION = "Анекдоты Tulv v0.2"


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        for app in desktop:
            if app is not None and app.get_process_id() == PID:
                return app
        time.sleep(0.1)
    fail("the player does not show up on the accessibility bus")


app = find_application()
tops = [(child.getRoleName(), child.name) for child in app]
print(f"top-level objects: {tops}", flush=True)
if tops != [("frame", CAPTION)]:
    fail(f"expected one top-level object, the frame \"{CAPTION}\"")

button = pyatspi.findDescendant(
    app[0], lambda o: o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name.startswith("Слушать:"))
if button is None:
    fail("no play button in the window")
action = button.queryAction()
names = [action.getName(i) for i in range(action.nActions)]
print(f"pressing \"{button.name}\" (actions {names})", flush=True)
if not action.doAction(names.index("Press") if "Press" in names else 0):
    fail("the button refused its action")
