#pragma once
// The temporary folder and unique temporary names.
#include <string>

namespace tn {

// $TMPDIR when it is set and not empty, else /tmp; always ends in "/".
std::string GetTempPath();

// A new, empty file named folder + prefix + six unique characters (mkstemp),
// like the Windows temporary-name service, which also creates the file. A
// null or empty folder means GetTempPath(). A prefix holding "/" is refused
// (87), so the file always lands in the folder asked for. The file stays
// until its user deletes it.
bool GetTempFileName(const char* folder, const char* prefix, std::string* name);
// The same, open: the descriptor (read and write) of the new file, or -1.
// Writing through it means the name is never opened again.
int CreateTempFile(const char* folder, const char* prefix, std::string* name);

// A new folder that only this user can enter, under GetTempPath(), named
// prefix + six unique characters; the result has no trailing "/".
bool CreateTempDirectory(const char* prefix, std::string* path);

}  // namespace tn
