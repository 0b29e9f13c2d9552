#include <cstdio>

int main() {
  std::fputs("tessello-cli: the composer is being assembled\n", stderr);
  return 1;
}
