"""Presses the first play button of the player's window through AT-SPI, as a screen reader's user
would, after checking that the program shows a screen reader one top-level object: its main
window, a frame named by its caption.

Usage: atspi_press.py PID   (the player's process id)
"""

import sys

import pyatspi

from atspi_common import fail, find_application

PID = int(sys.argv[1])
CAPTION = "Анекдоты Tulv v0.2"

app = find_application(PID)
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
