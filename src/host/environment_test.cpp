/*
 * Sets a variable, reads it through the lookup, then removes it and expects the same lookup to
 * give an empty string.
 */
#include "host/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace brdshufl::host {
namespace {

TEST(ProcessEnvironmentTest, ReadsVariablesOfTheProcess) {
  ::setenv("BRDSHUFL_ENVIRONMENT_TEST", "value", 1);
  const EnvLookup env = ProcessEnvironment();
  EXPECT_EQ(env("BRDSHUFL_ENVIRONMENT_TEST"), "value");
  ::unsetenv("BRDSHUFL_ENVIRONMENT_TEST");
  EXPECT_EQ(env("BRDSHUFL_ENVIRONMENT_TEST"), "");
}

}  // namespace
}  // namespace brdshufl::host
