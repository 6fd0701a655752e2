#!/usr/bin/env python3
"""Stand-in for the desktop's permission dialog (org.freedesktop.impl.portal.Access):
the portal asks it before an application may take screenshots without a dialog of its
own. Answers every request with the response given on the command line (0 granted,
2 refused) and logs each request as one line on stdout.

usage: access_portal.py BUS_NAME RESPONSE
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.impl.portal.Access"


class Access(dbus.service.Object):
    def __init__(self, bus, response):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.response = response

    @dbus.service.method(IFACE, in_signature="osssssa{sv}", out_signature="ua{sv}")
    def AccessDialog(self, handle, app_id, parent, title, subtitle, body, options):
        print(f"access app={app_id!s} title={title!s} answer={self.response}", flush=True)
        return dbus.UInt32(self.response), dbus.Dictionary({}, signature="sv")


def main():
    name, response = sys.argv[1], int(sys.argv[2])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = dbus.service.BusName(name, bus)
    access = Access(bus, response)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del keep, access


if __name__ == "__main__":
    main()
