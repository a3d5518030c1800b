// The block-device cache under FUSE mounts, for platform/linux only.
//
// A FUSE driver (exfat-fuse, ntfs-3g) reads its medium through the block
// device's page cache, so a read that passes the file's own cache may still
// come from memory. The driver writes through that cache too: a copy's
// bytes reach the medium only with an fsync of the copy (which the driver
// passes to its device; `sync_file_range` on the file reaches no further
// than the driver), and only pages written to the medium can be dropped.
// Before a read meant to reach the medium, the device's cached pages are
// written out and dropped, but only where something may sit there that the
// medium doesn't hold: at the first read from the device, after this program
// wrote to it, and, on a device this program writes to (where others may
// write too), when the last drop is more than a moment old. A card, which the
// program only reads, keeps its driver's read-ahead and metadata from one file
// to the next for the whole run: a drop would throw away the device's
// read-ahead, which the card then reads again. Thread-safe.
#pragma once

namespace ovrel {

// Whether the file open at `fd` lies on a FUSE mount.
bool auf_fuse(int fd);

// Before a read from the medium of the file open at `fd`: drops the cache
// of its FUSE device when it may hold what the medium doesn't, after writing
// what it holds unwritten to the medium when this program wrote there. False
// when that was needed and couldn't be done (the device can't be opened, as
// without disk rights, or refused the write), so the caller knows the read
// may come from a cache. True at once for a file not on a FUSE mount.
bool fuse_cache_verwerfen(int fd);

// Before the read-back of a file this program didn't flush itself (a copy
// left by an earlier run): writes the file open at `fd` through its FUSE
// driver to the device, and has the next `fuse_cache_verwerfen` write the
// device out and drop its cache. False when the driver refused; true at once
// for a file not on a FUSE mount.
bool fuse_sichern(int fd);

// Before a plain read of the file, or a listing of the folder, open at `fd`:
// at the first read from its FUSE device, drops the device's cache as
// `fuse_cache_verwerfen` would, so that a card's first look (its walk, its
// probe) comes first and what the driver read of the device for it stays for
// the reads past the cache that follow.
void fuse_erster_zugriff(int fd);

// After data was written to the file open at `fd` (and flushed): the next
// read from its FUSE device drops the device's cache first.
void fuse_geschrieben(int fd);

}  // namespace ovrel
