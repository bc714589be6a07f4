#include <gtest/gtest.h>
TEST(window, placeholder) {}
