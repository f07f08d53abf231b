// The search answer as the card gets it and the rows that point at its
// sources: the model's answer text cut to the card's limit, its citations and
// source rows, the emphasised runs of a hit's title and snippet for the
// query, and the links such texts hold.
//
// Input: one byte giving the number of hits (0-8), then the answer text, the
// query, a hit's title and its snippet, separated by NUL.
//
// Properties: the answer the card gets is within its limit and is the model's
// text or its start; citations are unique and the source rows name existing
// hits; emphasised runs are in order, apart, inside the text and begin and end
// between whole characters; a link found in any of the texts reaches the
// browser only as an http or https address with a host.
#include "FuzzSupport.h"

// The tests' browser that records what it is asked to open (header only).
#include "../tests/testkit/RecordingBrowser.h"

#include "Platform/BrowserOpener.h"
#include "Platform/LinkDetector.h"
#include "Presentation/SearchAnswerContent.h"
#include "Presentation/SearchHighlight.h"
#include "Presentation/SearchPanelContent.h"
#include "Services/Search/SearchPrompt.h"
#include "Support/TextCut.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace {

// The character boundaries of one text, found once.
class Boundaries {
public:
    explicit Boundaries(const QString &text) : m_size(text.size()), m_finder(QTextBoundaryFinder::Grapheme, text) {}
    bool at(qsizetype position)
    {
        if (position == 0 || position == m_size)
            return true;
        m_finder.setPosition(position);
        return m_finder.isAtBoundary();
    }

private:
    qsizetype m_size;
    QTextBoundaryFinder m_finder;
};

void checkHighlights(const QString &text, const QStringList &terms)
{
    Boundaries boundaries(text);
    qsizetype previousEnd = -1;
    for (const SearchHighlight::Range &range : SearchHighlight::ranges(text, terms)) {
        FUZZ_CHECK(range.length > 0);
        FUZZ_CHECK(range.start > previousEnd);
        FUZZ_CHECK(range.start + range.length <= text.size());
        FUZZ_CHECK(boundaries.at(range.start));
        FUZZ_CHECK(boundaries.at(range.start + range.length));
        previousEnd = range.start + range.length;
    }
}

void openLinks(QString text, BrowserOpener &gate)
{
    for (int found = 0; found < 64; ++found) {
        const auto match = LinkDetector::firstMatch(text);
        if (!match)
            return;
        FUZZ_CHECK(match->start >= 0 && match->length > 0 && match->start + match->length <= text.size());
        if (match->url)
            gate.open(*match->url);
        text = text.mid(match->start + match->length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    if (size < 1)
        return 0;
    const int hitCount = data[0] % 9;
    const QList<QByteArray> parts = Fuzz::bytes(data + 1, size - 1).split('\0');
    const QString reply = QString::fromUtf8(parts.value(0));
    // A query is what the user typed into the search field: a line, not pages.
    const QString query = TextCut::leadingUnits(QString::fromUtf8(parts.value(1)), 512);
    const QString title = QString::fromUtf8(parts.value(2));
    const QString snippet = QString::fromUtf8(parts.value(3));

    QList<SearchIndex::Hit> hits;
    for (int i = 0; i < hitCount; ++i) {
        SearchIndex::Hit hit;
        hit.docID = QStringLiteral("m:%1").arg(i);
        hit.title = title;
        hit.snippet = snippet;
        hits.append(hit);
    }

    // The answer as the card gets it.
    const QString trimmed = reply.trimmed();
    const QString capped = SearchPrompt::capped(trimmed);
    FUZZ_CHECK(capped.size() <= SearchPrompt::maxAnswerLength);
    if (capped != trimmed) {
        FUZZ_CHECK(capped.endsWith(QChar(0x2026)));
        const QString kept = capped.chopped(1);
        FUZZ_CHECK(trimmed.startsWith(kept));
        FUZZ_CHECK(Boundaries(trimmed).at(kept.size()));
    }
    const QString text = SearchPrompt::ensureCitation(capped, hits);

    // Citations and source rows.
    const QList<qint64> cited = SearchAnswerContent::citations(text);
    FUZZ_CHECK(QSet<qint64>(cited.begin(), cited.end()).size() == cited.size());
    for (const qint64 number : cited)
        FUZZ_CHECK(number >= 0);
    for (const SearchAnswerContent::Source &source : SearchAnswerContent::sources(text, hits)) {
        FUZZ_CHECK(source.number >= 1 && source.number <= hits.size());
        FUZZ_CHECK(source.hit == hits[qsizetype(source.number - 1)]);
        FUZZ_CHECK(!SearchAnswerContent::numberLabel(source.number).isEmpty());
    }
    (void)SearchPrompt::parseKeywords(reply);

    // The emphasised runs of a row.
    const QStringList terms = SearchPanelContent::terms(query);
    checkHighlights(title, terms);
    checkHighlights(snippet, terms);

    // Links: only web addresses pass the gate every outside link goes through.
    auto browser = std::make_shared<QuorvantaTest::RecordingBrowser>();
    const auto gate = BrowserOpener::webOnly(browser);
    for (const QString &part : {text, title, snippet})
        openLinks(part, *gate);
    for (const QUrl &url : browser->opened) {
        const QString scheme = url.scheme().toLower();
        FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        FUZZ_CHECK(!url.host().isEmpty());
        FUZZ_CHECK(BrowserOpener::isWebLink(url));
    }
    return 0;
}
