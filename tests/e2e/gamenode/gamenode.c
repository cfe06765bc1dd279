/* A game node that shares no code with the programs it runs beside: it
 * keeps the database's lock file by its own hand, the way the game does,
 * and plays one player's visit per turn. Where the editor and vaskdb meet
 * only their own lock code, a fault common to both would go unseen; this
 * node follows the convention from the outside.
 *
 *   gamenode DB_PATH RECORD TURNS [PAUSE_MS [HOLD_MS [POLL_US]]]
 *
 * RECORD counts from 0. TURNS 0 plays until a hang-up, interrupt or
 * terminate signal. One turn: take the lock, open the database, read the
 * record, add one to Visits (a byte, wrapping at 256) and to GemsTraded
 * (signed 32-bit), write the whole record back, remove the lock, close the
 * database; then pause PAUSE_MS (default 1) with the lock free. HOLD_MS
 * keeps the lock that much longer in each turn, as a slow node would.
 * POLL_US (default 1000) is the pause between two existence tests while
 * the lock is taken; 0 tests again at once, a busy loop, as the game's own
 * wait is.
 *
 * With GAMENODE_LOCK=PATH in the environment the lock is PATH, spelled as
 * given, and a lock beside it in any other letter case counts as taken
 * too, as a DOS layer over a Unix directory sees every spelling as the one
 * name. Of two nodes that cross making theirs in two spellings, each looks
 * again after its create and withdraws when it finds the other's.
 *
 * With GAMENODE_TAKES=FILE in the environment it writes there, at its end,
 * one line per turn: when it wanted the lock, when it had it and when it
 * had removed it again (microseconds of CLOCK_MONOTONIC), for a benchmark
 * of the waits.
 *
 * At the end it prints one line:
 *   turns T Visits V GemsTraded G waits W stale S uid U
 * T the turns played, V and G the record's values after the last one, W
 * the turns that found the lock taken, S the locks it removed as stale, U
 * the user it ran as.
 * Exit codes: 0 every turn played; 128+n stopped by signal n; 2 usage;
 * 3 the record is not in the file; 4 a file operation failed; 5 a lock
 * stayed in the way (one it cannot read, which it cannot remove either).
 */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* The player record: 119 bytes, little-endian integers. */
#define RECORD_SIZE 119
#define VISITS_AT 73      /* unsigned 8-bit */
#define GEMS_TRADED_AT 87 /* signed 32-bit */

/* A lock still there 55 clock ticks (18.2065 a second, about 3 s) after
 * the wait began is stale. */
#define TICKS_PER_SECOND 18.2065
#define STALE_TICKS 55
#define DEFAULT_POLL_US 1000 /* between two existence tests */
/* A lock the existence test cannot see but the create finds (unreadable to
 * this user) can never be taken as stale: give up rather than hang. */
#define GIVE_UP_SECONDS 20.0

enum { EXIT_USAGE = 2, EXIT_NO_RECORD = 3, EXIT_IO = 4, EXIT_LOCK_STUCK = 5 };

static volatile sig_atomic_t stop_signal = 0;

static void on_signal(int signo) {
  stop_signal = signo;
}

static double now_seconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Ticks are counted from the start of the wait on a monotonic clock, not
 * since midnight, so a wait across midnight still ends. */
static long ticks_since(double start) {
  return (long)((now_seconds() - start) * TICKS_PER_SECOND);
}

static void nap_ns(long ns) {
  struct timespec ts;
  ts.tv_sec = ns / 1000000000L;
  ts.tv_nsec = ns % 1000000000L;
  nanosleep(&ts, NULL); /* a signal cuts it short; the caller looks */
}

/* The game's existence test: a file is there when it opens for reading. */
static int opens(const char* path) {
  int fd = open(path, O_RDONLY | O_NOCTTY);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

/* Set by GAMENODE_LOCK: locks in other letter cases count. */
static int any_case = 0;

static int same_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char ca = (*a >= 'a' && *a <= 'z') ? (char)(*a - 'a' + 'A') : *a;
    const char cb = (*b >= 'a' && *b <= 'z') ? (char)(*b - 'a' + 'A') : *b;
    if (ca != cb) return 0;
  }
  return *a == *b;
}

/* Puts in `out` (room for PATH_ROOM bytes) the path of an entry beside
 * `lock` whose name is the lock's in another letter case; 0 when none. */
#define PATH_ROOM 4096
static int other_spelling(const char* lock, char* out) {
  const char* slash = strrchr(lock, '/');
  const size_t dir_len = slash == NULL ? 0 : (size_t)(slash - lock) + 1;
  const char* name = lock + dir_len;
  char dir[PATH_ROOM];
  if (dir_len + 2 > sizeof dir) return 0;
  memcpy(dir, lock, dir_len);
  strcpy(dir + dir_len, dir_len == 0 ? "." : "");
  DIR* d = opendir(dir);
  if (d == NULL) return 0;
  int found = 0;
  const struct dirent* e;
  while (!found && (e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, name) == 0 || !same_ignoring_case(e->d_name, name)) continue;
    if (dir_len + strlen(e->d_name) + 1 > PATH_ROOM) continue;
    memcpy(out, lock, dir_len);
    strcpy(out + dir_len, e->d_name);
    found = 1;
  }
  closedir(d);
  return found;
}

/* Whether the lock is taken; `where` (PATH_ROOM bytes) gets the path of the
 * one found. */
static int lock_present(const char* lock, char* where) {
  if (opens(lock)) {
    strcpy(where, lock);
    return 1;
  }
  return any_case && other_spelling(lock, where) && opens(where);
}

struct stats {
  long long waits;
  long long stale;
};

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

/* The turns' times, kept in memory while the node plays (a write to a file
 * between two turns would shift the next one), written at the end. */
struct take_log {
  const char* path; /* NULL: nothing kept */
  long long* times; /* three per turn: wanted, had, removed */
  size_t count, cap;
};

static void log_turn(struct take_log* log, long long want, long long got, long long done) {
  if (log->path == NULL) return;
  if (log->count + 3 > log->cap) {
    const size_t cap = log->cap == 0 ? 3 * 4096 : 2 * log->cap;
    long long* grown = realloc(log->times, cap * sizeof *grown);
    if (grown == NULL) {
      fprintf(stderr, "gamenode: out of memory for the turns' times; no more are kept\n");
      log->path = NULL;
      return;
    }
    log->times = grown;
    log->cap = cap;
  }
  log->times[log->count++] = want;
  log->times[log->count++] = got;
  log->times[log->count++] = done;
}

static int write_log(const struct take_log* log) {
  if (log->path == NULL) return 0;
  FILE* f = fopen(log->path, "w");
  if (f == NULL) {
    fprintf(stderr, "gamenode: %s: %s\n", log->path, strerror(errno));
    return EXIT_IO;
  }
  for (size_t i = 0; i < log->count; i += 3)
    fprintf(f, "%lld %lld %lld\n", log->times[i], log->times[i + 1], log->times[i + 2]);
  if (fclose(f) != 0) {
    fprintf(stderr, "gamenode: %s: %s\n", log->path, strerror(errno));
    return EXIT_IO;
  }
  return 0;
}

enum take { TAKEN, STOPPED, STUCK, FAILED };

/* Waits while the lock is there, removes it once it is stale, then
 * creates it. The create is exclusive: of two nodes that find the lock
 * free, one wins and the other waits again, afresh. */
static enum take take_lock(const char* lock, long poll_ns, struct stats* st) {
  const double give_up = now_seconds() + GIVE_UP_SECONDS;
  int waited = 0;
  char where[PATH_ROOM];
  for (;;) {
    const double start = now_seconds();
    while (lock_present(lock, where)) {
      waited = 1;
      if (ticks_since(start) >= STALE_TICKS) {
        if (unlink(where) == 0) ++st->stale;
        break;
      }
      if (stop_signal) return STOPPED;
      if (poll_ns > 0) nap_ns(poll_ns);
    }
    const int fd = open(lock, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0644);
    if (fd >= 0) {
      close(fd);
      if (any_case && other_spelling(lock, where)) {
        /* Another node made its lock meanwhile: withdraw ours, wait. */
        unlink(lock);
        waited = 1;
        if (poll_ns > 0) nap_ns(poll_ns);
        continue;
      }
      st->waits += waited;
      return TAKEN;
    }
    if (errno != EEXIST) {
      fprintf(stderr, "gamenode: create %s: %s\n", lock, strerror(errno));
      return FAILED;
    }
    waited = 1;
    if (stop_signal) return STOPPED;
    if (now_seconds() >= give_up) {
      fprintf(stderr, "gamenode: %s is there but cannot be read: no lock of ours can be taken\n",
              lock);
      return STUCK;
    }
    if (poll_ns > 0) nap_ns(poll_ns);
  }
}

static uint32_t get_u32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

static int parse_count(const char* s, long long max, long long* out) {
  char* end = NULL;
  errno = 0;
  const long long v = strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > max) return 0;
  *out = v;
  return 1;
}

/* One visit with the lock taken; the lock goes before the database is
 * closed, as the game does it, and *removed_us tells when. Returns 0 or an
 * exit code. */
static int play_turn(const char* db, const char* lock, off_t at, long hold_ms, unsigned char* rec,
                     long long* removed_us) {
  const int fd = open(db, O_RDWR | O_NOCTTY);
  if (fd < 0) {
    fprintf(stderr, "gamenode: open %s: %s\n", db, strerror(errno));
    unlink(lock);
    *removed_us = now_us();
    return EXIT_IO;
  }
  const ssize_t got = pread(fd, rec, RECORD_SIZE, at);
  int rc = 0;
  if (got < 0) {
    fprintf(stderr, "gamenode: read %s: %s\n", db, strerror(errno));
    rc = EXIT_IO;
  } else if (got != RECORD_SIZE) {
    fprintf(stderr, "gamenode: the record at byte %lld is not in %s\n", (long long)at, db);
    rc = EXIT_NO_RECORD;
  } else {
    rec[VISITS_AT] = (unsigned char)(rec[VISITS_AT] + 1);
    put_u32(rec + GEMS_TRADED_AT, get_u32(rec + GEMS_TRADED_AT) + 1u);
    if (hold_ms > 0) nap_ns(hold_ms * 1000000L);
    /* The whole record in one write, as the game writes it. */
    const ssize_t put = pwrite(fd, rec, RECORD_SIZE, at);
    if (put != RECORD_SIZE) {
      fprintf(stderr, "gamenode: write %s: %s\n", db, put < 0 ? strerror(errno) : "short write");
      rc = EXIT_IO;
    }
  }
  const int unlinked = unlink(lock);
  *removed_us = now_us();
  if (unlinked != 0 && rc == 0) {
    fprintf(stderr, "gamenode: remove %s: %s\n", lock, strerror(errno));
    rc = EXIT_IO;
  }
  close(fd);
  return rc;
}

int main(int argc, char** argv) {
  long long record = 0, turns = 0, pause_ms = 1, hold_ms = 0, poll_us = DEFAULT_POLL_US;
  if (argc < 4 || argc > 7 || !parse_count(argv[2], 1LL << 40, &record) ||
      !parse_count(argv[3], 1LL << 40, &turns) ||
      (argc >= 5 && !parse_count(argv[4], 60000, &pause_ms)) ||
      (argc >= 6 && !parse_count(argv[5], 60000, &hold_ms)) ||
      (argc >= 7 && !parse_count(argv[6], 1000000, &poll_us))) {
    fprintf(stderr, "usage: gamenode DB_PATH RECORD TURNS [PAUSE_MS [HOLD_MS [POLL_US]]]\n");
    return EXIT_USAGE;
  }
  const char* db = argv[1];
  const size_t len = strlen(db);
  if (len == 0) {
    fprintf(stderr, "gamenode: no database named\n");
    return EXIT_USAGE;
  }
  /* The lock: the database's name with its last character an "X", or the
   * one named. */
  const char* named = getenv("GAMENODE_LOCK");
  any_case = named != NULL && named[0] != '\0';
  const char* lock_from = any_case ? named : db;
  const size_t lock_len = strlen(lock_from);
  if (lock_len >= PATH_ROOM) {
    fprintf(stderr, "gamenode: the lock's name is too long\n");
    return EXIT_USAGE;
  }
  char* lock = malloc(lock_len + 1);
  if (lock == NULL) return EXIT_IO;
  memcpy(lock, lock_from, lock_len + 1);
  if (!any_case) lock[len - 1] = 'X';

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  sigaction(SIGTERM, &sa, NULL);

  const off_t at = (off_t)(record * RECORD_SIZE);
  unsigned char rec[RECORD_SIZE];
  memset(rec, 0, sizeof rec);
  struct stats st = {0, 0};
  struct take_log log = {getenv("GAMENODE_TAKES"), NULL, 0, 0};
  long long played = 0;
  int rc = 0;
  while ((turns == 0 || played < turns) && !stop_signal) {
    const long long want = log.path != NULL ? now_us() : 0;
    const enum take t = take_lock(lock, (long)poll_us * 1000L, &st);
    if (t == STOPPED) break;
    if (t != TAKEN) {
      rc = t == STUCK ? EXIT_LOCK_STUCK : EXIT_IO;
      break;
    }
    const long long got = log.path != NULL ? now_us() : 0;
    long long removed = 0;
    rc = play_turn(db, lock, at, (long)hold_ms, rec, &removed);
    if (rc != 0) break;
    log_turn(&log, want, got, removed);
    ++played;
    if (pause_ms > 0 && (turns == 0 || played < turns)) nap_ns((long)pause_ms * 1000000L);
  }
  printf("turns %lld Visits %u GemsTraded %ld waits %lld stale %lld uid %lu\n", played,
         (unsigned)rec[VISITS_AT], (long)(int32_t)get_u32(rec + GEMS_TRADED_AT), st.waits, st.stale,
         (unsigned long)getuid());
  fflush(stdout);
  free(lock);
  const int logged = write_log(&log);
  free(log.times);
  if (rc != 0) return rc;
  if (logged != 0) return logged;
  return stop_signal ? 128 + stop_signal : 0;
}
