#pragma once
// Run-time libraries. The system names them as Windows does ("Name.dll");
// they are loaded as "libName.so". A name without a folder is loaded from
// the folder of the library that holds this code (never from the current
// folder or the search path), as the libraries of this system sit side by side.
#include <string>

namespace tn {

using ModuleHandle = void*;

// "Name.dll" (any case of ".dll") becomes "libName.so"; only the file name
// part changes, a folder in front stays. Other names stay as they are.
std::string MapLibraryName(const char* name);

// dlopen(RTLD_NOW | RTLD_LOCAL) of the mapped name. On failure the last
// error is 126 (the file or one it needs is missing) or 193 (not a loadable
// library), with the loader's message as its text.
ModuleHandle LoadLibrary(const char* name);
bool FreeLibrary(ModuleHandle module);
// dlsym; a missing name gives 127 with the loader's message as its text.
void* GetProcAddress(ModuleHandle module, const char* name);
// Full path of a loaded library; empty when it cannot be told.
std::string GetModuleFileName(ModuleHandle module);

}  // namespace tn
