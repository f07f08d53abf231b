#include "Services/Google/GmailBodyExtractor.h"

#include "Support/TextCut.h"

#include <QRegularExpression>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>

namespace GmailBodyExtractor {

namespace {

std::optional<QString> charsetName(const std::optional<std::vector<GmailHeader>> &headers)
{
    if (!headers)
        return std::nullopt;
    for (const auto &header : *headers) {
        if (header.name.toLower() != QLatin1String("content-type"))
            continue;
        static const QRegularExpression pattern(QStringLiteral("charset=\"?([^\";\\s]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto match = pattern.match(header.value);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1);
    }
    return std::nullopt;
}

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

} // namespace

bool isCharsetName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                             u == '_' || u == ':' || u == '+' || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

namespace {

// Strict decoding: any byte sequence that is not valid in the character set
// fails the whole body; with `whole` false, one cut off at the end does not.
std::optional<QString> decodeStrict(const QByteArray &bytes, const QString &charset, bool whole)
{
    // The name comes from the mail: only a plain name reaches ICU's lookup,
    // which would otherwise read a path in it as a data file to open.
    if (!isCharsetName(charset))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // ICU substitutes silently by default; stop at the first bad sequence instead.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;

    // Every source byte gives at most two UTF-16 units in the character sets ICU knows.
    std::vector<UChar> out(static_cast<size_t>(bytes.size()) * 2 + 16);
    for (;;) {
        UChar *target = out.data();
        const char *source = bytes.constData();
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        // Without flushing, a sequence cut off at the end waits in the converter instead of failing.
        ucnv_toUnicode(converter.get(), &target, out.data() + out.size(), &source, bytes.constData() + bytes.size(),
                       nullptr, whole, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        return QString(reinterpret_cast<const QChar *>(out.data()), target - out.data());
    }
}

// The bytes without a UTF-8 sequence cut off at their end.
QByteArray withoutCutSequence(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<uchar>(bytes.at(n - back));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.left(n - back) : bytes;
    }
    return bytes;
}

} // namespace

QString decode(const QByteArray &bytes, const std::optional<std::vector<GmailHeader>> &headers, bool whole)
{
    if (bytes.isEmpty())
        return QString();
    if (const auto charset = charsetName(headers)) {
        if (auto text = decodeStrict(bytes, *charset, whole))
            return *text;
    }
    return QString::fromUtf8(whole ? bytes : withoutCutSequence(bytes));
}

std::optional<QByteArray> base64URLDecode(const QString &data)
{
    QString standard = data;
    standard.replace(QLatin1Char('-'), QLatin1Char('+'));
    standard.replace(QLatin1Char('_'), QLatin1Char('/'));
    while (standard.size() % 4 != 0)
        standard.append(QLatin1Char('='));
    const auto result = QByteArray::fromBase64Encoding(standard.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result)
        return *result;
    // Characters outside the alphabet are skipped, as lenient decoders do.
    QByteArray cleaned;
    cleaned.reserve(standard.size());
    for (const QChar c : standard) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/')
            cleaned.append(static_cast<char>(u));
    }
    while (cleaned.size() % 4 != 0)
        cleaned.append('=');
    const auto retry = QByteArray::fromBase64Encoding(cleaned, QByteArray::AbortOnBase64DecodingErrors);
    if (!retry)
        return std::nullopt;
    return *retry;
}

std::optional<QString> find(const GmailPart &part, const QString &mimeType, std::optional<qsizetype> maxUnits)
{
    const bool typeMatches = part.mimeType && part.mimeType->toLower() == mimeType;
    const bool attachment = part.filename && !part.filename->isEmpty();
    if (typeMatches && !attachment && part.body && part.body->data) {
        const QString &data = *part.body->data;
        if (!maxUnits) {
            if (const auto bytes = base64URLDecode(data))
                return decode(*bytes, part.headers);
        } else {
            // Four data characters carry three bytes.
            const qsizetype bytesWanted = std::max<qsizetype>(0, *maxUnits) * 4 + 16;
            const qsizetype dataWanted = (bytesWanted + 2) / 3 * 4;
            const bool cut = data.size() > dataWanted;
            if (const auto bytes = base64URLDecode(cut ? data.left(dataWanted) : data))
                return TextCut::leadingUnits(decode(*bytes, part.headers, !cut), *maxUnits);
        }
    }
    if (part.parts) {
        for (const auto &child : *part.parts) {
            if (auto found = find(child, mimeType, maxUnits))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace GmailBodyExtractor
