// Files and folders the host makes on the way to a file the user asked for (a file written
// beside its target and renamed over it, a folder reports are gathered in). They must not
// outlive the process when a second interrupt ends it at once: removeTemporaries() takes them
// away from inside a signal handler.
#ifndef HOST_FILES_TEMPORARIES_H
#define HOST_FILES_TEMPORARIES_H

#include <string>
#include <sys/types.h>

namespace host {
namespace files {

// Notes a temporary file, or a folder (removed with the files it holds, one level deep).
// Answers false when the path is too long or every place is taken: the path is then not
// noted, and the caller carries on all the same.
bool noteTemporary(const std::string& path, bool folder);
// The temporary became the file asked for, or is gone: it is no longer removed.
void forgetTemporary(const std::string& path);
// Makes a new file of a random name starting with `prefix` in the folder of `path` (never an
// existing file, nor through a link; closed on exec), gives it `mode` and notes it. Answers its
// descriptor and its path in *temp, or -1 with errno set.
int makeTemporaryBeside(const std::string& path, const char* prefix, mode_t mode,
                        std::string* temp);
// The mode a new file gets: 0666 less the umask.
mode_t newFileMode();
// Removes every noted temporary. Async-signal-safe: it calls only unlink, rmdir and the
// system's own calls for reading a folder.
void removeTemporaries() noexcept;

} // namespace files
} // namespace host

#endif
