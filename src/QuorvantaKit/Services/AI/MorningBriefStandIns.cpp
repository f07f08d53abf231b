/*
 * Builds a bracketed search term from a meeting's topic keywords and, separately, reduces an
 * address to another company's domain; both answer with none when nothing usable remains.
 */
#include "Services/AI/MorningBriefStandIns.h"

#include "Models/ContextQuery.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace MorningBriefStandIns {

namespace {

std::optional<QString> domainOf(const QString &email)
{
    const QStringList pieces = email.split(u'@', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.last().toLower();
}

const QSet<QString> &personalMailDomains()
{
    static const QSet<QString> domains{
        u"gmail.com"_s,    u"googlemail.com"_s, u"outlook.com"_s, u"hotmail.com"_s, u"live.com"_s,
        u"msn.com"_s,      u"yahoo.com"_s,      u"icloud.com"_s,  u"me.com"_s,      u"mac.com"_s,
        u"aol.com"_s,      u"proton.me"_s,      u"protonmail.com"_s, u"naver.com"_s, u"daum.net"_s,
        u"hanmail.net"_s,  u"kakao.com"_s,      u"nate.com"_s,    u"yahoo.co.jp"_s, u"docomo.ne.jp"_s,
        u"qq.com"_s,       u"163.com"_s,
    };
    return domains;
}

const QString resourceSuffix = u"resource.calendar.google.com"_s;

} // namespace

std::optional<QString> topicFilter(const Meeting &meeting, const QSet<QString> &excluding)
{
    const QStringList keywords = ContextQuery::topicKeywords(meeting, excluding);
    if (keywords.isEmpty())
        return std::nullopt;
    QStringList terms;
    // Keywords plan, q3-review, budget and risk give (plan "q3-review" budget); the fourth is cut.
    for (const QString &keyword : keywords.mid(0, 3))
        terms.append(keyword.contains(u'-') ? u"\""_s + keyword + u"\""_s : keyword);
    return u"("_s + terms.join(u' ') + u")"_s;
}

std::optional<QString> companyDomain(const QString &email, const std::optional<QString> &selfEmail)
{
    const std::optional<QString> domain = domainOf(email);
    if (!domain || !domain->contains(u'.'))
        return std::nullopt;
    // domainOf lower-cases both sides, so letter case cannot hide a match.
    if (selfEmail && domainOf(*selfEmail) == domain)
        return std::nullopt;
    // Consumer domains must match exactly, while the resource suffix also catches longer domains
    // ending in it.
    if (personalMailDomains().contains(*domain) || domain->endsWith(resourceSuffix))
        return std::nullopt;
    return domain;
}

} // namespace MorningBriefStandIns
