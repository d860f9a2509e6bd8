#include <gtest/gtest.h>

#include <sys/stat.h>

// The program sets this mask first thing; the modes it promises rest on it.
int main(int argc, char **argv)
{
    ::umask(077);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
