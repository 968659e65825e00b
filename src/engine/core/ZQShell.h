#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Opening a web address with the desktop's default handler (xdg-open).

// Only absolute http and https addresses with a host and no blanks or
// control characters are handed to the desktop; anything else (a file, a
// script, an option-like text) is refused.
bool IsOpenableAddress(const std::string& address);

// Starts a program from an argument vector (argv[0] looked up on PATH);
// true when it was started.
using ZQProcessStarter = std::function<bool(const std::vector<std::string>& argv)>;

// The default starter: posix_spawnp without a shell. The child is reaped as
// soon as it exits, without the caller waiting for it. started (when given)
// receives its process id.
bool StartProcess(const std::vector<std::string>& argv, pid_t* started);

// Starts xdg-open with the address as its one argument, never through a
// shell; false (and a log line) when the address is refused or the program
// could not be started.
bool OpenWithShell(const std::string& address);
bool OpenWithShell(const std::string& address, const ZQProcessStarter& start);
