#include "measure/second_opinion/upright_band.h"

#include <gtest/gtest.h>

TEST(Placeholder, Builds) {}
