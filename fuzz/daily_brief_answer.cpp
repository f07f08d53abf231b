// Feeds outside bytes to the daily brief's reading of a model answer: the
// lenient parse (outermost braces, repaired line breaks and trailing commas),
// the focus items it gives against ten meetings, and the cleaning of the
// texts that reach the brief. None of it may crash, hang or read out of
// bounds, whatever the model wrote; none of it throws.

#include "Services/AI/MorningBriefService.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const std::vector<Meeting> &meetings()
{
    static const std::vector<Meeting> list = [] {
        std::vector<Meeting> out;
        for (int i = 1; i <= MorningBriefService::maxMeetings; ++i) {
            Meeting meeting;
            meeting.id = QStringLiteral("m%1").arg(i);
            meeting.title = meeting.id;
            meeting.start = QDateTime::fromSecsSinceEpoch(1772409600 + i * 3600, Qt::UTC);
            meeting.end = meeting.start.addSecs(1800);
            out.push_back(meeting);
        }
        return out;
    }();
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString answer = QString::fromUtf8(bytes);

    const MorningBriefService::Parsed parsed = MorningBriefService::parse(answer);
    // Exactly one of a summary and a failure.
    if (parsed.summary.has_value() == parsed.failure.has_value())
        __builtin_trap();
    if (parsed.summary)
        (void)MorningBriefService::cleanReaderAddress(*parsed.summary);

    const auto focus = MorningBriefService::focusItems(parsed.focus, meetings());
    if (focus.size() > static_cast<size_t>(MorningBriefService::maxFocus))
        __builtin_trap();
    for (const auto &item : focus)
        if (item.meetingID.has_value() != item.time.has_value())
            __builtin_trap();

    // The same bytes as mail subjects of two meetings.
    const QStringList lines = answer.split(QLatin1Char('\n'));
    (void)MorningBriefService::distinctSubjects({{QStringLiteral("a"), lines}, {QStringLiteral("b"), lines.mid(1)}});
    return 0;
}
