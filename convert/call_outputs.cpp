/*
 * Remembers each output path and whether something was there when it was added, so that
 * destruction without m_keep set deletes only what is new. Paths must therefore be added before
 * they are written.
 */
#include "convert/call_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/cu_string.h"
#include "platform/input_file.h"
#include "platform/message_sink.h"

namespace {

bool Exists(const std::string& path) {
  // lstat looks at a symbolic link itself, so even a dangling link counts as existing and is kept.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

C_CallOutputs::~C_CallOutputs() {
  if (!m_keep) RemoveCreated();
}

void C_CallOutputs::Add(const char* path) {
  if (!path || !*path) return;
  m_outputs.push_back({path, Exists(path)});
}

bool C_CallOutputs::AddRegular(const char* path, const char* why) {
  if (!path || !*path) return true;
  struct stat st {};
  // A path that stat cannot find is accepted, since the output may not exist yet.
  if (stat(path, &st) == 0) {
    if (const char* kind = tn::NonRegularKind(st.st_mode)) {
      C_CUString text;
      text.Format("%s is %s, not a regular file: %s.", path, kind, why);
      tn::ShowMessage("Tonalis", text.c_str(), tn::kMbOk | tn::kMbIconError);
      return false;
    }
  }
  Add(path);
  return true;
}

bool C_CallOutputs::Overlaps(const char* input) const {
  if (!input) return false;
  struct stat in {};
  const bool inputExists = stat(input, &in) == 0;
  for (const S_Output& o : m_outputs) {
    if (o.path == input) return true;
    struct stat out {};
    // Device and inode reveal the same file behind another spelling or a link.
    if (inputExists && stat(o.path.c_str(), &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
      return true;
  }
  return false;
}

void C_CallOutputs::RemoveCreated() {
  for (const S_Output& o : m_outputs) {
    if (!o.existed && Exists(o.path)) unlink(o.path.c_str());
  }
}
