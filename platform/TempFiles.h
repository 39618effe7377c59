#pragma once

// The temporary files that created streams write before moving them into place, kept in one
// list so that a signal that ends the process removes them first.
//
// The signals are taken by a thread of their own rather than by a handler, so the removal is
// ordinary code: making and removing a listed file and taking it off the list take the list's
// lock, and the thread that ends the process takes it for good. A file is thus either still
// listed and removed, or in place and complete (a rename is one step, which the removal finds
// done or not begun: the rename then fails); no new file is made after it.

#include <string>

namespace acip::temp_files {

// mkstemp(3) of name, a template ending in "XXXXXX"; the new file is listed. Returns its
// descriptor, or -1 with errno set.
int Create(std::string& name);
// Renames the listed file to target and takes it off the list; false with errno set.
bool MoveInto(const std::string& name, const std::string& target);
// Removes the listed file and takes it off the list.
void Remove(const std::string& name);

// From now on SIGINT, SIGTERM, SIGHUP and SIGXFSZ end the process as they would have, with the
// same status, but only after every listed file is removed; a signal that the process was
// started with set to be ignored (nohup, a shell's trap '') stays ignored. Call it once, at the
// start of main, before any other thread is started: it blocks the signals in the calling
// thread, whose mask the later threads inherit, and waits for them in a thread of its own.
// Returns false, with errno set and nothing changed, when that thread can't be started.
bool RemoveOnSignals();
// To be called when a write fails with EFBIG: the file size limit is reached. With SIGXFSZ
// blocked by RemoveOnSignals() the write failed instead of ending the process; the process now
// ends by SIGXFSZ as it would have, once the files are removed. Returns when RemoveOnSignals()
// is not in force or SIGXFSZ is ignored: the write is then an error like any other.
void FileSizeLimitReached();

}  // namespace acip::temp_files
