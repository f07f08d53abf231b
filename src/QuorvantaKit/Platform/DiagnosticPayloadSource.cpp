/*
 * Hands out one process-wide payload source, created on the first call and shared by every later
 * caller.
 */
#include "Platform/DiagnosticPayloadSource.h"

#include "Platform/LinuxDiagnosticPayloadSource.h"

DiagnosticPayloadSource::~DiagnosticPayloadSource() = default;

std::shared_ptr<DiagnosticPayloadSource> DiagnosticPayloadSource::system()
{
    static const std::shared_ptr<DiagnosticPayloadSource> source = std::make_shared<LinuxDiagnosticPayloadSource>();
    return source;
}
