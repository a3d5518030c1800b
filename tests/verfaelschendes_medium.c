// A medium that keeps some written bytes wrong, for tests: a FUSE file system
// holding one file, "bild", the image file given, whose every 512-byte
// sector written with `MARKE` at its start is stored with one byte flipped.
// What is read is what was stored. A loop device on that file, with a file
// system on it, then gives a drive whose marked copies differ on the medium
// from what the driver wrote, while every cache above the medium still holds
// the bytes as written.
//
//   verfaelschendes_medium IMAGE MOUNT_FOLDER
//
// Returns once mounted and serves in the background until unmounted.
// Nothing is cached above the file (direct I/O), so a read reaches the image.
#include "fuse_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MARKE "OVREL-VERFAELSCH"
#define SEKTOR 512
#define KIPPSTELLE 100  // the byte of a marked sector stored flipped

static int bild = -1;

static int attribute(const char* pfad, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  if (medium_wurzel(pfad, st)) return 0;
  if (strcmp(pfad, medium_datei) != 0) return -ENOENT;
  struct stat echt;
  if (fstat(bild, &echt) != 0) return -errno;
  medium_datei_attribute(st, 0600, echt.st_size);
  st->st_blocks = echt.st_blocks;
  return 0;
}

static int lesen(const char* pfad, char* puffer, size_t groesse, off_t offset, struct fuse_file_info* fi) {
  (void)pfad;
  (void)fi;
  size_t gelesen = 0;
  while (gelesen < groesse) {
    ssize_t n = pread(bild, puffer + gelesen, groesse - gelesen, offset + (off_t)gelesen);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    gelesen += (size_t)n;
  }
  return (int)gelesen;
}

static int schreiben(const char* pfad, const char* daten, size_t groesse, off_t offset, struct fuse_file_info* fi) {
  (void)pfad;
  (void)fi;
  char* kopie = malloc(groesse ? groesse : 1);
  if (!kopie) return -ENOMEM;
  memcpy(kopie, daten, groesse);
  // Every sector that starts within the write and lies in it whole.
  off_t erster = (offset + SEKTOR - 1) / SEKTOR * SEKTOR;
  for (off_t s = erster; s + SEKTOR <= offset + (off_t)groesse; s += SEKTOR) {
    char* sektor = kopie + (s - offset);
    if (memcmp(sektor, MARKE, strlen(MARKE)) == 0) sektor[KIPPSTELLE] ^= 0x5a;
  }
  size_t geschrieben = 0;
  while (geschrieben < groesse) {
    ssize_t n = pwrite(bild, kopie + geschrieben, groesse - geschrieben, offset + (off_t)geschrieben);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int fehler = errno;
      free(kopie);
      return -fehler;
    }
    geschrieben += (size_t)n;
  }
  free(kopie);
  return (int)groesse;
}

static int sichern(const char* pfad, int nur_daten, struct fuse_file_info* fi) {
  (void)pfad;
  (void)fi;
  return (nur_daten ? fdatasync(bild) : fsync(bild)) == 0 ? 0 : -errno;
}

static const struct fuse_operations operationen = {
    .getattr = attribute,
    .readdir = medium_ordner_lesen,
    .open = medium_oeffnen,
    .read = lesen,
    .write = schreiben,
    .fsync = sichern,
};

int main(int argc, char** argv) {
  if (argc != 3) return medium_falsch_aufgerufen(argv[0], "IMAGE MOUNT_FOLDER");
  bild = open(argv[1], O_RDWR | O_CLOEXEC);
  if (bild < 0) {
    perror(argv[1]);
    return 1;
  }
  medium_datei = "/bild";
  return medium_dienen(argv[0], argv[2], "fsname=verfaelschendes_medium", 0, &operationen);
}
