// The engine tests' entry: the engine makes the QApplication itself, so this only sees that nothing
// the caller exported changes what the tests see (ctest sets their platform).
#include "support/child_environment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    test::dropCallerSettings({"QT_QPA_PLATFORM"});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
