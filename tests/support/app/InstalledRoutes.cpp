// Linked into every test program above the engine and the plugins: the program starts as the app
// does, with the app's route table and its run report installed, so that a scene under test hands
// over to the scene the app would show.
#include "src/app/SceneRoutes.h"

#include <gtest/gtest.h>

namespace {

class InstalledRoutes : public ::testing::Environment {
public:
    void SetUp() override { SceneRoutes::install(); }
};

[[maybe_unused]] const ::testing::Environment* const installed =
    ::testing::AddGlobalTestEnvironment(new InstalledRoutes);

} // namespace
