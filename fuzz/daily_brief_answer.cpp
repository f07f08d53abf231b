// Feeds outside bytes to the daily brief's reading of a model answer: the
// lenient parse (outermost braces, repaired line breaks and trailing commas),
// the focus items it gives against ten meetings, and the cleaning of the
// texts that reach the brief. None of it may crash, hang or read out of
// bounds, whatever the model wrote; none of it throws.

#include "FuzzSupport.h"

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
    Fuzz::setUp();
    const QString answer = QString::fromUtf8(Fuzz::bytes(data, size));

    const MorningBriefService::Parsed parsed = MorningBriefService::parse(answer);
    // Exactly one of a summary and a failure; a summary is never blank.
    FUZZ_CHECK(parsed.summary.has_value() != parsed.failure.has_value());
    if (parsed.summary) {
        FUZZ_CHECK(!parsed.summary->trimmed().isEmpty());
        (void)MorningBriefService::cleanReaderAddress(*parsed.summary);
    }

    const auto focus = MorningBriefService::focusItems(parsed.focus, meetings());
    FUZZ_CHECK(focus.size() <= static_cast<size_t>(MorningBriefService::maxFocus));
    for (const auto &item : focus)
        FUZZ_CHECK(item.meetingID.has_value() == item.time.has_value());

    // The same bytes as mail subjects of two meetings.
    const QStringList lines = answer.split(QLatin1Char('\n'));
    (void)MorningBriefService::distinctSubjects({{QStringLiteral("a"), lines}, {QStringLiteral("b"), lines.mid(1)}});
    return 0;
}
