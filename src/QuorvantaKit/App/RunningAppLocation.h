#pragma once

#include "App/AppLocating.h"

// Where the running copy lives, as the app mover decides it once per process.
class RunningAppLocation final : public AppLocating {
public:
    bool isApplication() const override;
    Location location() const override;
};
