// The program that precompiles GoogleTest's header for every test program
// (kov_gtest_pch in KovTargets.cmake); it runs no tests of its own.
#include <gtest/gtest.h>
