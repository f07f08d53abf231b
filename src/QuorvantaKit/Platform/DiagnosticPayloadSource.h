#pragma once

#include "Platform/DiagnosticPayload.h"

#include <QList>

#include <functional>
#include <memory>

// Where diagnostic payloads of earlier sessions come from. Linux keeps no
// such payloads for an application, so the system's source delivers none;
// tests deliver their own.
class DiagnosticPayloadSource {
public:
    using Handler = std::function<void(const QList<DiagnosticPayload> &)>;

    virtual ~DiagnosticPayloadSource();
    // The handler receives each delivery, on whatever thread the source uses.
    virtual void subscribe(Handler handler) = 0;

    static std::shared_ptr<DiagnosticPayloadSource> system();
};
