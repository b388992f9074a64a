/* Runs a program and appends what it cost to the log named by TIMED_LOG:
 * start and end (seconds since the epoch), user and system CPU of the program
 * and every descendant it waited for, peak memory, the package cargo builds,
 * the directory and the command. The build-cost benchmark puts it in front of
 * each step of a clean cargo build: written in C so that it adds a process
 * start of about a millisecond, not an interpreter's.
 *
 *   timed PROGRAM ARGS...   as RUSTC_WRAPPER, or in front of a build script
 *   timed-cxx ARGS...       as CXX: runs the compiler named by TIMED_CXX
 *
 * A build script that rustc has just compiled under `timed` is moved aside
 * and replaced by a script that runs it under `timed`, so that cargo's run
 * of it is logged too. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

static double now(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec + tv.tv_usec / 1e6;
}

static double seconds(struct timeval tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

static const char *option_value(char **argv, const char *name) {
  size_t len = strlen(name);
  for (int i = 0; argv[i]; ++i) {
    if (strcmp(argv[i], name) == 0 && argv[i + 1]) return argv[i + 1];
    if (strncmp(argv[i], name, len) == 0 && argv[i][len] == '=') return argv[i] + len + 1;
  }
  return NULL;
}

/* The binary rustc wrote for `--crate-name build_script_build`: OUT_DIR/
 * build_script_build plus cargo's `-C extra-filename`. */
static void wrap_build_script(const char *self, char **argv) {
  const char *name = option_value(argv, "--crate-name");
  const char *out_dir = option_value(argv, "--out-dir");
  if (!name || strcmp(name, "build_script_build") != 0 || !out_dir) return;
  const char *extra = "";
  for (int i = 0; argv[i]; ++i) {
    if (strcmp(argv[i], "-C") == 0 && argv[i + 1] && strncmp(argv[i + 1], "extra-filename=", 15) == 0)
      extra = argv[i + 1] + 15;
  }
  char path[4096], real[4200];
  snprintf(path, sizeof path, "%s/build_script_build%s", out_dir, extra);
  snprintf(real, sizeof real, "%s.real", path);
  if (rename(path, real) != 0) return;
  FILE *script = fopen(path, "w");
  if (!script) {
    rename(real, path);
    return;
  }
  fprintf(script, "#!/bin/sh\nexec '%s' '%s' \"$@\"\n", self, real);
  fclose(script);
  chmod(path, 0755);
}

int main(int argc, char **argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  char name_buf[4096];
  snprintf(name_buf, sizeof name_buf, "%s", argv[0]);
  const char *name = basename(name_buf);
  char **command;
  const char *kind;
  if (strcmp(name, "timed-cxx") == 0) {
    const char *cxx = getenv("TIMED_CXX");
    argv[0] = (char *)(cxx ? cxx : "c++");
    command = argv;
    kind = "cxx";
  } else {
    if (argc < 2) {
      fprintf(stderr, "usage: timed PROGRAM ARGS...\n");
      return 2;
    }
    command = argv + 1;
    char program_buf[4096];
    snprintf(program_buf, sizeof program_buf, "%s", command[0]);
    kind = strncmp(basename(program_buf), "rustc", 5) == 0 ? "rustc" : "run";
  }

  double start = now();
  pid_t pid = fork();
  if (pid < 0) {
    perror("timed: fork");
    return 127;
  }
  if (pid == 0) {
    execvp(command[0], command);
    fprintf(stderr, "timed: cannot run %s: %s\n", command[0], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("timed: wait");
      return 127;
    }
  }
  double end = now();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (code == 0 && strcmp(kind, "rustc") == 0) wrap_build_script(self, command);

  const char *log = getenv("TIMED_LOG");
  if (log) {
    /* One write of the whole line, appended: lines of parallel steps do not
     * mix. */
    size_t cap = 1 << 16, len = 0;
    char *line = malloc(cap);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "?");
    const char *package = getenv("CARGO_PKG_NAME");
    len += snprintf(line + len, cap - len, "%.6f\t%.6f\t%.6f\t%.6f\t%ld\t%d\t%s\t%s\t%s", start, end,
                    seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss, code, kind,
                    package ? package : "", cwd);
    for (int i = 0; command[i] && len < cap - 2; ++i) {
      len += snprintf(line + len, cap - len, "%c%s", i == 0 ? '\t' : '\x1f', command[i]);
    }
    if (len > cap - 2) len = cap - 2;
    line[len++] = '\n';
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
      if (write(fd, line, len) < 0) perror("timed: log");
      close(fd);
    }
    free(line);
  }
  return code;
}
