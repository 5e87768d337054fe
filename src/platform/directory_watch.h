// Changes in folders, told by the kernel (inotify) as they happen: a
// process that waits for them costs nothing while nothing changes. A
// folder is watched by the folder, not by the files in it, so that a file
// replaced by a rename is still seen; a folder that goes away is seen
// from its parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pmw {

class DirectoryWatch {
 public:
  // What to be told of in a folder.
  enum Interest : uint32_t {
    FilesChanged = 1,  // a file written, made, removed, renamed, or its mode changed
    EntriesChanged = 2,  // only names made, removed or renamed (a parent folder)
  };
  struct Event {
    int watch = -1;     // as add returned it
    std::string name;   // the entry's name; "" for the folder itself
    bool folderGone = false;  // the folder itself was removed or renamed away
    bool overflow = false;    // events were lost: look at everything again
  };

  DirectoryWatch();
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // False with the reason when the kernel offers no watch.
  bool ok(std::string* err) const;
  // The descriptor to wait on (poll) for events.
  int descriptor() const { return fd_; }
  // A number for the folder's watch; -1 with the reason. A folder watched
  // twice keeps one watch with both interests.
  int add(const std::string& folder, Interest interest, std::string* err);
  void remove(int watch);
  // The events waiting now, without waiting for more.
  std::vector<Event> take();

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace pmw
