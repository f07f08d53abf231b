// A clipboard paste into the note editor, done as the editor does it: the
// note is put into a text document, the pasted clipboard text replaces a
// selection through a text cursor, and every change of the document moves the
// user's runs by the edit found between the texts before and after.
//
// Input: two bytes of selection anchor and two of cursor position, one byte
// picking the clipboard's text type, then the generated text, a NUL, the
// note's text, a NUL, and the clipboard's bytes.
//
// Properties: the document holds the note with the selection replaced by the
// pasted text (line breaks as a document keeps them); a clipboard of HTML
// alone gives its text with no object-replacement character, and nothing the
// HTML names (style sheets, images) is loaded or asked for; the runs stay sorted,
// apart and inside the text; what a change inserted is the user's; the runs
// made afresh from the diff are inside the text too.
#include "FuzzSupport.h"

#include "Models/NoteDiff.h"
#include "Presentation/NoteDocumentText.h"
#include "Presentation/PastedHtml.h"

#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

namespace {

using Range = NoteDocumentText::Range;

void checkRanges(const QList<Range> &ranges, const QString &text)
{
    int previousEnd = -1;
    for (const Range &range : ranges) {
        FUZZ_CHECK(range.length > 0);
        FUZZ_CHECK(range.start > previousEnd); // sorted, and touching runs are one
        FUZZ_CHECK(range.end() <= text.size());
        previousEnd = range.end();
    }
}

bool covered(const QList<Range> &ranges, int position)
{
    for (const Range &range : ranges)
        if (position >= range.start && position < range.end())
            return true;
    return false;
}

// The text a document gives back for text put into it: every line break
// (and the frame marks a document keeps as block ends) is one LF.
QString asDocumentKeepsIt(const QString &text)
{
    QString out = NoteDocumentText::toDocument(text);
    out.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    out.replace(QChar(0xfdd0), QLatin1Char('\n'));
    out.replace(QChar(0xfdd1), QLatin1Char('\n'));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUpGui();
    // Any resource the pasted HTML names and the paste asks for ends the run.
    static const bool noResources = [] {
        QTextDocument::setDefaultResourceProvider([](const QUrl &) -> QVariant {
            Fuzz::failed("the paste asked for a resource its HTML names", __FILE__, __LINE__);
            return {};
        });
        return true;
    }();
    (void)noResources;
    if (size < 5)
        return 0;
    const int anchorSeed = data[0] | (data[1] << 8);
    const int positionSeed = data[2] | (data[3] << 8);
    static const char *const types[] = {"text/plain", "text/plain;charset=utf-8", "text/html", "application/x-other"};
    const char *type = types[data[4] % 4];
    const QByteArray rest = Fuzz::bytes(data + 5, size - 5);
    const QList<QByteArray> parts = rest.split('\0');
    if (parts.size() < 3)
        return 0;
    const QString base = QString::fromUtf8(parts[0]);
    const QString note = QString::fromUtf8(parts[1]);
    const QByteArray clipboard = rest.mid(parts[0].size() + parts[1].size() + 2);

    // The editor's document and the runs it starts with.
    QTextDocument document;
    // A document tells its changes once it has a layout, as an editor's has.
    (void)document.documentLayout();
    document.setPlainText(NoteDocumentText::toDocument(note));
    QString text = NoteDocumentText::fromDocument(document.toRawText());
    FUZZ_CHECK(text == asDocumentKeepsIt(note));
    QList<Range> ranges = NoteDocumentText::userRanges(NoteDiff::segments(base, text));
    checkRanges(ranges, text);

    QObject::connect(&document, &QTextDocument::contentsChange, &document, [&](int, int, int) {
        const QString now = NoteDocumentText::fromDocument(document.toRawText());
        if (now == text)
            return;
        const NoteDocumentText::Edit edit = NoteDocumentText::change(text, now);
        FUZZ_CHECK(edit.position >= 0 && edit.removed >= 0 && edit.added >= 0);
        FUZZ_CHECK(text.size() - edit.removed + edit.added == now.size());
        ranges = NoteDocumentText::afterEdit(ranges, edit.position, edit.removed, edit.added);
        text = now;
        checkRanges(ranges, text);
        for (int i = edit.position; i < edit.position + edit.added; ++i)
            FUZZ_CHECK(covered(ranges, i));
    });

    // The paste: the clipboard's text, when it has any, replaces the selection.
    QMimeData mime;
    mime.setData(QString::fromLatin1(type), clipboard);
    const int length = static_cast<int>(text.size());
    QTextCursor cursor(&document);
    // The user places the caret between characters, never inside one.
    const auto between = [&text](int position) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        graphemes.setPosition(position);
        return graphemes.isAtBoundary() ? position : static_cast<int>(graphemes.toPreviousBoundary());
    };
    cursor.setPosition(between(anchorSeed % (length + 1)));
    cursor.setPosition(between(positionSeed % (length + 1)), QTextCursor::KeepAnchor);
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QString before = text;
    QString clip;
    if (mime.hasText() && !mime.text().isEmpty()) {
        clip = mime.text();
    } else if (mime.hasHtml()) {
        clip = PastedHtml::text(mime.html());
        FUZZ_CHECK(!clip.contains(QChar::ObjectReplacementCharacter));
    }
    if (!clip.isEmpty()) {
        const QString pasted = NoteDocumentText::toDocument(clip);
        cursor.insertText(pasted);
        FUZZ_CHECK(text == NoteDocumentText::fromDocument(document.toRawText()));
        FUZZ_CHECK(text == before.left(start) + asDocumentKeepsIt(pasted) + before.mid(end));
    }

    // The restyle after the pause: the runs made afresh from the diff.
    QString joined;
    const std::vector<NoteDiff::Segment> segments = NoteDiff::segments(base, text);
    for (const NoteDiff::Segment &segment : segments)
        joined += segment.text;
    FUZZ_CHECK(joined == text);
    checkRanges(NoteDocumentText::userRanges(segments), text);
    return 0;
}
