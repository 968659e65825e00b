/*
 * Starts a child program on two pipes and turns what it prints into a queue of lines. Send writes
 * commands to its input; Drain moves whatever output is ready into the queue without blocking, and
 * Take and WaitFor consume the queue from the front. Stop and Kill reap the child and set pid to
 * -1; until then Running stays true.
 */
#include "support/PeerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

extern char** environ;

PeerProcess::PeerProcess(const std::string& home, const std::vector<std::string>& flags, const std::string& homeDir)
{
    // Index 0 is the read end and 1 the write end. An early return leaves pid, input and output at
    // -1, so Running is false and Send writes nothing.
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0)
        return;
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    std::vector<std::string> args{KV_BUILD_DIR "/kolvane_peer", "--home", home};
    if (!homeDir.empty()) {
        args.push_back("--home-dir");
        args.push_back(homeDir);
    }
    args.insert(args.end(), flags.begin(), flags.end());
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // A child that kept the write end of its own input would never see that input end when Stop
    // closes it.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
    ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
    ::fcntl(input, F_SETFD, FD_CLOEXEC);
    ::fcntl(output, F_SETFD, FD_CLOEXEC);
}

void PeerProcess::Send(const std::string& command)
{
    const std::string line = command + "\n";
    if (input >= 0 && ::write(input, line.data(), line.size()) != ssize_t(line.size()))
        ADD_FAILURE() << "the peer took no command: " << command;
}

std::string PeerProcess::Take(const std::string& prefix)
{
    Drain();
    // With "a", "room 1", "b" queued, the prefix "room" returns "room 1" and leaves "b"; without a
    // match the queue stays whole.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0) {
            std::string found = lines[i];
            lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(i) + 1);
            return found;
        }
    return {};
}

std::string PeerProcess::WaitFor(const std::string& prefix, std::chrono::seconds wait)
{
    const auto deadline = Clock::now() + wait;
    for (;;) {
        std::string found = Take(prefix);
        // Take comes first, so lines queued before Kill are still handed out.
        if (!found.empty() || !Running())
            return found;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {};
        pollfd ready{output, POLLIN, 0};
        ::poll(&ready, 1, int(std::min<long long>(left.count(), 200)));
    }
}

bool PeerProcess::Stop(std::chrono::seconds wait)
{
    if (pid <= 0)
        return false;
    Send("quit");
    if (input >= 0)
        ::close(input);
    input = -1;
    int status = 0;
    const auto deadline = Clock::now() + wait;
    pid_t ended = 0;
    // Draining while waiting keeps a full pipe from blocking the peer in a write, which would stop
    // it from ending.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        Drain();
        ::usleep(20000);
    }
    bool clean = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        clean = false;
    }
    pid = -1;
    if (output >= 0)
        ::close(output);
    output = -1;
    return clean;
}

void PeerProcess::Kill()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    // What the pipe still holds has to be read before it is closed below.
    Drain();
    for (int* fd : {&input, &output}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PeerProcess::Drain()
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = output >= 0 ? ::read(output, chunk, sizeof chunk) : -1;
        if (got <= 0)
            break;
        pending.append(chunk, size_t(got));
        said.append(chunk, size_t(got));
    }
    // A line split between reads waits in pending: "roo" and then "m 1\n" give "room 1".
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        lines.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}
