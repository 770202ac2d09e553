#!/usr/bin/python3
"""Reads the running program as the desktop does: as a screen reader through AT-SPI, and as the
window manager reads a window's properties. It runs on the system's Python, whose D-Bus module
the set-up installs (python3-dbus).

    desktop_reader.py bus             starts the session's accessibility bus and turns it on, as
                                      a desktop with a screen reader does
    desktop_reader.py toolbar         prints the first tool bar's items, one line each:
                                      role|name|enabled or disabled|index in the bar
    desktop_reader.py icons WINDOW    prints the sizes of the window's icons, one line each
    desktop_reader.py alert           prints the text of the first message box
    desktop_reader.py menu            prints the menu shown: its title and items, "|" between
    desktop_reader.py tooltip         prints the text of the tooltip shown
    desktop_reader.py documents       prints the titles of the document windows, "|" between
    desktop_reader.py document AT     prints the screen box "x y width height" of the document
                                      window at AT in that list
    desktop_reader.py editor          prints the editable texts: how many, and of the first its
                                      states, its text (line breaks as <LF>) and caret offset
    desktop_reader.py insert AT TEXT  inserts TEXT at offset AT of the first editable text
    desktop_reader.py point AT        prints the screen point "x y" inside the character at AT
    desktop_reader.py box AT          prints the screen box "x y width height" of the character
                                      at AT, and then the box of the whole editable text
    desktop_reader.py focus           listens, as a screen reader does, for what takes the focus:
                                      prints "listening" once it is told, then role|name of each
                                      until it is ended
"""

import subprocess
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
TEXT = "org.a11y.atspi.Text"
COMPONENT = "org.a11y.atspi.Component"
EDITABLE_TEXT = "org.a11y.atspi.EditableText"
REGISTRY = "org.a11y.atspi.Registry"
STATE_EDITABLE = 7
STATE_ENABLED = 8
STATE_MULTI_LINE = 17
STATE_SHOWING = 25


def launcher():
    return dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus")


def accessibility_bus():
    return dbus.bus.BusConnection(launcher().GetAddress(dbus_interface="org.a11y.Bus"))


ROOT = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")


def find_all(bus, reference, role):
    node = bus.get_object(reference[0], reference[1], introspect=False)
    found = [node] if node.GetRoleName(dbus_interface=ACCESSIBLE) == role else []
    for child in node.GetChildren(dbus_interface=ACCESSIBLE):
        found += find_all(bus, child, role)
    return found


def find(bus, reference, role):
    found = find_all(bus, reference, role)
    return found[0] if found else None


def print_toolbar(bus):
    bar = find(bus, ROOT, "tool bar")
    if bar is None:
        print("no tool bar")
        return
    for reference in bar.GetChildren(dbus_interface=ACCESSIBLE):
        item = bus.get_object(reference[0], reference[1], introspect=False)
        role = item.GetRoleName(dbus_interface=ACCESSIBLE)
        name = item.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)
        states = item.GetState(dbus_interface=ACCESSIBLE)
        enabled = "enabled" if states[0] & (1 << STATE_ENABLED) else "disabled"
        index = item.GetIndexInParent(dbus_interface=ACCESSIBLE)
        print(f"{role}|{name}|{enabled}|{index}")


def print_alert(bus):
    box = find(bus, ROOT, "alert message")
    print("no message box" if box is None else box.Get(ACCESSIBLE, "Name",
                                                        dbus_interface=PROPERTIES))


def shown_menu(bus, reference, title=""):
    """The menu shown and the title it hangs from, as "title|item|item..."; None without one."""
    node = bus.get_object(reference[0], reference[1], introspect=False)
    name = node.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)
    children = node.GetChildren(dbus_interface=ACCESSIBLE)
    if node.GetRoleName(dbus_interface=ACCESSIBLE) == "popup menu":
        if not node.GetState(dbus_interface=ACCESSIBLE)[0] & (1 << STATE_SHOWING):
            return None
        items = [bus.get_object(item[0], item[1], introspect=False) for item in children]
        return "|".join([title] + [item.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)
                                   for item in items])
    for child in children:
        found = shown_menu(bus, child, name)
        if found is not None:
            return found
    return None


def print_menu(bus):
    shown = shown_menu(bus, ROOT)
    print("no menu" if shown is None else shown)


def print_tooltip(bus):
    shown = [tip.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)
             for tip in find_all(bus, ROOT, "tool tip")
             if tip.GetState(dbus_interface=ACCESSIBLE)[0] & (1 << STATE_SHOWING)]
    print(shown[0] if shown else "no tooltip")


def documents(bus):
    """The document windows are the frames inside the workspace, a layered pane."""
    workspace = find(bus, ROOT, "layered pane")
    return [] if workspace is None else find_all(bus, (workspace.bus_name,
                                                       workspace.object_path), "frame")


def print_documents(bus):
    print("|".join(frame.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)
                   for frame in documents(bus)))


def print_document_box(bus, at):
    print(*documents(bus)[at].GetExtents(0, dbus_interface=COMPONENT))


def editable_texts(bus, reference=ROOT):
    node = bus.get_object(reference[0], reference[1], introspect=False)
    found = [node] if EDITABLE_TEXT in node.GetInterfaces(dbus_interface=ACCESSIBLE) else []
    for child in node.GetChildren(dbus_interface=ACCESSIBLE):
        found += editable_texts(bus, child)
    return found


def print_editor(bus):
    editors = editable_texts(bus)
    if not editors:
        print("no editable text")
        return
    editor = editors[0]
    states = editor.GetState(dbus_interface=ACCESSIBLE)[0]
    kinds = [name for bit, name in ((STATE_EDITABLE, "editable"), (STATE_MULTI_LINE, "multi-line"))
             if states & (1 << bit)]
    text = editor.GetText(0, -1, dbus_interface=TEXT).replace("\n", "<LF>")
    caret = editor.Get(TEXT, "CaretOffset", dbus_interface=PROPERTIES)
    print(f"{len(editors)}|{' '.join(kinds)}|{text}|{caret}")


def insert_text(bus, offset, text):
    editor = editable_texts(bus)[0]
    editor.InsertText(offset, text, len(text), dbus_interface=EDITABLE_TEXT)


def print_point(bus, offset):
    """The screen point just inside the left edge of the character at offset, half way down."""
    editor = editable_texts(bus)[0]
    x, y, _, height = editor.GetCharacterExtents(offset, 0, dbus_interface=TEXT)
    print(f"{x + 1} {y + height // 2}")


def print_box(bus, offset):
    editor = editable_texts(bus)[0]
    print(*editor.GetCharacterExtents(offset, 0, dbus_interface=TEXT),
          *editor.GetExtents(0, dbus_interface=COMPONENT))


def print_focus():
    """A screen reader follows the focus through the "focused" state turning on."""
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
    DBusGMainLoop(set_as_default=True)
    bus = accessibility_bus()

    def state_changed(state, turned_on, *_, sender, path):
        if state != "focused" or turned_on != 1:
            return
        node = bus.get_object(sender, path, introspect=False)
        name = node.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)
        print(f"{node.GetRoleName(dbus_interface=ACCESSIBLE)}|{name}", flush=True)

    bus.add_signal_receiver(state_changed, signal_name="StateChanged",
                            dbus_interface="org.a11y.atspi.Event.Object",
                            sender_keyword="sender", path_keyword="path")
    # Programs tell only the events that a listener has asked the registry for.
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                              introspect=False)
    registry.RegisterEvent("object:state-changed:focused", dbus_interface=REGISTRY)
    print("listening", flush=True)
    GLib.MainLoop().run()


def print_icons(window):
    """_NET_WM_ICON holds each icon as its width, its height and then its pixels."""
    shown = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"],
                           check=True, capture_output=True, text=True).stdout
    if "=" not in shown:
        print("no icon")
        return
    values = [int(value) for value in shown.split("=", 1)[1].split(",")]
    at = 0
    while at + 1 < len(values):
        width, height = values[at], values[at + 1]
        print(f"{width}x{height}")
        at += 2 + width * height


def main():
    if sys.argv[1] == "bus":
        launcher().Set("org.a11y.Status", "IsEnabled", True, dbus_interface=PROPERTIES)
    elif sys.argv[1] == "focus":
        print_focus()
    elif sys.argv[1] == "toolbar":
        print_toolbar(accessibility_bus())
    elif sys.argv[1] == "alert":
        print_alert(accessibility_bus())
    elif sys.argv[1] == "menu":
        print_menu(accessibility_bus())
    elif sys.argv[1] == "tooltip":
        print_tooltip(accessibility_bus())
    elif sys.argv[1] == "documents":
        print_documents(accessibility_bus())
    elif sys.argv[1] == "document":
        print_document_box(accessibility_bus(), int(sys.argv[2]))
    elif sys.argv[1] == "editor":
        print_editor(accessibility_bus())
    elif sys.argv[1] == "insert":
        insert_text(accessibility_bus(), int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == "point":
        print_point(accessibility_bus(), int(sys.argv[2]))
    elif sys.argv[1] == "box":
        print_box(accessibility_bus(), int(sys.argv[2]))
    elif sys.argv[1] == "icons":
        print_icons(sys.argv[2])


if __name__ == "__main__":
    main()
