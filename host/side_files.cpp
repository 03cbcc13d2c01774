/*
 * Works out from a command's arguments which extra files the call may leave, and tells afterwards
 * which of them it did. The constructor derives the paths and records the state of each one on
 * disk; the later queries read that list, and the one for written files compares it with the disk
 * again. The object must therefore be built before the export runs, and the written files asked
 * for after it.
 */
#include "host/side_files.h"

#include <cstdio>

#include "convert/array_header.h"
#include "convert/melody_file_names.h"

namespace host {
namespace {

// A file replaced by renaming shows another inode; one rewritten in place at the same size shows
// up by its modification time, which the size alone would miss.
bool Changed(const struct stat& a, const struct stat& b) {
  return a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_size != b.st_size ||
         a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SideFileHelp(const S_Command& command) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const S_SideFile& side : command.sideFiles) {
    const std::string name = command.args[static_cast<size_t>(side.arg)].name;
    switch (side.kind) {
      case E_SideFile::kBinaryHeader:
        lines.emplace_back(ArrayHeaderPathForBinary(name.c_str()), "The chip binary as a C array header");
        break;
      case E_SideFile::kTitleHeader:
        lines.emplace_back(ArrayHeaderPathForFile(name.c_str()),
                           "Array header named after " + name + "'s title; it replaces a file of that name (with a "
                           "warning first)");
        break;
      case E_SideFile::kClipFiles: {
        const std::string clip = SpeechClipPath(name.c_str(), "n");
        lines.emplace_back(ClipResourcePath(clip.c_str()),
                           "APM resource of each clip " + clip + " that is a WAV, left beside it when the name is free");
        lines.emplace_back(ClipBinaryPath(clip.c_str()), "Chip binary of each clip, left beside it when the name is free");
        break;
      }
    }
  }
  return lines;
}

// The positional words must reach as far as the command's argument list, because side.arg indexes
// them unchecked; the host compares the two counts first.
C_SideFiles::C_SideFiles(const S_Command& command, const std::vector<std::string>& positional) {
  auto add = [this](std::string path, E_SideFile kind, int arg) {
    if (path.empty()) return;
    S_File f;
    f.path = std::move(path);
    f.header = kind != E_SideFile::kClipFiles;
    f.titleHeader = kind == E_SideFile::kTitleHeader;
    f.namedAfter = arg;
    // lstat looks at a link itself, so a dangling link counts as existing. The recorded state
    // means something only when this is true.
    f.existed = lstat(f.path.c_str(), &f.before) == 0;
    m_files.push_back(std::move(f));
  };
  for (const S_SideFile& side : command.sideFiles) {
    const std::string& of = positional[static_cast<size_t>(side.arg)];
    switch (side.kind) {
      case E_SideFile::kBinaryHeader:
        add(ArrayHeaderPathForBinary(of.c_str()), side.kind, side.arg);
        break;
      case E_SideFile::kTitleHeader:
        add(ArrayHeaderPathForFile(of.c_str()), side.kind, side.arg);
        break;
      case E_SideFile::kClipFiles:
        for (int n = 1; n <= kSpeechClipCount; ++n) {
          const std::string clip = SpeechClipPath(of.c_str(), n);
          struct stat st {};
          // An absent clip adds nothing. With clips 1 and 3 present, the list gains up to four
          // entries: a resource and a binary for each.
          if (stat(clip.c_str(), &st) != 0) continue;
          add(ClipResourcePath(clip.c_str()), side.kind, side.arg);
          add(ClipBinaryPath(clip.c_str()), side.kind, side.arg);
        }
        break;
    }
  }
}

std::vector<std::string> C_SideFiles::Paths() const {
  std::vector<std::string> paths;
  for (const S_File& f : m_files) paths.push_back(f.path);
  return paths;
}

std::vector<std::string> C_SideFiles::Headers() const {
  std::vector<std::string> paths;
  for (const S_File& f : m_files) {
    if (f.header) paths.push_back(f.path);
  }
  return paths;
}

void C_SideFiles::WarnBeforeReplacing(const std::vector<std::string>& positional) const {
  for (const S_File& f : m_files) {
    if (!f.titleHeader || !f.existed) continue;
    std::fprintf(stderr, "warning: %s exists and will be replaced by the array header of %s\n", f.path.c_str(),
                 positional[static_cast<size_t>(f.namedAfter)].c_str());
  }
}

std::vector<std::string> C_SideFiles::Written() const {
  std::vector<std::string> written;
  for (const S_File& f : m_files) {
    struct stat now {};
    if (lstat(f.path.c_str(), &now) != 0) continue;
    // A file that was there before and has not changed is left out, so an older side file is not
    // announced as written.
    if (!f.existed || Changed(f.before, now)) written.push_back(f.path);
  }
  return written;
}

}  // namespace host
