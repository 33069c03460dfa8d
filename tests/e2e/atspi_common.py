"""What the AT-SPI scripts of the end-to-end tests share: failing with a reason, and finding the
player among the applications on the accessibility bus."""

import sys
import time

import pyatspi


def fail(message):
    print(f"FAIL: {message}", flush=True)
    sys.exit(1)


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.1)
    fail("the player does not show up on the accessibility bus")
