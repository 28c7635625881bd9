#include "platform/crt_random.h"

#include <gtest/gtest.h>

// The first values of the Microsoft C run-time after srand(1) and srand(0),
// as that run-time is documented to produce them.
TEST(CrtRandom, MatchesTheRunTimeSequence)
{
    crt::srand(1);
    EXPECT_EQ(crt::rand(), 41);
    EXPECT_EQ(crt::rand(), 18467);
    EXPECT_EQ(crt::rand(), 6334);
    crt::srand(0);
    EXPECT_EQ(crt::rand(), 38);
    EXPECT_EQ(crt::rand(), 7719);
}
