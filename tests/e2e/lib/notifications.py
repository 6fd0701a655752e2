#!/usr/bin/python3
"""A stand-in for the desktop's notification server (org.freedesktop.Notifications).

  notifications.py serve LOG   owns the name on the session bus; each notification shown is
                               one line of LOG: the summary, a tab, the body
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


def serve(log_path):
    class Server(dbus.service.Object):
        def __init__(self, bus):
            super().__init__(bus, "/org/freedesktop/Notifications")
            self.last_id = 0

        @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
        def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
            self.last_id += 1
            with open(log_path, "a") as out:
                out.write(summary.replace("\n", " ") + "\t" + body.replace("\n", " ") + "\n")
            return dbus.UInt32(self.last_id)

        @dbus.service.method(NAME, in_signature="", out_signature="as")
        def GetCapabilities(self):
            return dbus.Array(["body", "icon-static"], signature="s")

        @dbus.service.method(NAME, in_signature="", out_signature="ssss")
        def GetServerInformation(self):
            return ("stand-in", "quillo-tests", "1", "1.2")

        @dbus.service.method(NAME, in_signature="u", out_signature="")
        def CloseNotification(self, notification):
            pass

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    open(log_path, "a").close()
    server = Server(bus)
    name = dbus.service.BusName(NAME, bus)  # released when collected: keep it
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "serve":
        sys.exit(__doc__)
    serve(sys.argv[2])
