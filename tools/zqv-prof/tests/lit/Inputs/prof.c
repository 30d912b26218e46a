/* A small program whose run gives the profile: sq runs 26 times. */
#include <stdio.h>

__attribute__((noinline)) static int sq(int x) { return x * x; }

__attribute__((noinline)) static int count_down(int n) {
  int steps = 0;
  while (n > 0) {
    n = n / 2;
    ++steps;
  }
  return steps;
}

int main(void) {
  int sum = 0;
  for (int i = 0; i < 26; ++i) {
    sum += sq(i);
    if (i % 3)
      sum += 1;
    else
      sum -= 1;
  }
  sum += count_down(1000);
  printf("%d\n", sum);
  return 0;
}
