#include "Support/LogScrubber.h"

#include <QRegularExpression>

#include <array>
#include <vector>

namespace {

struct Scrubber {
    QRegularExpression pattern;
    QString replacement;
    // What any match holds (one of the bits below): the pattern runs only on
    // text that has it.
    unsigned needs;
};

enum Needs : unsigned {
    hasAt = 1u << 0,
    hasEquals = 1u << 1,
    hasQuote = 1u << 2,
    hasDot = 1u << 3,
    hasHyphen = 1u << 4,
    hasUnderscore = 1u << 5,
    hasSlashes = 1u << 6, // a solidus
    // "basic" holds a b, the API-key header names a y: letters without other
    // forms under the patterns' case folding.
    hasBasic = 1u << 7,
    hasKey = 1u << 8,
    // The fixed texts that the matches of some patterns begin with. "bearer"
    // in any letter case: none of its letters has other forms under case folding.
    hasBearer = 1u << 9,
    hasSlackPrefix = 1u << 10, // "xox"
    hasGoogleSecretPrefix = 1u << 11, // "GOCSPX-"
    hasGoogleTokenPrefix = 1u << 12, // "ya29."
    hasGoogleRefreshPrefix = 1u << 13, // "1//"
    hasAPIKeyPrefix = 1u << 14, // "sk-"
    hasVextaraPrefix = 1u << 15, // "vx_"
    hasJWTPrefix = 1u << 16, // "eyJ"
    endsAFixedText = 1u << 31, // (in the table) the last character of one of the texts above
};

// The Needs bits of each ASCII character.
constexpr std::array<unsigned, 128> kNeedsOf = [] {
    std::array<unsigned, 128> t{};
    t['@'] = hasAt;
    t['='] = hasEquals;
    t['"'] = hasQuote;
    t['.'] = hasDot | endsAFixedText;
    t['-'] = hasHyphen | endsAFixedText;
    t['_'] = hasUnderscore | endsAFixedText;
    t['/'] = hasSlashes | endsAFixedText;
    t['b'] = t['B'] = hasBasic;
    t['y'] = t['Y'] = hasKey;
    t['r'] = t['R'] = t['x'] = t['J'] = endsAFixedText;
    return t;
}();

// Whether the characters before position `at` of the text are `before` (ASCII;
// with `anyCase`, in lower case, matching letters of either case).
bool follows(const char16_t *text, qsizetype at, const char *before, qsizetype length, bool anyCase = false)
{
    if (at < length)
        return false;
    const char16_t *p = text + at - length;
    for (qsizetype k = 0; k < length; ++k) {
        const char16_t u = anyCase && p[k] < 128 ? char16_t(p[k] | 0x20) : p[k];
        if (u != char16_t(before[k]))
            return false;
    }
    return true;
}

// The Needs bits of the text, in one pass.
unsigned charactersIn(QStringView text)
{
    const char16_t *const data = text.utf16();
    unsigned found = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t u = data[i];
        if (u >= 128)
            continue;
        const unsigned bits = kNeedsOf[u];
        if (!(bits & endsAFixedText)) {
            found |= bits;
            continue;
        }
        found |= bits & ~endsAFixedText;
        switch (u) {
        case u'r':
        case u'R':
            if (follows(data, i, "beare", 5, true))
                found |= hasBearer;
            break;
        case u'x':
            if (follows(data, i, "xo", 2))
                found |= hasSlackPrefix;
            break;
        case u'J':
            if (follows(data, i, "ey", 2))
                found |= hasJWTPrefix;
            break;
        case u'-':
            if (follows(data, i, "GOCSPX", 6))
                found |= hasGoogleSecretPrefix;
            if (follows(data, i, "sk", 2))
                found |= hasAPIKeyPrefix;
            break;
        case u'.':
            if (follows(data, i, "ya29", 4))
                found |= hasGoogleTokenPrefix;
            break;
        case u'/':
            if (follows(data, i, "1/", 2))
                found |= hasGoogleRefreshPrefix;
            break;
        case u'_':
            if (follows(data, i, "vx", 2))
                found |= hasVextaraPrefix;
            break;
        default: break;
        }
    }
    return found;
}

const std::vector<Scrubber> &scrubbers()
{
    // Never destroyed: entries may be written while the process exits.
    static const std::vector<Scrubber> &list = *new std::vector<Scrubber>([] {
        const auto opts = QRegularExpression::NoPatternOption;
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        // "\s" takes every Unicode space (a no-break space included) where a
        // wider match hides more: between "Bearer" and its token, around a JSON colon.
        const auto ciSpaces = ci | QRegularExpression::UseUnicodePropertiesOption;
        // JSON Web Tokens are found by hidingJWTs(), before these.
        std::vector<Scrubber> s = {
            {QRegularExpression(QStringLiteral("bearer\\s+[A-Za-z0-9._~+/=-]+"), ciSpaces), QStringLiteral("Bearer <redacted>"), hasBearer},
            {QRegularExpression(
                 QStringLiteral("\"(access_token|refresh_token|id_token|client_secret|api_key|token)\"\\s*:\\s*\"[^\"]*\""), ciSpaces),
             QStringLiteral("\"\\1\":\"<redacted>\""), hasQuote},
            {QRegularExpression(QStringLiteral("xox[a-z]-[A-Za-z0-9-]+"), opts), QStringLiteral("<slack-token>"), hasSlackPrefix},
            {QRegularExpression(QStringLiteral("GOCSPX-[A-Za-z0-9_-]+"), opts), QStringLiteral("<google-secret>"), hasGoogleSecretPrefix},
            {QRegularExpression(QStringLiteral("ya29\\.[A-Za-z0-9._-]+"), opts), QStringLiteral("<google-token>"), hasGoogleTokenPrefix},
            {QRegularExpression(QStringLiteral("1//[A-Za-z0-9_-]{20,}"), opts), QStringLiteral("<google-refresh>"), hasGoogleRefreshPrefix},
            {QRegularExpression(QStringLiteral("\\bsk-[A-Za-z0-9_-]{16,}"), opts), QStringLiteral("<api-key>"), hasAPIKeyPrefix},
            {QRegularExpression(QStringLiteral("\\bvx_[A-Za-z0-9]{16,}"), opts), QStringLiteral("<vextara-key>"), hasVextaraPrefix},
            {QRegularExpression(QStringLiteral("(api[_-]?key|token|secret|password|code|pwd)=[^&\\s\"]+"), ci),
             QStringLiteral("\\1=<redacted>"), hasEquals},
            {QRegularExpression(QStringLiteral("[A-Za-z0-9._%+-]+@([A-Za-z0-9.-]+\\.[A-Za-z]{2,})"), opts),
             QStringLiteral("\u2026@\\1"), hasAt},
            // What the sign-in and the outside services also carry: the PKCE
            // verifier and the authorisation code as form fields and JSON
            // members, Basic credentials, API-key headers and key= parameters.
            {QRegularExpression(QStringLiteral("\\b(code_verifier|key)=[^&\\s\"]+"), ci), QStringLiteral("\\1=<redacted>"), hasEquals},
            {QRegularExpression(QStringLiteral("\"(code_verifier|code)\"\\s*:\\s*\"[^\"]*\""), ciSpaces),
             QStringLiteral("\"\\1\":\"<redacted>\""), hasQuote},
            {QRegularExpression(QStringLiteral("\\b((?:proxy-)?authorization\\s*[:=]\\s*)basic\\s+[^\\s\",;&]+"), ciSpaces),
             QStringLiteral("\\1Basic <redacted>"), hasBasic},
            {QRegularExpression(QStringLiteral("\\bbasic\\s+(?=[A-Za-z0-9+/]*[0-9+/=])[A-Za-z0-9+/]{8,}={0,2}"), ciSpaces),
             QStringLiteral("Basic <redacted>"), hasBasic},
            {QRegularExpression(QStringLiteral("\\b(x-goog-api-key|x-api-key|api-key|apikey)(\\s*:\\s*)[^\\s\",;&]+"), ciSpaces),
             QStringLiteral("\\1\\2<redacted>"), hasKey},
        };
        for (auto &scrubber : s)
            scrubber.pattern.optimize();
        return s;
    }());
    return list;
}

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

// Replaces every JSON Web Token, "eyJ" and at least 8 more token characters,
// a dot, at least 8, a dot, and any number, with "<jwt>", leftmost first. One
// pass over the runs of token characters: the text is never rescanned, so
// long runs of "eyJ" cost what any text of their length does.
QString hidingJWTs(const QString &text)
{
    struct Run {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        if (!isTokenCharacter(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isTokenCharacter(text.at(i)))
            ++i;
        runs.push_back({start, i});
    }
    // Whether run k ends right before a dot that the next run (possibly empty) follows.
    const auto dotAfter = [&](size_t k) { return runs[k].end < text.size() && text.at(runs[k].end) == u'.'; };
    const auto runAfterDot = [&](size_t k) { return k + 1 < runs.size() && runs[k + 1].start == runs[k].end + 1; };

    QString out;
    qsizetype copied = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const Run &first = runs[k];
        if (!dotAfter(k) || !runAfterDot(k))
            continue;
        const Run &second = runs[k + 1];
        if (second.end - second.start < 8 || !dotAfter(k + 1))
            continue;
        // The leftmost "eyJ" of the run leaves the longest rest after it.
        const qsizetype within = QStringView(text).mid(first.start, first.end - first.start).indexOf(QLatin1String("eyJ"));
        const qsizetype at = first.start + within;
        if (within < 0 || first.end - (at + 3) < 8)
            continue;
        qsizetype end = second.end + 1; // past the second dot
        size_t last = k + 1;
        if (runAfterDot(k + 1)) {
            end = runs[k + 2].end;
            last = k + 2;
        }
        out += QStringView(text).mid(copied, at - copied);
        out += QLatin1String("<jwt>");
        copied = end;
        k = last;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

namespace LogScrubber {

QString scrub(const QString &text)
{
    unsigned present = charactersIn(text);
    QString out = text;
    if (present & hasJWTPrefix) {
        out = hidingJWTs(text);
        if (!out.isSharedWith(text))
            present = charactersIn(out);
    }
    for (const auto &scrubber : scrubbers()) {
        if (!(present & scrubber.needs))
            continue;
        const qsizetype before = out.size();
        const QString previous = out; // shares the data: replace() detaches only when it changes the text
        out.replace(scrubber.pattern, scrubber.replacement);
        if (out.size() != before || !out.isSharedWith(previous))
            present = charactersIn(out);
    }
    return out;
}

} // namespace LogScrubber
