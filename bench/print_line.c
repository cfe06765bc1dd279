/* The floor under vaskdb --version: a statically linked C program that
 * prints one line and ends. */
#include <stdio.h>

int main(void) {
  puts("vaskdb (KORVALIN)");
  return 0;
}
