"""The shell's XEmbed tray icon in a tray host (trayer, at the top right of the screen): finding
it, clicking it and choosing from its menu."""

import time

from .common import wait_until

MENU_ITEMS = ("Open Zunri", "Show / hide your buddy", "Quit Zunri")


def find_tray_icon(shell, timeout=30):
    """The embedded icon: a small viewable window of the shell titled "Zunri", inside the tray host
    (trayer sits at the top right of the screen); returns its centre."""
    display = shell.display

    def find():
        for wid in shell.windows_titled("Zunri"):
            info = display.info(wid)
            if info.get("map_state") == "IsViewable" and info["width"] <= 64 and info["y"] < 40 \
                    and info["x"] >= display.width - 96:
                return (info["x"] + info["width"] // 2, info["y"] + info["height"] // 2)
        return None
    return wait_until(find, timeout, "the tray icon to embed in the tray host", interval=0.3)


def choose_menu_item(shell, icon, label):
    """Right-clicks the icon and picks an item with the keyboard (the menu holds the grab)."""
    display = shell.display
    # A maximized or large main window may cover the tray host: bring the host up first.
    for wid in display.run(["xdotool", "search", "--class", "trayer"], check=False).stdout.split():
        display.run(["xdotool", "windowraise", wid], check=False)
    before = set(display.windows(pid=shell.pid, visible_only=True))
    display.click(icon[0], icon[1], button=3)
    wait_until(lambda: set(display.windows(pid=shell.pid, visible_only=True)) - before, 20, "the menu to open")
    time.sleep(0.3)
    keys = ["Down"] * (MENU_ITEMS.index(label) + 1) + ["Return"]
    display.run(["xdotool", "key", "--delay", "120", *keys])


def quit_via_tray(shell, timeout=30):
    """Chooses "Quit Zunri" and returns the exit status."""
    choose_menu_item(shell, find_tray_icon(shell), "Quit Zunri")
    return shell.process.wait(timeout)
