#pragma once

#include "Services/AI/PrepSource.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

// The rules of a prep note's sources list, without a widget: the header's
// count of each kind, each row's icon, help text and whether it opens anything.
class SourcesListContent {
    Q_DECLARE_TR_FUNCTIONS(SourcesList)
public:
    struct KindCounts {
        qsizetype emails = 0;
        qsizetype slack = 0;
        bool operator==(const KindCounts &) const = default;
    };
    // E-mails are the sources of kind email; every other source is a Slack message.
    static KindCounts kindCounts(const std::vector<PrepSource> &sources);

    static QString kindSymbol(PrepSource::Kind kind);
    // A row opens only an http or https address; anything else is shown but inert.
    static bool opens(const PrepSource &source);
    // "Open: <title>" for a row that opens; the bare title otherwise.
    static QString rowHelp(const PrepSource &source);
};
