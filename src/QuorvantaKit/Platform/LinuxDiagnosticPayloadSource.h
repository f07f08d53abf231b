#pragma once

#include "Platform/DiagnosticPayloadSource.h"

// The Linux source: the system records no diagnostic payloads for us, so none ever arrive.
class LinuxDiagnosticPayloadSource final : public DiagnosticPayloadSource {
public:
    void subscribe(Handler handler) override;
};
