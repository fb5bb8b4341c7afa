/*
 * Checks only that the test binary builds and links with gtest.
 */
#include <gtest/gtest.h>
TEST(Smoke, Links) { SUCCEED(); }
