"""A small StatusNotifierWatcher for tests, on the session bus of DBUS_SESSION_BUS_ADDRESS: it
owns org.kde.StatusNotifierWatcher, keeps the list of registered items (dropping an item whose
name leaves the bus) and says a host is registered unless started with --no-host (a later
RegisterStatusNotifierHost call registers one). Each registration is printed as
"registered <item>". Runs with /usr/bin/python3 (python3-gi) until SIGTERM.

    sni_watcher.py [--no-host]
"""

import signal
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""


class Watcher:
    def __init__(self, connection, host):
        self.connection = connection
        self.host = host
        self.items = {}  # item -> name watch id

    def emit(self, signal_name, args=None):
        self.connection.emit_signal(None, PATH, NAME, signal_name, args)

    def method(self, connection, sender, path, interface, method, params, invocation):
        (service,) = params.unpack()
        if method == "RegisterStatusNotifierItem":
            # A bare path names an object of the caller; otherwise the service is a bus name.
            bus_name, item = (sender, sender + service) if service.startswith("/") else (service, service)
            if not Gio.dbus_is_name(bus_name):
                invocation.return_dbus_error("org.freedesktop.DBus.Error.InvalidArgs", "not a bus name: " + service)
                return
            invocation.return_value(None)
            if item not in self.items:
                self.items[item] = Gio.bus_watch_name_on_connection(
                    connection, bus_name, Gio.BusNameWatcherFlags.NONE, None,
                    lambda _c, _n, item=item: self.drop(item))
                print("registered", item, flush=True)
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        else:
            invocation.return_value(None)
            if not self.host:
                self.host = True
                print("host", service, flush=True)
                self.emit("StatusNotifierHostRegistered")

    def drop(self, item):
        watch = self.items.pop(item, None)
        if watch is not None:
            Gio.bus_unwatch_name(watch)
            print("unregistered", item, flush=True)
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))

    def get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", list(self.items))
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        return GLib.Variant("i", 0)


def main():
    host = "--no-host" not in sys.argv[1:]
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection, host)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, watcher.method, watcher.get_property, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("could not own", NAME, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
