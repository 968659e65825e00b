#pragma once
// Runs a built content tool as the content build does, for the tools' tests.
#include <sys/wait.h>

#include <cstdio>
#include <string>

// The tool's exit status (-1 when it could not run), with what it printed
// on either stream.
inline int RunTool(const std::string& tool, const std::string& arguments, std::string& output)
{
    const std::string command = std::string(KV_BUILD_DIR) + "/tools/" + tool + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char chunk[256];
    output.clear();
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
