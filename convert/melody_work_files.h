#pragma once
// The working files of one melody call. The melody steps name their working
// files after the user's files (song_out_tmp.mid, song.imf beside song.mid,
// song_1.bin beside song_1.wav). A call takes such a name only when no file
// is there yet, by creating it empty itself; when the name is taken (the
// user's own song.imf, or what an earlier run left), the file is made under
// the same name in the call's private folder instead. So a call never
// writes over or deletes a file it did not create.
//
// Working files go when the call ends, whether it succeeded or not; the few
// by-products that stay beside the user's files (Keep) stay only when the
// step that made them succeeded.
#include <string>
#include <vector>

#include "platform/temp_work_folder.h"

class C_MelodyWorkFiles {
 public:
  C_MelodyWorkFiles() = default;
  C_MelodyWorkFiles(const C_MelodyWorkFiles&) = delete;
  C_MelodyWorkFiles& operator=(const C_MelodyWorkFiles&) = delete;
  // Removes every file the call claimed and did not keep.
  ~C_MelodyWorkFiles();

  // The path to use for the wanted name: the name itself when it was free
  // (now an empty file of this call) or was claimed before in this call,
  // else the same file name in a folder of its own in the private folder.
  // Empty when neither can be had.
  std::string Claim(const std::string& wanted);
  // The same file name in a folder of its own in the private folder.
  std::string ClaimPrivate(const std::string& wanted);
  // The file stays after the call.
  void Keep(const std::string& path);
  // Deletes the file now when this call claimed it; any other file stays.
  void Remove(const std::string& path);

  // A path where a foreign library may write the target's bytes: a new
  // file in the private folder. Empty on failure.
  std::string FreshPathFor(const std::string& target);
  // Completes FreshPathFor: true when the library wrote something (or, when
  // an empty file may be its answer, anything at all); the bytes then go to
  // the target whole.
  bool Deliver(const std::string& fresh, const std::string& target, bool mayBeEmpty = false);

  // A new unique file in the private folder (empty on failure).
  std::string PrivateName(const char* prefix);

 private:
  struct S_File {
    std::string wanted;
    std::string path;
    bool kept = false;
    bool removed = false;
  };
  S_File* Find(const std::string& path);

  std::vector<S_File> m_files;
  tn::C_TempWorkFolder m_private;
  int m_folders = 0;
};
