/*
 * Keeps found names and missing ids in two separate containers that share one size limit and are
 * emptied together.
 */
#include "Services/Slack/NameCache.h"

namespace Slack {

const std::shared_ptr<NameCache> &NameCache::shared()
{
    static const std::shared_ptr<NameCache> cache = std::make_shared<NameCache>();
    return cache;
}

NameCache::Entries NameCache::get(const QStringList &ids) const
{
    Entries entries;
    for (const QString &id : ids) {
        const auto it = m_names.constFind(id);
        if (it != m_names.constEnd())
            entries.names.insert(id, it.value());
        if (m_missing.contains(id))
            entries.missing.insert(id);
    }
    return entries;
}

void NameCache::put(const QHash<QString, QString> &names, const QSet<QString> &missing)
{
    // Emptied whole rather than trimmed: the test is on what is held before this write.
    if (m_names.size() + m_missing.size() > limit) {
        // With 2000 entries held the write is simply added; with 2001 they are dropped first. The
        // generation stays, so running lookups may still write.
        m_names.clear();
        m_missing.clear();
    }
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        m_names.insert(it.key(), it.value());
    m_missing.unite(missing);
}

void NameCache::clear()
{
    m_names.clear();
    m_missing.clear();
    // Lets a lookup that noted the earlier number see that its results are outdated.
    ++m_generation;
}

} // namespace Slack
