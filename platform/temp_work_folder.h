#pragma once
// The private working folder of one call. Working files of a chain (the
// resampled WAV, the decoded MP3, a temporary APM or binary) live in a fresh
// folder that only this user can enter, so no other process can guess, swap
// or read them; the folder goes with everything in it when the call ends.
#include <string>

namespace tn {

class C_TempWorkFolder {
 public:
  C_TempWorkFolder() = default;
  C_TempWorkFolder(const C_TempWorkFolder&) = delete;
  C_TempWorkFolder& operator=(const C_TempWorkFolder&) = delete;
  ~C_TempWorkFolder();

  // Makes the folder under the temporary folder, named prefix + six unique
  // characters; false when it cannot.
  bool Create(const char* prefix = "tonalis");
  // A new, empty file in the folder named prefix + six unique characters,
  // as the temporary-name service gives; empty on failure (or before Create).
  std::string UniqueName(const char* prefix);
  const std::string& Path() const { return m_path; }
  // Removes the folder now when nothing is left in it (Create makes a new
  // one when asked again).
  void RemoveIfEmpty();

 private:
  std::string m_path;
};

// Removes a folder with everything in it, never following a link.
void RemoveFolderTree(const std::string& path);

}  // namespace tn
