/*
 * A placeholder that passes once the test program builds and runs.
 */
#include <gtest/gtest.h>
TEST(Skeleton, Builds) { SUCCEED(); }
