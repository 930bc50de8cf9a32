/* The floor of a game: the reads and writes a run of the game made, made
 * again with nothing else around them, so that what the game costs beyond
 * them shows. floor.py takes them from an strace log of the game and writes
 * them here as records:
 *
 *   'O'  open word.txt, in the current folder ('C' closes it again)
 *   'L' n  read n bytes from word.txt
 *   'K' n  read n bytes from standard input (the keys)
 *   'W' n  write n bytes to standard output: the next n bytes of DATA, or
 *          zeros without DATA (a file or a pipe takes zeros as fast)
 *
 * each one letter, then n as 4 bytes, little-endian, for L, K and W.
 *
 * Usage: floor RECORDS [DATA] */

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char scratch[1 << 20];

/* The whole file, or NULL. */
static unsigned char* slurp(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return NULL;
  unsigned char* data = malloc((size_t)st.st_size + 1);
  size_t got = 0;
  while (data != NULL && got < (size_t)st.st_size) {
    ssize_t n = read(fd, data + got, (size_t)st.st_size - got);
    if (n <= 0) return NULL;
    got += (size_t)n;
  }
  close(fd);
  *size = got;
  return data;
}

int main(int argc, char** argv) {
  size_t size = 0, data_size = 0, sent = 0;
  unsigned char* records = argc > 1 ? slurp(argv[1], &size) : NULL;
  unsigned char* data = argc > 2 ? slurp(argv[2], &data_size) : NULL;
  if (records == NULL || (argc > 2 && data == NULL)) {
    fputs("floor: usage: floor RECORDS [DATA]\n", stderr);
    return 2;
  }
  int list = -1;
  for (size_t at = 0; at < size;) {
    const unsigned char op = records[at++];
    uint32_t n = 0;
    if (op == 'L' || op == 'K' || op == 'W') {
      if (size - at < 4) return 2;
      n = (uint32_t)records[at] | (uint32_t)records[at + 1] << 8 |
          (uint32_t)records[at + 2] << 16 | (uint32_t)records[at + 3] << 24;
      at += 4;
      if (n > sizeof scratch) return 2;
    }
    switch (op) {
      case 'O':
        list = open("word.txt", O_RDONLY | O_CLOEXEC);
        break;
      case 'C':
        close(list);
        break;
      case 'L':
      case 'K': {
        const ssize_t got = read(op == 'L' ? list : 0, scratch, n);
        (void)got; /* the game tests the reads no more than this does */
        break;
      }
      case 'W': {
        const unsigned char* from = scratch;
        if (data != NULL) {
          if (data_size - sent < n) return 2;
          from = data + sent;
          sent += n;
        }
        for (uint32_t done = 0; done < n;) {
          ssize_t w = write(1, from + done, n - done);
          if (w <= 0) return 1;
          done += (uint32_t)w;
        }
        break;
      }
      default:
        return 2;
    }
  }
  return 0;
}
