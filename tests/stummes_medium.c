// A medium that never answers a read, for tests: a FUSE file system holding
// one file of 1 MiB, "stumm", whose every read the driver takes and never
// answers (a card reader or network share that hung). A process reading it
// then waits in the kernel for good, and a SIGKILL sent to it takes effect
// only once the read returns: when this program ends (its connection goes,
// and the read fails).
//
//   stummes_medium MOUNT_FOLDER
//
// Serves in the foreground until killed; the folder then needs unmounting.
// Nothing is cached above the file (direct I/O), so every read reaches it.
#include "fuse_medium.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

static int attribute(const char* pfad, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  if (medium_wurzel(pfad, st)) return 0;
  if (strcmp(pfad, medium_datei) != 0) return -ENOENT;
  medium_datei_attribute(st, 0644, 1 << 20);
  return 0;
}

// Takes the read and never answers it: this worker thread waits until the program is killed.
static int lesen(const char* pfad, char* puffer, size_t groesse, off_t offset, struct fuse_file_info* fi) {
  (void)pfad;
  (void)puffer;
  (void)groesse;
  (void)offset;
  (void)fi;
  for (;;) pause();
  return -EIO;
}

static const struct fuse_operations operationen = {
    .getattr = attribute,
    .readdir = medium_ordner_lesen,
    .open = medium_oeffnen,
    .read = lesen,
};

int main(int argc, char** argv) {
  if (argc != 2) return medium_falsch_aufgerufen(argv[0], "MOUNT_FOLDER");
  medium_datei = "/stumm";
  // A worker for every read that hangs, and more for the rest.
  return medium_dienen(argv[0], argv[1], "fsname=stummes_medium,max_threads=256", 1, &operationen);
}
