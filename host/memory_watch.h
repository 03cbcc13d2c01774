#pragma once
// Whether an allocation failed while the host ran a call. The host replaces
// the global operator new, which the libraries it loads use too, only to
// note a failure: the library still sees std::bad_alloc (or null) and fails
// the call its own way; the host can then name the reason. A sanitizer
// build keeps the sanitizer's operator new, and nothing is noted.
namespace host {

void ResetMemoryWatch();
bool MemoryRanOut();

}  // namespace host
