/*
 * Works out who a prep note is for and collects the words of that person's names and address as
 * search exclusions. reader() runs the lookups in Sources and passes their plain results to
 * assemble(), which picks the names without reaching outside its arguments. A lookup that is not
 * set, or a Slack record that cannot be read, leaves its part empty and the rest is still built.
 */
#include "Services/AI/PrepNoteReader.h"

#include "Auth/GoogleAuth.h"
#include "Services/Slack/SlackAccountInfo.h"
#include "Support/JSONReader.h"
#include "Support/TextUtils.h"
#include "Support/UserDefaults.h"


namespace {

// The words of a text: the runs of letters and numbers between everything else.
void insertWords(QSet<QString> &into, const QString &text)
{
    QString word;
    // Stepping by code point keeps a letter that takes two QChars whole for the test.
    for (const char32_t c : text.toUcs4()) {
        if (TextUtils::isWordCharacter(c)) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            into.insert(word);
            word.clear();
        }
    }
    // A word that ends with the text has no separator after it to store it.
    if (!word.isEmpty())
        into.insert(word);
}

} // namespace

QSet<QString> PrepNoteReader::searchExclusions() const
{
    QSet<QString> exclusions;
    insertWords(exclusions, name.value_or(QString()).toLower());
    for (const auto &other : otherNames)
        insertWords(exclusions, other.toLower());

    if (email) {
        const QString address = email->toLower();
        const qsizetype at = address.indexOf(u'@');
        if (at >= 0) {
            const QString local = address.left(at);
            if (!local.isEmpty())
                exclusions.insert(local);
            QString piece;
            for (const QChar c : local) {
                if (c == u'.' || c == u'-' || c == u'_' || c == u'+') {
                    if (!piece.isEmpty())
                        exclusions.insert(piece);
                    piece.clear();
                } else {
                    piece += c;
                }
            }
            if (!piece.isEmpty())
                exclusions.insert(piece);
            const QStringList labels = address.mid(at + 1).split(u'.', Qt::SkipEmptyParts);
            if (!labels.isEmpty())
                exclusions.insert(labels.first());
        }
    }
    return exclusions;
}

PrepNoteReader::Sources PrepNoteReader::Sources::shared()
{
    Sources sources;
    // Each lookup runs when called, so it sees the account and settings of that moment, not those
    // at the time Sources was built.
    sources.currentEmail = [] { return GoogleAuth::shared().currentEmail(); };
    sources.person = [](std::optional<QString> email) { return PeopleDirectory::shared().person(std::move(email)); };
    sources.slackAccountInfo = [] { return UserDefaults::shared().value(slackAccountInfoKey); };
    return sources;
}

QCoro::Task<PrepNoteReader> PrepNoteReader::reader(Meeting meeting, Sources sources)
{
    const std::optional<QString> email = sources.currentEmail ? sources.currentEmail() : std::nullopt;
    std::optional<PeopleDirectory::Person> person;
    // The directory is asked only when an address is known. Meeting and sources are parameters by
    // value, so they outlive this suspension.
    if (email && sources.person)
        person = co_await sources.person(email);
    const std::optional<QVariant> stored = sources.slackAccountInfo ? sources.slackAccountInfo() : std::nullopt;
    co_return assemble(email, person, meeting, stored);
}

PrepNoteReader PrepNoteReader::assemble(const std::optional<QString> &email,
                                        const std::optional<PeopleDirectory::Person> &person, const Meeting &meeting,
                                        const std::optional<QVariant> &slackAccountInfo)
{
    std::optional<QString> selfName;
    // The first attendee marked as self decides, even when that entry has no name.
    for (const auto &attendee : meeting.attendees) {
        if (attendee.isSelf) {
            selfName = attendee.name;
            break;
        }
    }

    PrepNoteReader reader;
    reader.email = email;
    // The directory's name wins over the one on the invite.
    if (person && person->name)
        reader.name = person->name;
    else
        reader.name = TextUtils::trimmedOrNone(selfName);
    // The Slack name goes first. The invite name is listed even if it already became the main
    // name; searchExclusions gathers into a set, so repeats there change nothing.
    for (const auto &candidate : {slackName(slackAccountInfo), selfName}) {
        if (auto kept = TextUtils::trimmedOrNone(candidate))
            reader.otherNames << *kept;
    }
    return reader;
}

std::optional<QString> PrepNoteReader::slackName(const std::optional<QVariant> &stored)
{
    if (!stored || !stored->isValid() || stored->isNull())
        return std::nullopt;
    // The stored record may be raw bytes or text; another type counts as no name.
    QByteArray bytes;
    if (stored->typeId() == QMetaType::QByteArray)
        bytes = stored->toByteArray();
    else if (stored->typeId() == QMetaType::QString)
        bytes = stored->toString().toUtf8();
    else
        return std::nullopt;
    try {
        return SlackAccountInfo::fromJSON(JSONReader::parse(bytes)).name;
    } catch (const std::exception &) {
        return std::nullopt; // not a Slack account record: no Slack name, silently
    }
}
