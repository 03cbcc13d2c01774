#pragma once
// Marks a function that a shared library exports by name. The libraries are
// built with hidden visibility, and each also has an explicit export list.
#define TN_EXPORT extern "C" __attribute__((visibility("default")))
