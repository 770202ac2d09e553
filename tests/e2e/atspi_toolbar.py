#!/usr/bin/python3
"""Reads the running program's tool bar as a screen reader does, through AT-SPI.

    atspi_toolbar.py bus       starts the session's accessibility bus and turns it on, as a
                               desktop with a screen reader does
    atspi_toolbar.py toolbar   prints the first tool bar's items, one line each:
                               role|name|enabled or disabled|index in the bar
"""

import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
STATE_ENABLED = 8


def accessibility_bus():
    launcher = dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus")
    return dbus.bus.BusConnection(launcher.GetAddress(dbus_interface="org.a11y.Bus"))


def turn_on():
    launcher = dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus")
    launcher.Set("org.a11y.Status", "IsEnabled", True, dbus_interface=PROPERTIES)


def find(bus, reference, role):
    node = bus.get_object(reference[0], reference[1], introspect=False)
    if node.GetRoleName(dbus_interface=ACCESSIBLE) == role:
        return node
    for child in node.GetChildren(dbus_interface=ACCESSIBLE):
        found = find(bus, child, role)
        if found is not None:
            return found
    return None


def print_toolbar(bus):
    bar = find(bus, ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"), "tool bar")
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


def main():
    if sys.argv[1] == "bus":
        turn_on()
    elif sys.argv[1] == "toolbar":
        print_toolbar(accessibility_bus())


if __name__ == "__main__":
    main()
