#ifndef KESTROVE_TESTS_TESTING_LINUX_ONLY_TESTS_H_
#define KESTROVE_TESTS_TESTING_LINUX_ONLY_TESTS_H_

#include <gtest/gtest.h>

// A test of a portable file whose expectations are those of Linux (a path
// joined with '/', a disk that tells names apart by their case, /dev/full,
// a death test whose child is a fork): TEST and TEST_F on Linux, while the
// Windows build compiles its body and leaves it out of the suite. A comment
// above each one says what ties it to Linux.
#ifdef _WIN32
#define KESTROVE_LEFT_OUT_TEST(base, suite, name)         \
  class suite##_##name##_LeftOutOnWindows : public base { \
    [[maybe_unused]] void TestBody() override;            \
  };                                                      \
  void suite##_##name##_LeftOutOnWindows::TestBody()
#define LINUX_TEST(suite, name) \
  KESTROVE_LEFT_OUT_TEST(::testing::Test, suite, name)
#define LINUX_TEST_F(fixture, name) \
  KESTROVE_LEFT_OUT_TEST(fixture, fixture, name)
#else
#define LINUX_TEST(suite, name) TEST(suite, name)
#define LINUX_TEST_F(fixture, name) TEST_F(fixture, name)
#endif

#endif  // KESTROVE_TESTS_TESTING_LINUX_ONLY_TESTS_H_
