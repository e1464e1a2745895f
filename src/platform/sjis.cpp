/*
 * Converts between Shift_JIS byte strings and QString through one codec chosen at first use, and
 * orders Shift_JIS texts with one Japanese collator, also built once; comparing and sort keys both
 * convert to QString first, so the two order texts alike.
 */
#include "platform/sjis.h"

#include <QCollator>
#include <QLocale>
#include <QTextCodec>

namespace {
// The lookup runs once, at the first call; plain Shift_JIS serves when Windows-31J is not
// available.
QTextCodec* Codec()
{
    // Windows-31J is CP932: Shift_JIS with the NEC and IBM extensions.
    static QTextCodec* const C = [] {
        QTextCodec* Found = QTextCodec::codecForName("Windows-31J");
        return Found ? Found : QTextCodec::codecForName("Shift_JIS");
    }();
    return C;
}
} // namespace

QString SjisToQ(const std::string& S)
{
    return Codec()->toUnicode(S.data(), static_cast<int>(S.size()));
}

std::string QToSjis(const QString& S)
{
    const QByteArray B = Codec()->fromUnicode(S);
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

bool SjisCanHold(const QString& S)
{
    return Codec()->canEncode(S);
}

namespace {
const QCollator& JapaneseCollator()
{
    static const QCollator Collator = [] {
        QCollator C(QLocale(QLocale::Japanese, QLocale::Japan));
        // Case-sensitive, so texts that differ only in letter case do not compare as 0.
        C.setCaseSensitivity(Qt::CaseSensitive);
        return C;
    }();
    return Collator;
}
} // namespace

int AnsiCompareStr(const std::string& S1, const std::string& S2)
{
    return JapaneseCollator().compare(SjisToQ(S1), SjisToQ(S2));
}

QCollatorSortKey AnsiSortKey(const std::string& S)
{
    return JapaneseCollator().sortKey(SjisToQ(S));
}
