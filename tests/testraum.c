// The room a test runs in: a mount namespace and a PID namespace of its
// own, so that what the test mounts and starts goes with it however it
// ends, also when CTest kills it at its time limit (SIGKILL to this
// program and everything below it: no cleanup of the test's own runs then).
//
// The test runs under a first process of the PID namespace that reaps
// orphans. When the test ends, or this program dies, that process ends
// every FUSE connection mounted in the room (a FUSE driver killed while
// its file system is taken down can wait for itself for ever), kills every
// process left (FUSE drivers and media, servers, X servers, the program
// under test) and reaps them. A guard outside the room's processes holds
// its mount namespace until they are all gone, so no FUSE driver is the
// last one to let go of it; when CTest kills the first process too, the
// guard ends the FUSE connections that hang in their teardown instead.
// The room's mount namespace starts as a copy of the caller's, with the
// machine's own FUSE mounts in it (sshfs, gvfs, exfat-fuse, another test's
// drive): the connections it came with are noted at its start and never
// ended, and the guard ends only connections it saw mounted in the room's
// own namespaces.
// Then the namespace's mounts go down with it: tmpfs, loop-mounted images,
// FUSE mounts. Loop devices belong to the whole machine: the fixtures set
// theirs up to detach themselves once unmounted and let go of
// (LO_FLAGS_AUTOCLEAR; tests/mount_fixture.h, tests/fenster.py). The room's
// /proc shows only the test's processes.
//
// Where namespaces may not be made (not root, no clone3) the test runs as it is.
//
//   testraum PROGRAM [ARGS...]
//
// Exits with the test's exit code, 128 + the signal's number when a signal
// ended it, 127 when the room could not be made or the program not started.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define VERBINDUNGEN "/sys/fs/fuse/connections"

// ---- FUSE connections ----------------------------------------------------

// A set of FUSE connections, named by their number.
#define PLATZ 256
struct verbindungen {
  unsigned long ids[PLATZ];
  size_t n;
};

static int enthalten(const struct verbindungen* v, unsigned long id) {
  for (size_t i = 0; i < v->n; ++i)
    if (v->ids[i] == id) return 1;
  return 0;
}

// The FUSE connections mounted in the mount table `mountinfo` (opened
// relative to `proc`), added to `ids` (up to `platz`); their number.
static size_t fuse_mounts(int proc, const char* mountinfo, unsigned long* ids, size_t n, size_t platz) {
  const int fd = openat(proc, mountinfo, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return n;
  FILE* f = fdopen(fd, "r");
  if (!f) {
    close(fd);
    return n;
  }
  char zeile[4096];
  while (n < platz && fgets(zeile, sizeof zeile, f)) {
    unsigned haupt = 0, neben = 0;
    const char* trenner = strstr(zeile, " - ");
    if (!trenner || sscanf(zeile, "%*s %*s %u:%u", &haupt, &neben) != 2) continue;
    if (strncmp(trenner + 3, "fuse", 4) != 0) continue;
    // A connection is named by its file system's device number, as the kernel encodes it.
    const unsigned long id = ((unsigned long)haupt << 20) | neben;
    size_t i = 0;
    while (i < n && ids[i] != id) ++i;
    if (i == n) ids[n++] = id;
  }
  fclose(f);
  return n;
}

// The FUSE connections mounted in the mount namespace of any process that
// `proc` (a /proc) shows; each namespace's table is read once.
static size_t fuse_mounts_aller(int proc, unsigned long* ids, size_t platz) {
  size_t n = 0;
  const int kopie = dup(proc);
  DIR* d = kopie >= 0 ? fdopendir(kopie) : NULL;
  if (!d) {
    if (kopie >= 0) close(kopie);
    return 0;
  }
  rewinddir(d);
  ino_t gelesen[64];
  size_t gelesen_n = 0;
  for (struct dirent* e; (e = readdir(d));) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char pfad[300];
    snprintf(pfad, sizeof pfad, "%s/ns/mnt", e->d_name);
    struct stat ns;
    if (fstatat(proc, pfad, &ns, 0) == 0) {
      size_t i = 0;
      while (i < gelesen_n && gelesen[i] != ns.st_ino) ++i;
      if (i < gelesen_n) continue;
      if (gelesen_n < sizeof gelesen / sizeof gelesen[0]) gelesen[gelesen_n++] = ns.st_ino;
    }
    snprintf(pfad, sizeof pfad, "%s/mountinfo", e->d_name);
    n = fuse_mounts(proc, pfad, ids, n, platz);
  }
  closedir(d);
  return n;
}

static void abbrechen(unsigned long id) {
  char pfad[96];
  snprintf(pfad, sizeof pfad, VERBINDUNGEN "/%lu/abort", id);
  const int fd = open(pfad, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, "1", 1) < 0) {
  }
  close(fd);
}

// Requests of the connection `id` not answered yet; -1 when it is gone.
static long wartend(unsigned long id) {
  char pfad[96], text[32] = {0};
  snprintf(pfad, sizeof pfad, VERBINDUNGEN "/%lu/waiting", id);
  const int fd = open(pfad, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 ? strtol(text, NULL, 10) : -1;
}

// ---- the first process of the room -----------------------------------------

static void nichts(int signal) { (void)signal; }

static const int ende_signale[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

static void signale(void (*behandlung)(int)) {
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = behandlung;
  sigemptyset(&a.sa_mask);
  for (size_t i = 0; i < sizeof ende_signale / sizeof ende_signale[0]; ++i) sigaction(ende_signale[i], &a, NULL);
}

static int ergebnis(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

// The connections the room came with: those of the caller and the machine.
static struct verbindungen geerbt;

// Ends what is left in the room: its FUSE connections first, so that no
// driver waits for itself while its file system goes down, then every
// process. A connection mounted in the room that it came with is still the
// one it came with: its copy of that mount holds the connection's number.
static void raeumen(void) {
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc >= 0) {
    unsigned long ids[4 * PLATZ];
    const size_t n = fuse_mounts_aller(proc, ids, 4 * PLATZ);
    for (size_t i = 0; i < n; ++i)
      if (!enthalten(&geerbt, ids[i])) abbrechen(ids[i]);
    close(proc);
  }
  kill(-1, SIGKILL);
  while (waitpid(-1, NULL, 0) > 0 || errno == EINTR) {
  }
}

// Reaps what ended; the test's exit status in `status` once it has ended.
static int test_geendet(pid_t test, int* status) {
  int s = 0;
  for (pid_t p; (p = waitpid(-1, &s, WNOHANG)) > 0;)
    if (p == test) {
      *status = s;
      return 1;
    }
  return 0;
}

static int erster_prozess(char** argv, int lebt) {
  // Process 1 of a namespace gets only the signals it has a handler for;
  // here they wait, blocked, to be taken one by one.
  signale(nichts);
  sigset_t menge, vorher;
  sigemptyset(&menge);
  sigaddset(&menge, SIGCHLD);
  for (size_t i = 0; i < sizeof ende_signale / sizeof ende_signale[0]; ++i) sigaddset(&menge, ende_signale[i]);
  sigprocmask(SIG_BLOCK, &menge, &vorher);
  // Asked to end when the program that made the room dies; and when that
  // one was gone before the signal was asked for, its pipe is closed already.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return 127;
  struct pollfd p = {.fd = lebt, .events = POLLIN};
  if (poll(&p, 1, 0) != 0) return 127;
  close(lebt);
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, NULL) != 0) {
    fprintf(stderr, "testraum: cannot mount the namespace's /proc: %s\n", strerror(errno));
    return 127;
  }
  const pid_t test = fork();
  if (test < 0) return 127;
  if (test == 0) {
    signale(SIG_DFL);
    sigprocmask(SIG_SETMASK, &vorher, NULL);
    execvp(argv[0], argv);
    fprintf(stderr, "testraum: cannot start %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  int status = 0, code = 127;
  for (;;) {
    if (test_geendet(test, &status)) {
      code = ergebnis(status);
      break;
    }
    const struct timespec sekunde = {.tv_sec = 1};
    const int signal = sigtimedwait(&menge, NULL, &sekunde);
    if (signal <= 0 || signal == SIGCHLD) continue;
    // Asked to end: the test may clean up first, for a moment.
    kill(test, signal);
    code = 128 + signal;
    for (int i = 0; i < 50; ++i) {
      if (test_geendet(test, &status)) {
        code = ergebnis(status);
        break;
      }
      const struct timespec zehntel = {.tv_nsec = 100 * 1000 * 1000};
      nanosleep(&zehntel, NULL);
    }
    break;
  }
  raeumen();
  return code;
}

// ---- the guard -------------------------------------------------------------

// A connection the guard saw mounted in the room, and the inode of its
// folder in VERBINDUNGEN: a number taken again, after the room's
// connection has ended, by another program's connection has another folder.
struct gesehen {
  unsigned long id;
  ino_t ordner;
};

static ino_t ordner_von(unsigned long id) {
  char pfad[96];
  snprintf(pfad, sizeof pfad, VERBINDUNGEN "/%lu", id);
  struct stat st;
  return stat(pfad, &st) == 0 ? st.st_ino : 0;
}

static int gesehen_im_raum(const struct gesehen* g, size_t n, unsigned long id) {
  const ino_t ordner = ordner_von(id);
  for (size_t i = 0; i < n; ++i)
    if (g[i].id == id && g[i].ordner == ordner) return ordner != 0;
  return 0;
}

// Notes the connections mounted in the mount namespaces of the room's
// processes (`raum`: the room's /proc, which shows them all, also those in
// namespaces of their own), but for those the room came with.
static void raum_ansehen(int raum, struct gesehen* g, size_t* n) {
  unsigned long ids[4 * PLATZ];
  const size_t m = fuse_mounts_aller(raum, ids, 4 * PLATZ);
  for (size_t i = 0; i < m; ++i) {
    if (enthalten(&geerbt, ids[i]) || gesehen_im_raum(g, *n, ids[i])) continue;
    const ino_t ordner = ordner_von(ids[i]);
    if (ordner == 0) continue;
    if (*n == PLATZ) {
      // Full: those that have ended make room.
      size_t behalten = 0;
      for (size_t j = 0; j < *n; ++j)
        if (ordner_von(g[j].id) == g[j].ordner) g[behalten++] = g[j];
      *n = behalten;
      if (*n == PLATZ) return;
    }
    g[(*n)++] = (struct gesehen){ids[i], ordner};
  }
}

// The room's /proc once its first process (`erster` in the machine's) has
// mounted it: in the room's mount namespace, which the guard shares, it
// replaces the machine's, and its process 1 is that first process.
static int raum_proc(int wirt_proc, pid_t erster) {
  const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  char pfad[64];
  snprintf(pfad, sizeof pfad, "%d/ns/pid", (int)erster);
  struct stat dort, hier;
  if (fstatat(wirt_proc, pfad, &dort, 0) == 0 && fstatat(fd, "1/ns/pid", &hier, 0) == 0 &&
      dort.st_ino == hier.st_ino && dort.st_dev == hier.st_dev)
    return fd;
  close(fd);
  return -1;
}

// Holds the room's mount namespace until the room's first process has
// ended, which is after every process of the room. Meanwhile it notes the
// FUSE connections mounted in the room's namespaces, looking a few times a
// second. Once the program that made the room is gone, those of them that
// hang in the teardown of a nested mount namespace (requests waiting,
// mounted nowhere) are ended; another program's connections never are.
static void waechter(int erster, pid_t erster_pid, int lebt, int wirt_proc) {
  setsid();
  signale(SIG_IGN);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  static struct gesehen im_raum[PLATZ];
  size_t im_raum_n = 0;
  int raum = -1;
  unsigned long verdacht[PLATZ];
  size_t verdaechtig = 0;
  int ohne_eltern = 0;
  for (;;) {
    struct pollfd p[2] = {{.fd = erster, .events = POLLIN}, {.fd = ohne_eltern ? -1 : lebt, .events = POLLIN}};
    const int bereit = poll(p, 2, ohne_eltern ? 500 : 250);
    if (bereit < 0 && errno != EINTR) break;
    if (p[0].revents) break;
    if (p[1].revents) ohne_eltern = 1;
    if (raum < 0) raum = raum_proc(wirt_proc, erster_pid);
    if (raum >= 0) raum_ansehen(raum, im_raum, &im_raum_n);
    if (!ohne_eltern) continue;
    // The room's connections with requests waiting that no mount table of the machine holds any more.
    unsigned long gemountet[1024];
    const size_t n = fuse_mounts_aller(wirt_proc, gemountet, 1024);
    unsigned long neu[PLATZ];
    size_t neu_n = 0;
    DIR* d = opendir(VERBINDUNGEN);
    for (struct dirent* e; d && (e = readdir(d));) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      const unsigned long id = strtoul(e->d_name, NULL, 10);
      size_t i = 0;
      while (i < n && gemountet[i] != id) ++i;
      if (i < n || neu_n == PLATZ || !gesehen_im_raum(im_raum, im_raum_n, id) || wartend(id) <= 0) continue;
      // Twice in a row, half a second apart: not one being unmounted just now.
      for (size_t j = 0; j < verdaechtig; ++j)
        if (verdacht[j] == id) abbrechen(id);
      neu[neu_n++] = id;
    }
    if (d) closedir(d);
    memcpy(verdacht, neu, neu_n * sizeof neu[0]);
    verdaechtig = neu_n;
  }
  _exit(0);
}

// ---- the program -----------------------------------------------------------

// A mount point of mountinfo, its blanks and the like escaped as \ooo, decoded in place.
static void entschluesseln(char* feld) {
  char* aus = feld;
  for (const char* ein = feld; *ein;) {
    if (ein[0] == '\\' && ein[1] >= '0' && ein[1] <= '7' && ein[2] >= '0' && ein[2] <= '7' && ein[3] >= '0' &&
        ein[3] <= '7') {
      *aus++ = (char)((ein[1] - '0') * 64 + (ein[2] - '0') * 8 + (ein[3] - '0'));
      ein += 4;
    } else {
      *aus++ = *ein++;
    }
  }
  *aus = '\0';
}

// Lets go of the copies of other tests' drives the new mount namespace came
// with (their mount points hold "/ovrel-"): held here, their file systems,
// loop devices and FUSE drivers would stay until this test ends.
static void fremde_testlaufwerke_loslassen(void) {
  FILE* f = fopen("/proc/self/mountinfo", "r");
  if (!f) return;
  char* ziele[512];
  size_t n = 0;
  char zeile[4096];
  while (n < 512 && fgets(zeile, sizeof zeile, f)) {
    char ziel[4096];
    if (sscanf(zeile, "%*s %*s %*s %*s %4095s", ziel) != 1) continue;
    entschluesseln(ziel);
    if (strstr(ziel, "/ovrel-")) ziele[n++] = strdup(ziel);
  }
  fclose(f);
  // The deepest first.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (ziele[i] && ziele[j] && strlen(ziele[j]) > strlen(ziele[i])) {
        char* t = ziele[i];
        ziele[i] = ziele[j];
        ziele[j] = t;
      }
  for (size_t i = 0; i < n; ++i) {
    if (ziele[i]) umount2(ziele[i], MNT_DETACH);
    free(ziele[i]);
  }
}

static volatile pid_t weiter_an = 0;

static void weitergeben(int signal) {
  if (weiter_an > 0) kill(weiter_an, signal);
}

static pid_t warten(pid_t pid, int* status) {
  pid_t p;
  do p = waitpid(pid, status, 0);
  while (p < 0 && errno == EINTR);
  return p;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: testraum PROGRAM [ARGS...]\n");
    return 2;
  }
  if (unshare(CLONE_NEWNS) != 0) {
    if (errno != EPERM) {
      fprintf(stderr, "testraum: cannot make the test's mount namespace: %s\n", strerror(errno));
      return 127;
    }
    execvp(argv[1], argv + 1);
    fprintf(stderr, "testraum: cannot start %s: %s\n", argv[1], strerror(errno));
    return 127;
  }
  // Nothing mounted in the room reaches the machine, nor the other way.
  if (mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0) {
    fprintf(stderr, "testraum: cannot make the mounts private: %s\n", strerror(errno));
    return 127;
  }
  fremde_testlaufwerke_loslassen();
  // The FUSE connections the room came with, which stay the caller's.
  const int selbst = open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (selbst < 0) return 127;
  geerbt.n = fuse_mounts(selbst, "mountinfo", geerbt.ids, 0, PLATZ);
  close(selbst);
  if (geerbt.n == PLATZ) {
    fprintf(stderr, "testraum: more FUSE mounts than %d in the caller's mount table\n", PLATZ);
    return 127;
  }
  // The FUSE connections, to end them; the machine's /proc, for the guard.
  mount("fusectl", VERBINDUNGEN, "fusectl", 0, NULL);
  const int wirt_proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int rohr[2];
  if (wirt_proc < 0 || pipe2(rohr, O_CLOEXEC) != 0) return 127;

  int erster_fd = -1;
  struct clone_args a;
  memset(&a, 0, sizeof a);
  a.flags = CLONE_NEWPID | CLONE_PIDFD;
  a.pidfd = (uint64_t)(uintptr_t)&erster_fd;
  a.exit_signal = SIGCHLD;
  const pid_t erster = (pid_t)syscall(SYS_clone3, &a, sizeof a);
  if (erster < 0 && (errno == ENOSYS || errno == EPERM)) {
    // A kernel without clone3, or a sandbox that forbids it: the test runs as it is.
    execvp(argv[1], argv + 1);
    fprintf(stderr, "testraum: cannot start %s: %s\n", argv[1], strerror(errno));
    return 127;
  }
  if (erster < 0) {
    fprintf(stderr, "testraum: cannot start the namespace: %s\n", strerror(errno));
    return 127;
  }
  if (erster == 0) {
    close(rohr[1]);
    close(wirt_proc);
    _exit(erster_prozess(argv + 1, rohr[0]));
  }
  // The guard, no child of this program: CTest, killing a test, kills the
  // test's program and all its children, but not the guard.
  const pid_t zwischen = fork();
  if (zwischen == 0) {
    if (fork() == 0) {
      close(rohr[1]);
      waechter(erster_fd, erster, rohr[0], wirt_proc);
    }
    _exit(0);
  }
  if (zwischen > 0) warten(zwischen, NULL);
  close(rohr[0]);
  close(wirt_proc);

  weiter_an = erster;
  signale(weitergeben);
  int status = 0;
  if (warten(erster, &status) < 0) return 127;
  return ergebnis(status);
}
