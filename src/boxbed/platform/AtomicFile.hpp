// AtomicFile: a file written whole or not at all. The bytes go to a new file
// beside the target, created exclusively under a name nobody can guess (so
// never through a name or link that someone planted), flushed to the disk and
// renamed over the target; on any failure that file is removed and the target
// is left as it was.
//
// What is already at the path decides how it is written:
// - nothing: a new file, with the user's usual permissions (umask);
// - a regular file: replaced as above, keeping its permission bits (not the
//   set-user/group-ID bits, which a write clears anyway) and, where we may,
//   its owner and group;
// - a regular file with more than one hard link: written in place (the space
//   claimed first, then the bytes, cut to size, flushed), so that every name
//   for it sees the new bytes; a rename would leave the other names holding
//   the old ones. A full disk or a file-size limit is found before anything
//   changes; a failure later on can leave the file part-written;
// - a symbolic link: followed to its end, and that file is written as above,
//   its replacement made in its own folder; the link stays a link. A dangling
//   link gets the file it names, made there (as `>` in a shell would). Links
//   that name no path, as /proc's to open files (/dev/stdout), are written
//   through in place;
// - a character device or a FIFO: opened without creating or truncating
//   anything and written directly, nothing renamed. A FIFO that nobody reads
//   is a failure at once, not a wait;
// - a directory, a socket or a block device: refused, untouched. A picture or
//   a report written over a disk is never what was meant.
#pragma once

#include <cstddef>
#include <string>

namespace boxbed {

// Empty on success; otherwise the system's reason ("No space left on device"),
// or why the path was refused ("Is a socket, not a file").
std::string WriteFileAtomically(const std::string& target, const void* bytes, std::size_t size);

// Whether the two paths name the same file (the same device and inode), links
// followed; false when either does not exist. So that an output that is also
// one of the inputs can be refused before the input is read, let alone lost.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace boxbed
