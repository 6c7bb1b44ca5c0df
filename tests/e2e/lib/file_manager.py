#!/usr/bin/env python3
"""A stand-in for the desktop's file manager on the session bus: owns
org.freedesktop.FileManager1 and appends each ShowItems call to the file
named by its argument, one JSON line each ({"uris": [...], "startup": ...})."""
import json
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""

log = sys.argv[1]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    uris, startup = parameters.unpack()
    # The answer leaves before the call is written down: a test that sees the
    # line and stops this process has not cut the caller off from its answer
    # (a caller without one would fall back to opening the folder).
    invocation.return_value(None)
    connection.flush_sync(None)
    with open(log, "a", encoding="utf-8") as out:
        out.write(json.dumps({"method": method, "uris": uris, "startup": startup}) + "\n")


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/FileManager1", info.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, lambda *a: loop.quit())
loop = GLib.MainLoop()
loop.run()
