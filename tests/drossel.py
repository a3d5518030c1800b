"""A slow card for window tests, as tests/drossel.h is for the others: the
reads of one process (the program) from one block device held to a rate by a
control group of its own (cgroup v2 `io.max`, else the v1 blkio controller),
the way a worn card in a slow reader is read. The process's other devices
are not slowed. `lockern` lifts the limit so that a slow run ends quickly;
`aufheben` moves the process back to the group it came from and removes its
own (a process that has ended is left). Needs root."""
import itertools
import os
import secrets
import time

_zaehler = itertools.count()


class Drossel:
    def __init__(self, geraet, bytes_pro_sekunde, pid):
        st = os.stat(geraet)
        self.nummer = f"{os.major(st.st_rdev)}:{os.minor(st.st_rdev)}"
        self.pid = int(pid)
        controller = "/sys/fs/cgroup/cgroup.controllers"
        self.v2 = os.path.exists(controller) and "io" in open(controller).read().split()
        self.wurzel = "/sys/fs/cgroup" if self.v2 else "/sys/fs/cgroup/blkio"
        if not self.v2 and not os.path.exists(os.path.join(self.wurzel, "blkio.throttle.read_bps_device")):
            raise RuntimeError("no control group can limit reads here (neither cgroup v2 io nor v1 blkio)")
        self.herkunft = self._gruppe_von(self.pid)
        # Tests in namespaces of their own share process ids: the name has a random part.
        self.gruppe = os.path.join(self.wurzel, f"ovrel-drossel-{os.getpid()}-{secrets.token_hex(4)}-{next(_zaehler)}")
        os.mkdir(self.gruppe)
        self._grenze(str(bytes_pro_sekunde))
        self._schreiben(os.path.join(self.gruppe, "cgroup.procs"), str(self.pid))

    def _gruppe_von(self, pid):
        with open(f"/proc/{pid}/cgroup") as f:
            for zeile in f:
                # "0::/pfad" for v2, "7:blkio:/pfad" for v1.
                nummer, controller, pfad = zeile.rstrip("\n").split(":", 2)
                if (self.v2 and nummer == "0" and not controller) or (not self.v2 and "blkio" in controller.split(",")):
                    return os.path.join(self.wurzel, pfad.lstrip("/"))
        return self.wurzel

    @staticmethod
    def _schreiben(datei, text):
        with open(datei, "w") as f:
            f.write(text)

    def _grenze(self, wert):
        if self.v2:
            self._schreiben(os.path.join(self.gruppe, "io.max"), f"{self.nummer} rbps={wert}")
        else:
            self._schreiben(os.path.join(self.gruppe, "blkio.throttle.read_bps_device"), f"{self.nummer} {wert}")

    def lockern(self):
        """Lifts the limit; the process stays in the group until `aufheben`."""
        self._grenze("max" if self.v2 else "0")

    def aufheben(self):
        try:
            self.lockern()
        except OSError:
            pass
        try:
            self._schreiben(os.path.join(self.herkunft, "cgroup.procs"), str(self.pid))
        except OSError:
            pass
        # Children of the process that end with it may take a moment to leave the group.
        ende = time.monotonic() + 10
        while True:
            try:
                os.rmdir(self.gruppe)
                return
            except FileNotFoundError:
                return
            except OSError:
                if time.monotonic() > ende:
                    return
                time.sleep(0.1)
