#pragma once

// Notes for the note benchmarks: generated-looking text from a fixed seed
// and the user's typical edit of it.
#include "Models/NoteDiff.h"

#include <QStringList>

#include <random>

namespace BenchNotes {

inline const QStringList vocabulary = {
    "budget", "review", "launch", "customer", "timeline", "hiring", "roadmap", "contract", "renewal", "pricing",
    "the", "a", "and", "to", "of", "with", "for", "on", "team", "quarter", "numbers", "risk", "owner", "draft",
    "approve", "follow", "update", "migration", "security", "design", "feedback", "release", "예산", "검토", "일정",
};

// A note of `wordCount` words in sentences of 6 to 14 words, some lines
// starting with a dash, generated from a fixed seed.
inline QString makeNote(int wordCount, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pickWord(0, int(vocabulary.size()) - 1);
    std::uniform_int_distribution<int> sentenceLength(6, 14);
    QString note;
    int written = 0;
    while (written < wordCount) {
        const int length = std::min(sentenceLength(random), wordCount - written);
        if (random() % 3 == 0)
            note += QStringLiteral("- ");
        for (int k = 0; k < length; ++k) {
            if (k > 0)
                note += (random() % 9 == 0) ? QStringLiteral(", ") : QStringLiteral(" ");
            note += vocabulary[pickWord(random)];
        }
        written += length;
        note += (random() % 4 == 0) ? QStringLiteral(".\n") : QStringLiteral(". ");
    }
    return note.trimmed();
}

// The user's typical edit: a few words changed, a sentence added in the
// middle and one at the end, a sentence deleted.
inline QString makeEdit(const QString &note, unsigned seed)
{
    std::mt19937 random(seed);
    QStringList tokens = NoteDiff::tokens(note);
    for (int k = 0; k < 6; ++k) {
        const auto at = random() % tokens.size();
        if (tokens[at].front().isLetter())
            tokens[at] = QStringLiteral("changed");
    }
    QString edited = tokens.join(QString());
    const qsizetype middle = edited.indexOf(QStringLiteral(". "), edited.size() / 2);
    edited.insert(middle + 2, QStringLiteral("Ask Kim whether legal signed off on the renewal. "));
    const qsizetype cutFrom = edited.indexOf(QStringLiteral(". "), edited.size() / 4);
    const qsizetype cutTo = edited.indexOf(QStringLiteral(". "), cutFrom + 2);
    edited.remove(cutFrom + 2, cutTo - cutFrom);
    return edited + QStringLiteral(" Send the deck to 김 팀장 before Friday 👍");
}

} // namespace BenchNotes
