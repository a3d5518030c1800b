"""The X side of the window tests: finding a shown top-level window by its
title, reading its icon, and asking it to close the way a window manager does
(a WM_DELETE_WINDOW client message), with python3-xlib."""
from Xlib import X, display, protocol


class Anzeige:
    def __init__(self, env):
        import os
        os.environ["XAUTHORITY"] = env["XAUTHORITY"]
        self.d = display.Display(env["DISPLAY"])

    def fenster(self, titel):
        """The ids of the shown top-level windows called `titel`."""
        gefunden = []
        for w in self.d.screen().root.query_tree().children:
            try:
                if w.get_attributes().map_state == X.IsViewable and w.get_wm_name() == titel:
                    gefunden.append(w.id)
            except Exception:
                continue  # gone meanwhile
        return gefunden

    def symbol_groessen(self, fenster_id):
        """The sizes (width, height) of the icons the window offers in
        _NET_WM_ICON; empty without an icon."""
        w = self.d.create_resource_object("window", fenster_id)
        wert = w.get_full_property(self.d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        daten = list(wert.value) if wert else []
        groessen = []
        while len(daten) >= 2 and len(daten) >= 2 + daten[0] * daten[1]:
            groessen.append((daten[0], daten[1]))
            daten = daten[2 + daten[0] * daten[1]:]
        return groessen

    def schliessen(self, fenster_id):
        w = self.d.create_resource_object("window", fenster_id)
        protokolle = self.d.intern_atom("WM_PROTOCOLS")
        loeschen = self.d.intern_atom("WM_DELETE_WINDOW")
        w.send_event(protocol.event.ClientMessage(window=w, client_type=protokolle,
                                                  data=(32, [loeschen, X.CurrentTime, 0, 0, 0])), event_mask=0)
        self.d.flush()

    def trennen(self):
        self.d.close()
