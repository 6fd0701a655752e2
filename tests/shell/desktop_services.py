#!/usr/bin/python3
"""Stand-ins of the desktop's shortcut services, for the tests on a private session bus.

  desktop_services.py kde LOG MODE     org.kde.kglobalaccel
      MODE accept      keeps the combination it is given
      MODE keep=N      a combination set in the desktop (Qt key code N) wins over autoloading
      MODE taken       the combination belongs to another action (answers 0)
      MODE refuse      every call fails
  desktop_services.py portal LOG MODE  org.freedesktop.portal.Desktop with GlobalShortcuts
      MODE accept      binds the preferred trigger
      MODE trigger=T   binds, reporting T as the trigger the desktop uses
      MODE deny        the user declines (response 1)

Each call is a line of LOG (method and arguments). Calling org.quillo.Test.Press on
/test makes the service deliver the shortcut, as a key press would.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

service_kind, log_path, mode = sys.argv[1], sys.argv[2], sys.argv[3]


def log(*parts):
    with open(log_path, "a") as f:
        f.write(" ".join(str(p) for p in parts) + "\n")


def plain(value):
    """Arguments as Python values, so that LOG lines read plainly."""
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return tuple(plain(v) for v in value)
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    return value


class KdeComponent(dbus.service.Object):
    @dbus.service.signal("org.kde.kglobalaccel.Component", signature="ssx")
    def globalShortcutPressed(self, component, action, timestamp):
        pass


class KdeService(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/kglobalaccel")
        self.component = KdeComponent(bus, "/component/org_quillo_Quillo")
        self.active = False

    @dbus.service.method("org.kde.KGlobalAccel", in_signature="as", out_signature="")
    def doRegister(self, action_id):
        log("doRegister", plain(action_id))
        if mode == "refuse":
            raise dbus.exceptions.DBusException("refused", name="org.kde.Test.Refused")

    @dbus.service.method("org.kde.KGlobalAccel", in_signature="asaiu", out_signature="ai")
    def setShortcut(self, action_id, keys, flags):
        log("setShortcut", plain(action_id), plain(keys), int(flags))
        if mode == "taken":
            return [0]
        self.active = True
        if mode.startswith("keep=") and not flags & 4:
            return [int(mode[5:])]
        return keys

    @dbus.service.method("org.kde.KGlobalAccel", in_signature="as", out_signature="")
    def setInactive(self, action_id):
        log("setInactive", plain(action_id))
        self.active = False

    def press(self):
        self.component.globalShortcutPressed("org.quillo.Quillo", "toggle", 0)


class PortalRequest(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.requests = []
        self.session = None

    def request(self, sender, token, response, results):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), token)
        req = PortalRequest(self.bus, path)
        self.requests.append(req)
        GLib.timeout_add(50, lambda: req.Response(dbus.UInt32(response), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == "org.freedesktop.portal.GlobalShortcuts" and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method("org.freedesktop.portal.GlobalShortcuts", in_signature="a{sv}",
                         out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        log("CreateSession", plain(options))
        self.session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options["session_handle_token"])
        return self.request(sender, options["handle_token"], 0,
                            {"session_handle": dbus.String(self.session)})

    @dbus.service.method("org.freedesktop.portal.GlobalShortcuts", in_signature="oa(sa{sv})sa{sv}",
                         out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        log("BindShortcuts", plain(session), plain(shortcuts), plain(parent))
        if mode == "deny":
            return self.request(sender, options["handle_token"], 1, {})
        bound = []
        for shortcut_id, props in shortcuts:
            trigger = mode[8:] if mode.startswith("trigger=") else props["preferred_trigger"]
            bound.append(dbus.Struct((shortcut_id, dbus.Dictionary({
                "description": props["description"],
                "trigger_description": dbus.String(trigger)}, signature="sv")), signature="sa{sv}"))
        return self.request(sender, options["handle_token"], 0,
                            {"shortcuts": dbus.Array(bound, signature="(sa{sv})")})

    @dbus.service.signal("org.freedesktop.portal.GlobalShortcuts", signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    def press(self):
        self.Activated(dbus.ObjectPath(self.session), "toggle", dbus.UInt64(0),
                       dbus.Dictionary({}, signature="sv"))


class Test(dbus.service.Object):
    def __init__(self, bus, target):
        super().__init__(bus, "/test")
        self.target = target

    @dbus.service.method("org.quillo.Test", in_signature="", out_signature="")
    def Press(self):
        self.target.press()


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if service_kind == "kde":
        target = KdeService(bus)
        name = dbus.service.BusName("org.kde.kglobalaccel", bus)
    else:
        target = Portal(bus)
        name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    Test(bus, target)
    log("ready")
    GLib.MainLoop().run()
    del name


main()
