// Inputs no one writes on purpose: each must give its exact result, never
// a crash, a hang or a partial output.
#include <gtest/gtest.h>

#include "harness.h"

TEST(HostileInput, EmptyFileGivesAnEmptyOutput)
{
    expect_table({ok("", "")});
}
