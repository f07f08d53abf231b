#include "Models/AgendaItem.h"

#include <array>
#include <charconv>

namespace {

// The shortest decimal text that reads back to the same number, always with
// a fractional part.
QString shortestSeconds(double seconds)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString AgendaItem::id() const
{
    if (const Meeting *m = meetingValue())
        return m->id;
    const Free &free = std::get<Free>(m_value);
    return QStringLiteral("free|") + shortestSeconds(double(free.start.toMSecsSinceEpoch()) / 1000.0);
}

std::vector<AgendaItem> AgendaItem::timeline(const std::vector<Meeting> &meetings,
                                             const std::optional<QDateTime> &after, double minimumGap)
{
    std::vector<AgendaItem> rows;
    std::optional<QDateTime> cursor = after;
    for (const Meeting &meeting : meetings) {
        if (meeting.isAttended()) {
            if (cursor) {
                const double gap = double(cursor->msecsTo(meeting.start)) / 1000.0;
                if (gap >= minimumGap)
                    rows.push_back(free(*cursor, meeting.start));
            }
            // The cursor never moves back: a meeting inside a longer one
            // leaves it at the longer one's end.
            if (!cursor || meeting.end > *cursor)
                cursor = meeting.end;
        }
        rows.push_back(AgendaItem::meeting(meeting));
    }
    return rows;
}
