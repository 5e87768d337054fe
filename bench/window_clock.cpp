// The harness's stopwatch: starts a program, and reports the milliseconds
// from its start to each window named being mapped, or, with no window
// named, to its end; then its peak resident memory in KiB (ru_maxrss, what
// /usr/bin/time -f %M reports) and how it ended. Windows are waited for by
// X events (MapNotify on the root window), not by polling, so the wait
// costs the machine nothing while the program starts.
//
// Usage: pmw-window-clock [--window TITLE [--key KEYSYM]]... [--settle MS]
//                         [--timeout SECONDS] -- PROGRAM [ARGUMENT...]
//   --window TITLE  wait for a top-level window with exactly this title
//   --key KEYSYM    then give that window the focus and press the key
//                   (XTest, as a person's key press reaches it)
//   --settle MS     after the last window, let the program run this long
//                   (default 200: it paints), then end it with SIGTERM
// Prints one line: the milliseconds for each window (or to the end), the
// peak memory in KiB, and the exit status (128 + signal when killed by
// one other than the harness's SIGTERM). The program's standard output
// goes to /dev/null; its standard error is left as it is.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Step {
  std::string title;
  std::string key;  // empty: none
};

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "pmw-window-clock: %s\nusage: pmw-window-clock [--window TITLE [--key KEYSYM]]... "
               "[--settle MS] [--timeout SECONDS] -- PROGRAM [ARGUMENT...]\n",
               why);
  std::exit(2);
}

std::string titleOf(Display* dpy, Window w) {
  static const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data && type == utf8) {
    title.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  if (data) XFree(data);
  return title;
}

// A window that went away while we looked at it is not an error.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<Step> steps;
  int settleMs = -1;
  double timeoutMs = 60000;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc) usage(("missing value after " + a).c_str());
    if (a == "--window") steps.push_back({argv[++i], ""});
    else if (a == "--key") {
      if (steps.empty()) usage("--key follows a --window");
      steps.back().key = argv[++i];
    } else if (a == "--settle") settleMs = std::atoi(argv[++i]);
    else if (a == "--timeout") timeoutMs = std::atof(argv[++i]) * 1000;
    else usage(("unknown option " + a).c_str());
  }
  if (i >= argc) usage("no program given");
  if (settleMs < 0) settleMs = steps.empty() ? 0 : 200;

  Display* dpy = nullptr;
  Window root = 0;
  if (!steps.empty()) {
    // A loaded server can turn a connection away for a moment; the clock
    // has not started yet.
    for (int attempt = 0; !dpy && attempt < 50; ++attempt) {
      if (attempt) usleep(100000);
      dpy = XOpenDisplay(nullptr);
    }
    if (!dpy) usage("cannot open the display");
    int event, error, major, minor;
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) usage("the X server has no XTest");
    XSetErrorHandler(ignoreErrors);
    root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (dpy) posix_spawn_file_actions_addclose(&actions, ConnectionNumber(dpy));
  pid_t pid;
  const double start = nowMs();
  if (int e = posix_spawn(&pid, argv[i], &actions, nullptr, argv + i, environ); e != 0) {
    std::fprintf(stderr, "pmw-window-clock: cannot start %s: %s\n", argv[i], std::strerror(e));
    return 2;
  }
  posix_spawn_file_actions_destroy(&actions);

  int status = 0;
  rusage usage{};
  bool ended = false;
  std::vector<double> marks;
  std::set<Window> mapped;
  size_t next = 0;
  auto matches = [&](Window w) { return next < steps.size() && titleOf(dpy, w) == steps[next].title; };
  auto reached = [&](Window w) {
    marks.push_back(nowMs() - start);
    if (!steps[next].key.empty()) {
      KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(steps[next].key.c_str()));
      XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
      XTestFakeKeyEvent(dpy, code, True, CurrentTime);
      XTestFakeKeyEvent(dpy, code, False, CurrentTime);
      XFlush(dpy);
    }
    ++next;
  };
  while (next < steps.size() && !ended) {
    while (next < steps.size() && XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == CreateNotify) {
        // A title may come after the map, and a window manager maps a
        // window inside its frame, out of the root's sight: watch the
        // window itself too.
        XSelectInput(dpy, ev.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
      } else if (ev.type == MapNotify) {
        // Seen from the root and from the window itself: counted once.
        if (mapped.insert(ev.xmap.window).second && matches(ev.xmap.window)) reached(ev.xmap.window);
      } else if (ev.type == UnmapNotify) {
        mapped.erase(ev.xunmap.window);
      } else if (ev.type == DestroyNotify) {
        mapped.erase(ev.xdestroywindow.window);
      } else if (ev.type == PropertyNotify && mapped.count(ev.xproperty.window)) {
        if (matches(ev.xproperty.window)) reached(ev.xproperty.window);
      }
    }
    if (next == steps.size()) break;
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
    if (nowMs() - start > timeoutMs) break;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, 50);  // woken by the X event; the timeout only looks at the program
  }
  const bool allSeen = next == steps.size();
  bool terminated = false;
  if (steps.empty()) {
    // No window to wait for: the time is the program's whole run.
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    marks.push_back(nowMs() - start);
  } else {
    if (allSeen) {
      const double until = nowMs() + settleMs;
      while (!ended && nowMs() < until) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) ended = true;
        else usleep(10000);
      }
    }
    if (!ended) {
      kill(pid, SIGTERM);
      terminated = true;
      while (wait4(pid, &status, 0, &usage) < 0) {
      }
    }
  }
  if (dpy) XCloseDisplay(dpy);

  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (terminated && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) code = 0;
  if (!allSeen) {
    std::fprintf(stderr, "pmw-window-clock: no window \"%s\" %s\n", steps[next].title.c_str(),
                 ended ? "before the program ended" : "in time");
    code = code ? code : 124;
  }
  for (double m : marks) std::printf("%.3f ", m);
  std::printf("%ld %d\n", usage.ru_maxrss, code);
  return allSeen ? 0 : 1;
}
