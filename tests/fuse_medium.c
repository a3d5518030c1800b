/*
 * Shared FUSE callbacks for test media that show one file under the root folder, plus a helper
 * that builds fuse_main's argument vector and starts the driver.
 */
#include "fuse_medium.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

/* Stays NULL until the medium sets it, and `medium_ordner_lesen` and `medium_oeffnen` dereference
   it. */
const char* medium_datei = NULL;

int medium_wurzel(const char* pfad, struct stat* st) {
  memset(st, 0, sizeof *st);
  /* For any other path, `st` is left zeroed for the caller to fill in. */
  if (strcmp(pfad, "/") != 0) return 0;
  st->st_mode = S_IFDIR | 0755;
  st->st_nlink = 2;
  return 1;
}

void medium_datei_attribute(struct stat* st, mode_t rechte, off_t groesse) {
  st->st_mode = S_IFREG | rechte;
  st->st_nlink = 1;
  st->st_size = groesse;
}

int medium_ordner_lesen(const char* pfad, void* puffer, fuse_fill_dir_t fuellen, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (strcmp(pfad, "/") != 0) return -ENOENT;
  fuellen(puffer, ".", NULL, 0, 0);
  fuellen(puffer, "..", NULL, 0, 0);
  /* The +1 skips the leading slash, so "/stumm" is listed as "stumm". */
  fuellen(puffer, medium_datei + 1, NULL, 0, 0);
  return 0;
}

int medium_oeffnen(const char* pfad, struct fuse_file_info* fi) {
  if (strcmp(pfad, medium_datei) != 0) return -ENOENT;
  fi->direct_io = 1;
  fi->keep_cache = 0;
  return 0;
}

int medium_falsch_aufgerufen(const char* programm, const char* aufruf) {
  fprintf(stderr, "usage: %s %s\n", programm, aufruf);
  return 2;
}

int medium_dienen(const char* programm, const char* ordner, const char* optionen, int vordergrund,
                  const struct fuse_operations* operationen) {
  /* Six slots: the program, the folder, an optional "-f", "-o", its options and the NULL
     terminator. */
  char* argumente[6];
  int n = 0;
  argumente[n++] = (char*)programm;
  argumente[n++] = (char*)ordner;
  if (vordergrund) argumente[n++] = "-f";
  argumente[n++] = "-o";
  argumente[n++] = (char*)optionen;
  argumente[n] = NULL;
  return fuse_main(n, argumente, operationen, NULL);
}
