#pragma once
// Which file systems change behind this machine's back. On network and
// cluster file systems and on FUSE, another client, the server or the daemon
// changes entries without inotify hearing of it, and the client may answer
// from caches of its own for seconds. What the program learnt of such a
// folder holds only for the call that learnt it.

#include <string>

namespace qv {

// By the statfs f_type of the file system.
bool ChangesUnseenByInotify(unsigned long fileSystemType);
// Of the file system holding an open descriptor; true when it cannot be
// asked, the careful answer.
bool ChangesUnseenByInotifyAt(int descriptor);
// Of the file system holding an existing path; true when it cannot be asked.
bool ChangesUnseenByInotifyAt(const std::string& path);

}  // namespace qv
