// A drive that fails while it is read, for tests: a FUSE file system that
// shows a folder of the test's own, read-only, as it is, but for two faults
// named on the command line by their paths on the medium:
//
//   ausfallendes_medium FOLDER MOUNT_FOLDER [eio:/PATH]... [tot:/PATH]...
//
// "eio:" a file whose every read fails with EIO, on a medium that stays (a
// bad sector); "tot:" a file whose first read ends the driver itself (the
// drive pulled in the middle of a read): that read and every later call on
// the medium fail, as on a drive gone, until the folder is unmounted.
//
// Serves in the foreground until killed or ended by a "tot:" file; the
// folder then needs unmounting. Nothing is cached above the files (direct
// I/O), so every read reaches the driver.
#include "fuse_medium.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#define HOECHSTENS 16

static const char* quelle = NULL;
static const char* eio[HOECHSTENS];
static int eio_anzahl = 0;
static const char* tot[HOECHSTENS];
static int tot_anzahl = 0;

static int unter(const char* pfad, const char** liste, int anzahl) {
  for (int i = 0; i < anzahl; ++i)
    if (strcmp(pfad, liste[i]) == 0) return 1;
  return 0;
}

// The file below the shown folder; -ENAMETOOLONG when it doesn't fit.
static int echt(const char* pfad, char* aus) {
  int n = snprintf(aus, PATH_MAX, "%s%s", quelle, pfad);
  return n < 0 || n >= PATH_MAX ? -ENAMETOOLONG : 0;
}

static int attribute(const char* pfad, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  char datei[PATH_MAX];
  int r = echt(pfad, datei);
  if (r != 0) return r;
  return lstat(datei, st) == 0 ? 0 : -errno;
}

static int ordner_lesen(const char* pfad, void* puffer, fuse_fill_dir_t fuellen, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  char ordner[PATH_MAX];
  int r = echt(pfad, ordner);
  if (r != 0) return r;
  DIR* d = opendir(ordner);
  if (!d) return -errno;
  struct dirent* e;
  while ((e = readdir(d)) != NULL) fuellen(puffer, e->d_name, NULL, 0, 0);
  closedir(d);
  return 0;
}

static int oeffnen(const char* pfad, struct fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  char datei[PATH_MAX];
  int r = echt(pfad, datei);
  if (r != 0) return r;
  int fd = open(datei, O_RDONLY);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  fi->direct_io = 1;
  fi->keep_cache = 0;
  return 0;
}

static int lesen(const char* pfad, char* puffer, size_t groesse, off_t offset, struct fuse_file_info* fi) {
  if (unter(pfad, tot, tot_anzahl)) _exit(0);
  if (unter(pfad, eio, eio_anzahl)) return -EIO;
  size_t gelesen = 0;
  while (gelesen < groesse) {
    ssize_t n = pread((int)fi->fh, puffer + gelesen, groesse - gelesen, offset + (off_t)gelesen);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    gelesen += (size_t)n;
  }
  return (int)gelesen;
}

static int schliessen(const char* pfad, struct fuse_file_info* fi) {
  (void)pfad;
  close((int)fi->fh);
  return 0;
}

static int platz(const char* pfad, struct statvfs* st) {
  char datei[PATH_MAX];
  int r = echt(pfad, datei);
  if (r != 0) return r;
  return statvfs(datei, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations operationen = {
    .getattr = attribute,
    .open = oeffnen,
    .read = lesen,
    .statfs = platz,
    .release = schliessen,
    .readdir = ordner_lesen,
};

int main(int argc, char** argv) {
  if (argc < 3) return medium_falsch_aufgerufen(argv[0], "FOLDER MOUNT_FOLDER [eio:/PATH]... [tot:/PATH]...");
  quelle = argv[1];
  for (int i = 3; i < argc; ++i) {
    if (strncmp(argv[i], "eio:", 4) == 0 && eio_anzahl < HOECHSTENS) eio[eio_anzahl++] = argv[i] + 4;
    else if (strncmp(argv[i], "tot:", 4) == 0 && tot_anzahl < HOECHSTENS) tot[tot_anzahl++] = argv[i] + 4;
    else return medium_falsch_aufgerufen(argv[0], "FOLDER MOUNT_FOLDER [eio:/PATH]... [tot:/PATH]...");
  }
  return medium_dienen(argv[0], argv[2], "ro,fsname=ausfallendes_medium", 1, &operationen);
}
