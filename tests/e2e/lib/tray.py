#!/usr/bin/python3
"""A stand-in for the desktop's tray, and a reader of the item that registers with it.

  tray.py watch ITEMS      owns org.kde.StatusNotifierWatcher on the session bus, says a host
                           is registered, appends each registering item's bus name to ITEMS
  tray.py tooltip ITEMS    prints the first item's tooltip title and text
  tray.py menu ITEMS       prints the labels of its menu's shown items, one a line
  tray.py click ITEMS L    picks the menu item labelled L, as a tray host does on a click
"""
import sys
import time

import dbus

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"

# Qt reads the watcher's properties only when introspection lists them.
INTROSPECTION = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>"""


def watch(items_path):
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    class Watcher(dbus.service.Object):
        def __init__(self, bus):
            super().__init__(bus, "/StatusNotifierWatcher")
            self.items = []

        @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            name = service if not service.startswith("/") else sender
            self.items.append(name)
            with open(items_path, "a") as out:
                out.write(name + "\n")
            self.StatusNotifierItemRegistered(name)

        @dbus.service.method(WATCHER, in_signature="s", out_signature="")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemRegistered(self, service):
            pass

        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
        def Introspect(self):
            return INTROSPECTION

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, prop):
            return self.GetAll(interface)[prop]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0),
            }

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    open(items_path, "a").close()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)  # released when collected: keep it
    GLib.MainLoop().run()
    del name, watcher


def first_item(items_path):
    with open(items_path) as f:
        names = [line.strip() for line in f if line.strip()]
    if not names:
        sys.exit("no item registered")
    return names[0]


def item_property(bus, service, name):
    item = bus.get_object(service, "/StatusNotifierItem")
    return item.Get(ITEM, name, dbus_interface=dbus.PROPERTIES_IFACE)


def menu_layout(bus, service):
    path = item_property(bus, service, "Menu")
    menu = dbus.Interface(bus.get_object(service, path), "com.canonical.dbusmenu")
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, [])
    return menu, layout


def walk(layout):
    """The items a host shows: hidden ones (visible false) and what they hold are left out."""
    item_id, props, children = layout
    if not props.get("visible", True):
        return
    yield item_id, props
    for child in children:
        yield from walk(child)


def main():
    command, items_path = sys.argv[1], sys.argv[2]
    if command == "watch":
        watch(items_path)
        return
    bus = dbus.SessionBus()
    service = first_item(items_path)
    if command == "tooltip":
        _, _, title, text = item_property(bus, service, "ToolTip")
        print(title)
        print(text)
    elif command == "menu":
        _, layout = menu_layout(bus, service)
        for _, props in walk(layout):
            if "label" in props:
                print(props["label"])
    elif command == "click":
        menu, layout = menu_layout(bus, service)
        for item_id, props in walk(layout):
            if props.get("label") == sys.argv[3]:
                menu.Event(item_id, "clicked", dbus.String("", variant_level=1),
                           dbus.UInt32(int(time.time())))
                return
        sys.exit("no item labelled %r" % sys.argv[3])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
