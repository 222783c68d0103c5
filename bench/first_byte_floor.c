/* The floor of the start-up figure: a C program that opens the line named
   on its command line and writes one byte to it. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) return 1;
  return write(fd, "x", 1) == 1 ? 0 : 1;
}
