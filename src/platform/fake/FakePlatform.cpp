/*
 * Links two fakes to the state they read, then installs the platform; destruction uninstalls it.
 */
#include "FakePlatform.h"

namespace quillo::platform::fake {

FakePlatform::FakePlatform()
{
    scroll.passthrough = &passthrough;
    pointer.clock = &time;
    install(this);
}

FakePlatform::~FakePlatform()
{
    install(nullptr);
}

} // namespace quillo::platform::fake
