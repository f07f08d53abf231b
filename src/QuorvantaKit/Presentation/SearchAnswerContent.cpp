#include "Presentation/SearchAnswerContent.h"

#include "Presentation/SearchPanelContent.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace SearchAnswerContent {

namespace {

// Trims spaces and tabs only: a line break stays and spoils the number.
QStringView trimmedOfBlanks(QStringView piece)
{
    while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
        piece = piece.mid(1);
    while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
        piece.chop(1);
    return piece;
}

std::optional<qint64> number(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    for (QChar c : piece)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    return ok ? std::make_optional(value) : std::nullopt;
}

} // namespace

QList<qint64> citations(const QString &text)
{
    // Unicode digits and white space are accepted by the pattern, so a marker
    // such as "[1,\n2]" or one with other digits is found and its odd pieces
    // are skipped below rather than hiding the marker's other numbers.
    static const QRegularExpression marker(QStringLiteral(R"(\[(\d+(?:\s*,\s*\d+)*)\])"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QList<qint64> out;
    auto matches = marker.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString group = match.captured(1);
        for (QStringView piece : QStringView(group).split(u',', Qt::SkipEmptyParts)) {
            const std::optional<qint64> n = number(trimmedOfBlanks(piece));
            if (n && !out.contains(*n))
                out.append(*n);
        }
    }
    return out;
}

QList<Source> sources(const QString &text, const QList<SearchIndex::Hit> &hits)
{
    QList<Source> out;
    for (qint64 n : citations(text))
        if (n >= 1 && n <= hits.size())
            out.append(Source{n, hits[qsizetype(n - 1)]});
    return out;
}

Body body(const AppModel::SearchAnswer &answer)
{
    if (answer.isLoading)
        return Body::loading;
    if (answer.text)
        return Body::text;
    if (answer.error)
        return Body::error;
    return Body::none;
}

QString numberLabel(qint64 number)
{
    return QCoreApplication::translate("SearchAnswerContent", "[%1]").arg(number);
}

QString dateLabel(const QDateTime &at)
{
    return SearchPanelContent::dateLine(at);
}

} // namespace SearchAnswerContent
