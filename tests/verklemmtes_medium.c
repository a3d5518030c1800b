// A FUSE file system for the tests of the test room: the file "da" answers
// (it holds "da\n"), a look at the file "haengt" is never answered.
//
//   verklemmtes_medium MOUNT_FOLDER [verklemmt]
//
// With "verklemmt" a thread of the driver itself looks at "haengt" once
// mounted: that thread then waits in the kernel for its own driver's
// answer, which never comes, and no signal ends that wait. Killed, the
// driver can't end, and its file system goes only once its connection is
// aborted (/sys/fs/fuse/connections/N/abort): a FUSE driver that waits for
// itself while its file system is taken down.
//
// Returns once mounted and serves in the background until unmounted.
#include "fuse_medium.h"

#include <errno.h>
#include <fuse_lowlevel.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char inhalt[] = "da\n";
static char haengt[PATH_MAX + 16];
static int verklemmt = 0;

static int attribute(const char* pfad, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  if (medium_wurzel(pfad, st)) return 0;
  if (strcmp(pfad, "/haengt") == 0) {
    // No answer while the driver serves; once its connection is ended, the driver can end.
    struct fuse_session* sitzung = fuse_get_session(fuse_get_context()->fuse);
    while (!fuse_session_exited(sitzung)) usleep(100 * 1000);
    return -EIO;
  }
  if (strcmp(pfad, "/da") != 0) return -ENOENT;
  medium_datei_attribute(st, 0444, sizeof inhalt - 1);
  return 0;
}
static int oeffnen(const char* pfad, struct fuse_file_info* fi) {
  (void)fi;
  return strcmp(pfad, "/da") == 0 ? 0 : -ENOENT;
}

static int lesen(const char* pfad, char* puffer, size_t groesse, off_t offset, struct fuse_file_info* fi) {
  (void)pfad;
  (void)fi;
  const off_t laenge = sizeof inhalt - 1;
  if (offset >= laenge) return 0;
  if ((off_t)groesse > laenge - offset) groesse = (size_t)(laenge - offset);
  memcpy(puffer, inhalt + offset, groesse);
  return (int)groesse;
}

static void* selbst_ansehen(void* nichts) {
  (void)nichts;
  struct stat st;
  stat(haengt, &st);
  return NULL;
}

static void* anfangen(struct fuse_conn_info* verbindung, struct fuse_config* einstellungen) {
  (void)verbindung;
  (void)einstellungen;
  pthread_t faden;
  if (verklemmt && pthread_create(&faden, NULL, selbst_ansehen, NULL) == 0) pthread_detach(faden);
  return NULL;
}

static const struct fuse_operations operationen = {
    .init = anfangen,
    .getattr = attribute,
    .open = oeffnen,
    .read = lesen,
};

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "verklemmt") != 0))
    return medium_falsch_aufgerufen(argv[0], "MOUNT_FOLDER [verklemmt]");
  verklemmt = argc == 3;
  // The driver serves from "/" once in the background.
  char ordner[PATH_MAX];
  if (!realpath(argv[1], ordner)) {
    perror(argv[1]);
    return 1;
  }
  snprintf(haengt, sizeof haengt, "%s/haengt", ordner);
  return medium_dienen(argv[0], ordner, "fsname=verklemmtes_medium", 0, &operationen);
}
