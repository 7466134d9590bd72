// Another program on the stand-in's files, as a user may run one beside it.
//
//   otherprogram sql FILE
//     opens FILE with SQLite as it is (never makes it), says "open", then runs
//     each line of its input as SQL and answers "ok" or "error: ...". Ends,
//     closing the file, at the end of its input.
//   otherprogram flock FILE shared|exclusive
//     opens FILE for reading and holds an flock on it: says "held" (or
//     "error: ..." and ends), then holds it until the end of its input.
//   otherprogram flock-child FILE
//     takes an exclusive flock on FILE, then ends, leaving the lock to a
//     child that inherited the descriptor: the child says "held PID" (its
//     own) and holds it until it is killed.

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void waitForEndOfInput()
{
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) { }
}

int runSql(const char *file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        say(std::string("error: ") + (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 10000);
    say("open");
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        char *error = nullptr;
        if (sqlite3_exec(db, line, nullptr, nullptr, &error) == SQLITE_OK)
            say("ok");
        else
            say(std::string("error: ") + (error ? error : sqlite3_errmsg(db)));
        sqlite3_free(error);
    }
    return sqlite3_close(db) == SQLITE_OK ? 0 : 1;
}

int holdFlock(const char *file, bool shared)
{
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        say(std::string("error: ") + std::strerror(errno));
        return 1;
    }
    say("held");
    waitForEndOfInput();
    ::close(fd);
    return 0;
}

int holdFlockInChild(const char *file)
{
    const int fd = ::open(file, O_RDONLY | O_NOCTTY);
    int ready[2];
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::pipe(ready) != 0) {
        say(std::string("error: ") + std::strerror(errno));
        return 1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        say(std::string("error: ") + std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        say("held " + std::to_string(::getpid()));
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            return 1;
        for (;;)
            ::pause();
    }
    // Ends once the child has said so.
    char byte = 0;
    return ::read(ready[0], &byte, 1) == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "sql" && argc == 3)
        return runSql(argv[2]);
    if (what == "flock-child" && argc == 3)
        return holdFlockInChild(argv[2]);
    if (what == "flock" && argc == 4)
        return holdFlock(argv[2], std::string(argv[3]) == "shared");
    std::fprintf(stderr, "usage: otherprogram sql FILE | flock FILE shared|exclusive | flock-child FILE\n");
    return 2;
}
