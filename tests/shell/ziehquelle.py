#!/usr/bin/python3
"""A small GTK window that offers files for dragging, as a file manager does:
drags started on it carry text/uri-list with the URIs of the given paths.
Used by the window tests to drop real files on the program's window.
Usage: ziehquelle.py X Y PATH...   (prints "bereit" once it is shown)"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = [GLib.filename_to_uri(p, None) for p in sys.argv[3:]]
    fenster = Gtk.Window(title="ziehquelle")
    fenster.set_default_size(100, 100)
    fenster.move(x, y)
    flaeche = Gtk.EventBox()
    flaeche.add(Gtk.Label(label="Dateien"))
    fenster.add(flaeche)
    flaeche.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                            Gdk.DragAction.COPY)
    flaeche.connect("drag-data-get", lambda _w, _c, daten, _i, _t: daten.set_uris(uris))
    fenster.connect("destroy", Gtk.main_quit)

    def gezeigt(*_):
        print("bereit", flush=True)
        return False

    fenster.connect("map-event", gezeigt)
    fenster.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
