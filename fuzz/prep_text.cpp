// The prompt text functions over arbitrary text: meeting titles, mail
// subjects and bodies, Slack messages and model answers all come from outside.
// The first byte picks how the rest is split into a reader name and a text.
#include "Services/AI/PrepNoteReader.h"
#include "Services/AI/PrepPrompt.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = size > 1 ? data[0] % size : 0;
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(split > 0 ? split - 1 : 0));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + split, qsizetype(size - split));

    const QString language = PrepPrompt::language(text);
    (void)PrepPrompt::isWritten(language, text);
    const QStringList aliases = PrepPrompt::readerAliases(name, name, {text.left(64)});
    for (const auto &alias : aliases) {
        if (alias.isEmpty() || alias.size() < 2)
            __builtin_trap(); // aliases hold at least two characters
    }
    (void)PrepPrompt::secondPerson(text, aliases);
    (void)PrepPrompt::stripSourceTalk(text);

    PrepNoteReader reader;
    reader.email = name;
    reader.name = text;
    for (const auto &word : reader.searchExclusions()) {
        if (word.isEmpty() || word != word.toLower())
            __builtin_trap(); // exclusions are non-empty lower-case words
    }
    return 0;
}
