"""A stand-in for the desktop's file-chooser portal, so window tests can answer
the program's native open and save dialogs. It runs a private D-Bus session
bus and, on it, a small service with the portal's name that answers every
OpenFile and SaveFile call with what the test put in its answer file; the
program finds it because the test starts it with GTK_USE_PORTAL=1 and this
bus as its session bus.

Use from a test class (before Fensterlauf.setUpClass builds the program's
environment):  cls.waehler = Waehler(ordner); os.environ.update(cls.waehler.umgebung)
then  waehler.antworten(["/path"])  (or None for a cancelled dialog) before the
click that opens a dialog, and  waehler.aufrufe()  for what the dialogs asked.

Run as a program (`waehler.py ORDNER`) it is the service itself."""
import json
import os
import subprocess
import sys
import time


class Waehler:
    def __init__(self, ordner):
        self.ordner = os.path.join(ordner, "waehler")
        os.makedirs(self.ordner, exist_ok=True)
        # What the bus starts (the accessibility bus among them) and the stand-in
        # keep their caches and settings here, not in the home of whoever runs the tests.
        eigen = dict(os.environ, XDG_CACHE_HOME=os.path.join(self.ordner, "cache"),
                     XDG_CONFIG_HOME=os.path.join(self.ordner, "config"))
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                    env=eigen, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        adresse = self.bus.stdout.readline().strip()
        if not adresse:
            raise RuntimeError("dbus-daemon did not start")
        # GTK_USE_PORTAL makes GIO ask the portal for proxies and the network too: the
        # stand-in answers "direct" for proxies, and the network monitor stays GIO's own.
        self.umgebung = {"DBUS_SESSION_BUS_ADDRESS": adresse, "GTK_USE_PORTAL": "1", "NO_AT_BRIDGE": "1",
                         "GIO_USE_NETWORK_MONITOR": "base"}
        env = dict(eigen, **self.umgebung)
        bereit = os.path.join(self.ordner, "bereit")
        self.dienst = subprocess.Popen(["/usr/bin/python3", os.path.abspath(__file__), self.ordner], env=env,
                                       stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.ordner, "log"), "w"))
        ende = time.monotonic() + 15
        while not os.path.exists(bereit):
            if time.monotonic() > ende or self.dienst.poll() is not None:
                raise RuntimeError("the file-chooser stand-in did not start")
            time.sleep(0.05)

    def antworten(self, pfade):
        """The answer of the next dialogs: a list of paths, or None for Cancel."""
        with open(os.path.join(self.ordner, "antwort.tmp"), "w") as f:
            json.dump(pfade, f)
        os.replace(os.path.join(self.ordner, "antwort.tmp"), os.path.join(self.ordner, "antwort"))

    def aufrufe(self):
        """Every dialog asked for so far: {"methode", "titel", "optionen"}."""
        try:
            with open(os.path.join(self.ordner, "aufrufe.jsonl")) as f:
                return [json.loads(z) for z in f if z.strip()]
        except FileNotFoundError:
            return []

    def stoppen(self):
        for p in (self.dienst, self.bus):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


SCHNITTSTELLE = """
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup">
      <arg type="s" name="uri" direction="in"/>
      <arg type="as" name="proxies" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


def dienst(ordner):
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    waehler_info, proxy_info = Gio.DBusNodeInfo.new_for_xml(SCHNITTSTELLE).interfaces

    def lesbar(wert):
        if isinstance(wert, (bytes, bytearray)):
            return bytes(wert).rstrip(b"\0").decode("utf-8", "replace")
        if isinstance(wert, list) and wert and all(isinstance(w, int) for w in wert):
            return bytes(wert).rstrip(b"\0").decode("utf-8", "replace")
        if isinstance(wert, (list, tuple)):
            return [lesbar(w) for w in wert]
        return wert

    def antwort_lesen():
        try:
            with open(os.path.join(ordner, "antwort")) as f:
                return json.load(f)
        except (FileNotFoundError, ValueError):
            return None

    def proxy(verbindung, sender, pfad, schnittstelle, methode, parameter, aufgabe):
        aufgabe.return_value(GLib.Variant("(as)", (["direct://"],)))

    def aufruf(verbindung, sender, pfad, schnittstelle, methode, parameter, aufgabe):
        fenster, titel, optionen = parameter.unpack()
        with open(os.path.join(ordner, "aufrufe.jsonl"), "a") as f:
            f.write(json.dumps({"methode": methode, "titel": titel,
                                "optionen": {k: lesbar(v) for k, v in optionen.items()}}) + "\n")
        token = optionen.get("handle_token", "t%d" % time.monotonic_ns())
        griff = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        aufgabe.return_value(GLib.Variant("(o)", (griff,)))
        pfade = antwort_lesen()

        def melden():
            # Like the real portal, every answer carries "uris" (empty for Cancel): GTK 3
            # reads the list without looking whether it is there.
            if pfade is None:
                ergebnis = GLib.Variant("(ua{sv})", (1, {"uris": GLib.Variant("as", [])}))
            else:
                uris = [Gio.File.new_for_path(p).get_uri() for p in pfade]
                ergebnis = GLib.Variant("(ua{sv})", (0, {"uris": GLib.Variant("as", uris)}))
            verbindung.emit_signal(sender, griff, "org.freedesktop.portal.Request", "Response", ergebnis)
            return False

        GLib.timeout_add(50, melden)

    def eigenschaft(verbindung, sender, pfad, schnittstelle, name):
        return GLib.Variant("u", 3 if schnittstelle.endswith("FileChooser") else 1)

    def erworben(verbindung, name):
        open(os.path.join(ordner, "bereit"), "w").close()

    def bus_da(verbindung, name):
        verbindung.register_object("/org/freedesktop/portal/desktop", waehler_info, aufruf, eigenschaft, None)
        verbindung.register_object("/org/freedesktop/portal/desktop", proxy_info, proxy, eigenschaft, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     bus_da, erworben, None)
    GLib.MainLoop().run()


if __name__ == "__main__":
    dienst(sys.argv[1])
