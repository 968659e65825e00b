#pragma once
// A property check for fuzz targets: a failure names its line, so a crash
// report says which property broke, then aborts for the fuzzer to catch.
#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool condition, int line)
{
    if (condition)
        return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

#define CHECK(condition) FuzzCheck((condition), __LINE__)
