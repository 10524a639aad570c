// VORN: parses the platform flags, builds the machine and runs the shell.
#include <cstdio>

int main() {
  std::puts("VORN - ATA disk diagnostic and repair console (under construction)");
  return 0;
}
