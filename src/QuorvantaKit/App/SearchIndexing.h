#pragma once

#include <QCoro/QCoroTask>

#include <QDateTime>

#include <memory>

// What the application model needs of the search index at start-up: open it
// and drop the documents that are too old. Both run on the index's own thread.
class SearchIndexing {
public:
    virtual ~SearchIndexing();

    // Opens (and prepares) the index on first use; false when it cannot be opened.
    virtual QCoro::Task<bool> open() = 0;
    // Deletes every document whose time is before the instant.
    virtual QCoro::Task<void> prune(QDateTime before) = 0;

    // An index that never opens, until the search index lands.
    static std::shared_ptr<SearchIndexing> inactive();
};
