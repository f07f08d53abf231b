#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace Slack {

// What earlier mention lookups found: names by Slack user id, and the ids
// Slack said do not exist. Used on the main thread only, which gives it the
// one-operation-at-a-time behaviour of an actor without locks.
//
// Entries belong to one Slack account: clear() empties the cache when the
// account changes and moves it to a new generation, so lookups that were
// running for the old account do not write their names back.
class NameCache {
public:
    struct Entries {
        QHash<QString, QString> names;
        QSet<QString> missing;
    };

    // More than this many entries (names and missing ids together) empties the cache at the next write.
    static constexpr qsizetype limit = 2000;

    // The process's one cache, empty at start.
    static const std::shared_ptr<NameCache> &shared();

    // The names and missing ids held for the given ids.
    Entries get(const QStringList &ids) const;
    // Records new names (a new name replaces an old one) and new missing ids;
    // when more than `limit` entries are held already, everything is emptied first.
    void put(const QHash<QString, QString> &names, const QSet<QString> &missing);
    // Empties the cache and starts a new generation.
    void clear();

    quint64 generation() const { return m_generation; }
    qsizetype nameCount() const { return m_names.size(); }
    qsizetype missingCount() const { return m_missing.size(); }

private:
    QHash<QString, QString> m_names;
    QSet<QString> m_missing;
    quint64 m_generation = 0;
};

} // namespace Slack
