// Keeps a static library valid before its area has any source.
