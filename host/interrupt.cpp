#include "host/interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sibling_file.h"
#include "platform/temp_file.h"
#include "platform/temp_work_folder.h"

namespace host {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A folder that holds a path argument, held open from before the call, so
// that what is removed afterwards lies in the folder that was listed even
// when its path names another one by then; what was in it before the call,
// and the names the call may create there.
struct S_Folder {
  int fd = -1;
  std::set<std::string> before;
  std::set<std::string> named;     // the arguments' own names
  std::vector<std::string> titles;  // their names without the extension
};

bool IsNumber(const char* text) {
  if (*text == '-' || *text == '+') ++text;
  if (!*text) return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

std::set<std::string> ListFolder(int folder) {
  std::set<std::string> names;
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  if (DIR* dir = fdopendir(fd)) {
    while (const dirent* e = readdir(dir)) names.insert(e->d_name);
    closedir(dir);
  } else {
    close(fd);
  }
  return names;
}

// The folders of every argument after the command that may be a path
// (neither an option nor a number; after "--" any word), with what they
// hold now. A folder that cannot be opened and listed is left alone.
std::map<std::string, S_Folder> WatchFolders(int argc, char** argv) {
  std::map<std::string, S_Folder> folders;
  bool command = true;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!command && !optionsEnded && std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (!*arg || (!optionsEnded && arg[0] == '-' && arg[1]) || IsNumber(arg)) continue;
    if (command) {
      command = false;
      continue;
    }
    const std::string path(arg);
    // Both separators, as the libraries take them.
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") continue;
    auto [it, added] = folders.try_emplace(folder);
    if (added) {
      it->second.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      it->second.before = ListFolder(it->second.fd);
    }
    it->second.named.insert(name);
    const size_t dot = name.rfind('.');
    it->second.titles.push_back(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
  }
  return folders;
}

bool MayHaveMade(const S_Folder& folder, const std::string& name, pid_t child) {
  if (folder.before.count(name)) return false;
  if (tn::IsSiblingWorkName(name, child) || folder.named.count(name)) return true;
  for (const std::string& title : folder.titles) {
    if (name == title) return true;
    if (name.size() > title.size() && name.compare(0, title.size(), title) == 0 &&
        (name[title.size()] == '.' || name[title.size()] == '_'))
      return true;
  }
  return false;
}

// Removes the regular files of this user that the killed call made beside
// the user's files.
void RemoveWhatTheCallMade(const std::map<std::string, S_Folder>& folders, pid_t child) {
  for (const auto& [path, folder] : folders) {
    if (folder.fd < 0) continue;
    for (const std::string& name : ListFolder(folder.fd)) {
      if (!MayHaveMade(folder, name, child)) continue;
      struct stat st {};
      if (fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_uid == geteuid())
        unlinkat(folder.fd, name.c_str(), 0);
    }
  }
}

void CloseFolders(const std::map<std::string, S_Folder>& folders) {
  for (const auto& [path, folder] : folders) {
    if (folder.fd >= 0) close(folder.fd);
  }
}

bool Ignored(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

void SuperviseCall(int argc, char** argv) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, nullptr);
  // The parent waits for its child: a SIGCHLD ignored by whoever started
  // the host would reap the child unseen.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &plain, nullptr);

  sigset_t wait, old;
  sigemptyset(&wait);
  sigaddset(&wait, SIGCHLD);
  for (int sig : kStopSignals) {
    if (!Ignored(sig)) sigaddset(&wait, sig);
  }
  // Held from before the private folder exists, so that no signal can end
  // the host between its making and the wait.
  sigprocmask(SIG_BLOCK, &wait, &old);
  const std::map<std::string, S_Folder> folders = WatchFolders(argc, argv);
  std::string privateTmp;
  if (!tn::CreateTempDirectory("tonalis-host-", &privateTmp)) privateTmp.clear();

  const pid_t parent = getpid();
  const pid_t child = privateTmp.empty() ? -1 : fork();
  if (child == 0) {
    // The child dies with the parent, even when the parent is killed hard.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(128 + SIGKILL);
    CloseFolders(folders);
    setenv("TMPDIR", privateTmp.c_str(), 1);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return;
  }
  if (child < 0) {
    // Unguarded: the call runs here, with the temporary folder it was given.
    CloseFolders(folders);
    tn::RemoveFolderTree(privateTmp);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return;
  }

  int stopped = 0;
  int status = 0;
  for (;;) {
    int sig = 0;
    if (sigwait(&wait, &sig) != 0) continue;
    if (sig == SIGCHLD) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) break;
      continue;
    }
    // Nothing more may be written while the call's files are removed.
    stopped = sig;
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    break;
  }
  if (!stopped && WIFSIGNALED(status)) stopped = WTERMSIG(status);
  if (stopped) RemoveWhatTheCallMade(folders, child);
  tn::RemoveFolderTree(privateTmp);
  if (stopped) {
    std::fprintf(stderr, "error: stopped by %s; the call's working files and partial outputs are removed\n",
                 strsignal(stopped));
    _exit(128 + stopped);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace host
