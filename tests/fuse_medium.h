// What the tests' FUSE media (tests/stummes_medium.c, verklemmtes_medium.c,
// verfaelschendes_medium.c) have in common: a root folder, a regular file's
// attributes, a root folder that lists the medium's one file, that file
// opened with nothing cached above it, and the driver's start. Each medium
// keeps its own fault in its own file.
#pragma once

#ifndef FUSE_USE_VERSION
#define FUSE_USE_VERSION 31
#endif
#include <fuse.h>
#include <sys/stat.h>

// The medium's one file, with its leading slash ("/stumm"), for
// `medium_ordner_lesen` and `medium_oeffnen`; set before the driver serves.
extern const char* medium_datei;

// Clears `st`; for the root folder "/" fills it in and returns 1, for any
// other path returns 0.
int medium_wurzel(const char* pfad, struct stat* st);

// Fills in `st` for a regular file with the permissions `rechte`, `groesse`
// bytes long.
void medium_datei_attribute(struct stat* st, mode_t rechte, off_t groesse);

// readdir: the root folder holds `medium_datei`, nothing else is a folder.
int medium_ordner_lesen(const char* pfad, void* puffer, fuse_fill_dir_t fuellen, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags);

// open: `medium_datei` opens with direct I/O and no kept cache, so every
// read reaches the driver; any other path isn't there.
int medium_oeffnen(const char* pfad, struct fuse_file_info* fi);

// Says how `programm` is called (`aufruf`, its arguments: "MOUNT_FOLDER") on
// stderr, and returns the exit status for a wrong call, 2.
int medium_falsch_aufgerufen(const char* programm, const char* aufruf);

// Mounts `operationen` at `ordner` with the mount options `optionen` (for
// "-o") and serves them: with `vordergrund` in the foreground until killed,
// otherwise returning once mounted and serving in the background until
// unmounted. What fuse_main returns.
int medium_dienen(const char* programm, const char* ordner, const char* optionen, int vordergrund,
                  const struct fuse_operations* operationen);
