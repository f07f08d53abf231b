#pragma once

#include "Platform/IdleTimeSource.h"

namespace QuorvantaTest {

// An idle time the test sets; none means the desktop cannot tell.
class FakeIdleTimeSource final : public IdleTimeSource {
public:
    std::optional<double> idleSeconds() override
    {
        ++reads;
        return idle;
    }
    std::optional<double> idle = 600;
    int reads = 0;
};

} // namespace QuorvantaTest
