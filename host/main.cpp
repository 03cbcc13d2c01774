// tonalis: the command-line host. Placeholder until the command table lands.
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) { std::puts("tonalis 0.1.0"); return 0; }
  std::puts("usage: tonalis COMMAND ARGS...");
  return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 1;
}
